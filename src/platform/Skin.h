#pragma once

#include <QRect>
#include <QString>
#include <QVector>

#include "platform/Form.h"

class QPushButton;

// The look of the skinned windows, defined once: borderless, with their texts
// painted on a background that carries the heading "Setup Wizard" and a
// picture of the cameras. Everything is drawn as vectors, so it stays sharp
// at any scaling.
namespace qzr::platform {

class SkinnedForm : public Form {
protected:
  SkinnedForm(const QString& caption, QSize size);

  // A text painted on the background, as the picture would carry it.
  void PaintText(const QRect& where, const QString& text, bool emphasised = false);
  // A frame painted on the background around a group of controls, with its
  // title (if any) inside its upper edge.
  void PaintFrame(const QRect& where, const QString& title = {});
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
