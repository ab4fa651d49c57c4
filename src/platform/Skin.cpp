/*
 * Draws the skinned window: a vertical gradient, an accent rule under the heading, the heading and
 * the window title as caption, two vector cameras, then the registered frames and finally the
 * texts on top. SkinnedForm keeps lists of texts and frames. PaintText and PaintFrame append to
 * them, UnpaintWithin removes from them, and each calls update() so that paintEvent redraws
 * everything from the lists. The constructor makes the window frameless and fixed in size, and
 * routes surface presses through the window procedure so the window can still be dragged.
 * ContrastRatio gives the WCAG ratio from relative luminance.
 */
#include "platform/Skin.h"

#include <QAbstractButton>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "platform/Buttons.h"
#include "platform/WindowProc.h"

namespace qzr::platform {
namespace {

using skin::kAccent;
const QColor& kTop = skin::kPictureTop;
const QColor& kBottom = skin::kPictureBottom;
const QColor& kText = skin::kTextOnPicture;
// The y of the accent rule; the heading (y 10 to 44) and caption (44 to 66) sit above it.
constexpr int kHeadingHeight = 74;

// The focus mark: a wide accent border, which stands out against the
// picture around the button.
const char* kButtonStyle = "QPushButton { color: #102a4c; background: #e8eef5; border: 1px solid "
                           "#8fa9c7; border-radius: 6px; padding: 4px 14px; font-weight: bold; }"
                           "QPushButton:hover { background: #ffffff; }"
                           "QPushButton:focus { border: 3px solid #f5a623; padding: 2px 12px; }"
                           "QPushButton:pressed { background: #c9d6e6; }";
// Check boxes and option buttons: the focus mark is a border of their own.
const char* kOnPictureStyle = "QCheckBox, QRadioButton { border: 2px solid transparent; "
                              "border-radius: 4px; padding: 0px 2px; }"
                              "QCheckBox:focus, QRadioButton:focus { border-color: #f5a623; }";

// Linearises each sRGB channel (0 to 1) and weights it by the eye's sensitivity: white gives 1.0,
// black 0.0.
double RelativeLuminance(const QColor& colour) {
  const auto channel = [](double value) {
    // Small values follow the straight segment, larger ones the 2.4 power curve; 0.04045 is where
    // the two meet.
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
  };
  const QColor rgb = colour.toRgb();
  return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
         0.0722 * channel(rgb.blueF());
}

// One stylised camera: body, lens and mount, at the given origin and scale.
void DrawCamera(QPainter& painter, QPointF origin, double scale) {
  // save and restore keep the translation and scale from reaching the drawing that follows in
  // paintEvent.
  painter.save();
  painter.translate(origin);
  // The shapes below are in unscaled units, about 46 by 49; at scale 0.85 the second camera is
  // roughly 39 by 42.
  painter.scale(scale, scale);
  painter.setPen(QPen(QColor(0x0b, 0x1d, 0x36), 1.2));
  painter.setBrush(QColor(0xdd, 0xe4, 0xec));
  painter.drawRoundedRect(QRectF(0, 8, 46, 26), 5, 5); // body
  painter.setBrush(QColor(0x27, 0x3b, 0x55));
  painter.drawEllipse(QPointF(36, 21), 9, 9); // lens
  painter.setBrush(QColor(0x6d, 0xb3, 0xf2));
  painter.drawEllipse(QPointF(36, 21), 4, 4);
  painter.setBrush(QColor(0xb8, 0xc4, 0xd1));
  painter.drawRect(QRectF(10, 34, 8, 10)); // mount
  painter.drawRoundedRect(QRectF(2, 44, 24, 5), 2, 2);
  painter.setBrush(kAccent);
  painter.drawEllipse(QPointF(8, 14), 2.2, 2.2); // status light
  painter.restore();
}

} // namespace

double ContrastRatio(const QColor& first, const QColor& second) {
  const double a = RelativeLuminance(first);
  const double b = RelativeLuminance(second);
  // Larger over smaller, so the order of the arguments does not matter: white against black gives
  // 1.05 / 0.05 = 21, and a colour against itself gives 1.
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

void StyleOnPicture(QAbstractButton* control) {
  // The label is drawn in WindowText, the mark in Text on Base.
  QPalette palette = control->palette();
  palette.setColor(QPalette::WindowText, skin::kTextOnPicture);
  palette.setColor(QPalette::Text, skin::kIndicator);
  palette.setColor(QPalette::Base, skin::kIndicatorBox);
  control->setPalette(palette);
  // The transparent 2-pixel border is always present, so the focus colour can appear without
  // shifting the control's content.
  control->setStyleSheet(QString::fromLatin1(kOnPictureStyle));
}

SkinnedForm::SkinnedForm(const QString& caption, QSize size) {
  // Without a system caption, dragging rests on RouteSurfacePresses below.
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setWindowTitle(caption);
  setFixedSize(size);
  // No styled background is drawn beneath it; paintEvent fills the whole area itself.
  setAttribute(Qt::WA_StyledBackground, false);
  RouteSurfacePresses(this);
}

QStringList SkinnedForm::PaintedTexts() const {
  QStringList painted;
  for (const PaintedText& text : texts_) {
    painted << text.text;
  }
  return painted;
}

QRect SkinnedForm::PaintedTextPlace(const QString& text) const {
  for (const PaintedText& painted : texts_) {
    // A linear search in painting order, so a text painted twice answers with its first place.
    if (painted.text == text) {
      return painted.where;
    }
  }
  return {};
}

void SkinnedForm::PaintText(const QRect& where, const QString& text, bool emphasised) {
  // Duplicates are kept; every call adds one more entry to be painted.
  texts_.push_back({where, text, emphasised});
  update();
}

void SkinnedForm::PaintFrame(const QRect& where, const QString& title) {
  frames_.push_back({where, title});
  update();
}

void SkinnedForm::UnpaintWithin(const QRect& area) {
  // Only items whose rectangle lies wholly inside area go; one that crosses its edge stays.
  texts_.removeIf([&](const PaintedText& text) { return area.contains(text.where); });
  frames_.removeIf([&](const PaintedFrame& frame) { return area.contains(frame.where); });
  update();
}

QPushButton* SkinnedForm::MakeButton(const QString& face, const QRect& where) {
  // The button is parented to the form, which then deletes it with itself.
  auto* button = new PushButton(face, this);
  button->setGeometry(where);
  button->setStyleSheet(QString::fromLatin1(kButtonStyle));
  return button;
}

void SkinnedForm::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The gradient runs from y 0 (kTop) down to the bottom edge (kBottom).
  QLinearGradient background(0, 0, 0, height());
  background.setColorAt(0, kTop);
  background.setColorAt(1, kBottom);
  painter.fillRect(rect(), background);
  painter.setPen(QPen(kAccent, 2));
  // The rule is inset 16 pixels from each side.
  painter.drawLine(QPointF(16, kHeadingHeight), QPointF(width() - 16, kHeadingHeight));

  QFont heading = font();
  heading.setPointSizeF(20);
  heading.setBold(true);
  painter.setFont(heading);
  painter.setPen(kText);
  painter.drawText(QRect(20, 10, width() / 2, 34), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Setup Wizard"));
  QFont caption = font();
  caption.setPointSizeF(9.5);
  painter.setFont(caption);
  // The caption line, clear of the cameras picture.
  painter.drawText(QRect(22, 44, width() - 190, 22), Qt::AlignLeft | Qt::AlignVCenter,
                   windowTitle());

  // For a 600-pixel-wide form, the caption ends at x 432 and this camera starts at x 450.
  DrawCamera(painter, QPointF(width() - 150, 12), 1.0);
  DrawCamera(painter, QPointF(width() - 92, 18), 0.85);

  // Frames are drawn before texts, so a text placed over a frame stays readable.
  for (const PaintedFrame& frame : frames_) {
    painter.setPen(QPen(QColor(0x8f, 0xa9, 0xc7), 1));
    // Nearly transparent white (alpha 0x12) lightens the picture slightly inside each frame.
    painter.setBrush(QColor(0xff, 0xff, 0xff, 0x12));
    // The half-pixel inset keeps the 1-pixel pen wholly inside where.
    painter.drawRoundedRect(QRectF(frame.where).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    QFont face = font();
    face.setBold(true);
    painter.setFont(face);
    painter.setPen(kAccent);
    painter.drawText(frame.where.adjusted(10, 4, -10, 0), Qt::AlignLeft | Qt::AlignTop,
                     frame.title);
  }
  for (const PaintedText& text : texts_) {
    QFont face = font();
    face.setBold(text.emphasised);
    painter.setFont(face);
    painter.setPen(text.emphasised ? kAccent : kText);
    // Long texts wrap within where and are centred vertically in it.
    painter.drawText(text.where, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text.text);
  }
}

} // namespace qzr::platform
