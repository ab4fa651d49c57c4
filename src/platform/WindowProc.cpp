#include "platform/WindowProc.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVariant>
#include <QWidget>
#include <QWindow>

namespace qzr::platform {
namespace {

constexpr const char* kProcedureProperty = "qzrWindowProc";

// Moves its window while a surface press that hit-tested as the caption
// lasts. The move begins only once the pointer moves with the button still
// down: a click, however short, never starts one, so the window manager is
// never asked to move a window whose button is already up.
class SurfaceMover : public QObject {
public:
  explicit SurfaceMover(QWidget* window) : QObject(window), window_(window) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_) {
      return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
      return Press(static_cast<QMouseEvent*>(event));
    case QEvent::MouseMove:
      return Move(static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonRelease:
      state_ = State::Idle;
      return false;
    default:
      return false;
    }
  }

private:
  enum class State { Idle, Pressed, MovingItself };

  bool Press(QMouseEvent* press) {
    if (press->button() != Qt::LeftButton) {
      return false;
    }
    const QPoint screen = press->globalPosition().toPoint();
    const intptr_t hit =
        CallWindowProc(GetWindowProc(window_), window_, WM_NCHITTEST, 0, PointParam(screen));
    if (hit != HTCAPTION) {
      return false;
    }
    state_ = State::Pressed;
    pressedAt_ = screen;
    grab_ = screen - window_->pos();
    return true;
  }

  bool Move(QMouseEvent* move) {
    if (state_ == State::Idle) {
      return false;
    }
    const QPoint screen = move->globalPosition().toPoint();
    if (!(move->buttons() & Qt::LeftButton)) {
      state_ = State::Idle; // the release went elsewhere
      return false;
    }
    if (state_ == State::Pressed) {
      if ((screen - pressedAt_).manhattanLength() < QApplication::startDragDistance()) {
        return true;
      }
      // The window manager moves it where it can; elsewhere the window
      // follows the mouse itself.
      const bool byWindowManager =
          window_->windowHandle() != nullptr && window_->windowHandle()->startSystemMove();
      state_ = byWindowManager ? State::Idle : State::MovingItself;
    }
    if (state_ == State::MovingItself) {
      window_->move(screen - grab_);
    }
    return true;
  }

  QWidget* window_;
  State state_ = State::Idle;
  QPoint pressedAt_;
  QPoint grab_;
};

} // namespace

intptr_t PointParam(QPoint screen) {
  const auto x = static_cast<uint16_t>(static_cast<int16_t>(screen.x()));
  const auto y = static_cast<uint16_t>(static_cast<int16_t>(screen.y()));
  return static_cast<intptr_t>(static_cast<uint32_t>(x) | (static_cast<uint32_t>(y) << 16));
}

QPoint ParamPoint(intptr_t lParam) {
  const auto bits = static_cast<uint32_t>(lParam);
  return {static_cast<int16_t>(bits & 0xFFFF), static_cast<int16_t>(bits >> 16)};
}

intptr_t DefaultWindowProc(QWidget* window, uint32_t message, intptr_t, intptr_t lParam) {
  if (message == WM_NCHITTEST) {
    return window->frameGeometry().contains(ParamPoint(lParam)) ? HTCLIENT : HTNOWHERE;
  }
  return 0;
}

WindowProc GetWindowProc(QWidget* window) {
  const QVariant stored = window->property(kProcedureProperty);
  return stored.isValid() ? reinterpret_cast<WindowProc>(stored.value<quintptr>())
                          : &DefaultWindowProc;
}

void SetWindowProc(QWidget* window, WindowProc procedure) {
  window->setProperty(kProcedureProperty,
                      QVariant::fromValue(reinterpret_cast<quintptr>(procedure)));
}

intptr_t CallWindowProc(WindowProc procedure, QWidget* window, uint32_t message, intptr_t wParam,
                        intptr_t lParam) {
  return procedure(window, message, wParam, lParam);
}

void RouteSurfacePresses(QWidget* window) {
  window->installEventFilter(new SurfaceMover(window));
}

} // namespace qzr::platform
