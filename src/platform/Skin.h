#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>

#include "platform/Form.h"

class QAbstractButton;
class QPushButton;

// The look of the skinned windows, defined once: borderless, with their texts
// painted on a background that carries the heading "Setup Wizard" and a
// picture of the cameras. Everything is drawn as vectors, so it stays sharp
// at any scaling.
namespace qzr::platform {

// The skin's colours, chosen for contrast (WCAG AA: 4.5:1 for text, 3:1 for
// the focus mark against what surrounds it).
namespace skin {
inline const QColor kPictureTop(0x10, 0x2a, 0x4c);    // the background's upper end
inline const QColor kPictureBottom(0x2f, 0x5d, 0x8f); // and its lower end
inline const QColor kTextOnPicture(0xf2, 0xf5, 0xf9);
inline const QColor kAccent(0xf5, 0xa6, 0x23); // headings, frames and the focus mark
// Check marks and option dots, on their white boxes.
inline const QColor kIndicator(0x10, 0x2a, 0x4c);
inline const QColor kIndicatorBox(0xff, 0xff, 0xff);
// A disabled new-value field: the grey of the windows' design, with text
// that stays readable on it.
inline const QColor kDisabledField(192, 192, 192);
inline const QColor kDisabledFieldText(0x40, 0x40, 0x40);
} // namespace skin

// The contrast ratio of two colours, from 1 to 21 (WCAG 2).
double ContrastRatio(const QColor& first, const QColor& second);

// A check box or option button standing on the picture: a light label, a
// dark mark in a white box, and the focus mark around it when it has the
// keyboard focus.
void StyleOnPicture(QAbstractButton* control);

class SkinnedForm : public Form {
public:
  // The texts painted on the background, in the order they were painted.
  QStringList PaintedTexts() const;
  // Where text is painted (the first place, if it is painted twice); an
  // empty rectangle when it is not.
  QRect PaintedTextPlace(const QString& text) const;

protected:
  SkinnedForm(const QString& caption, QSize size);

  // A text painted on the background, as the picture would carry it.
  void PaintText(const QRect& where, const QString& text, bool emphasised = false);
  // A frame painted on the background around a group of controls, with its
  // title (if any) inside its upper edge.
  void PaintFrame(const QRect& where, const QString& title = {});
  // Takes away the texts and frames painted wholly inside area.
  void UnpaintWithin(const QRect& area);
  // A push button in the skin's style (see PushButton).
  QPushButton* MakeButton(const QString& face, const QRect& where);

  void paintEvent(QPaintEvent* event) override;

private:
  struct PaintedText {
    QRect where;
    QString text;
    bool emphasised;
  };
  struct PaintedFrame {
    QRect where;
    QString title;
  };
  QVector<PaintedText> texts_;
  QVector<PaintedFrame> frames_;
};

} // namespace qzr::platform
