/*
 * Blocks the caller in a nested event loop that takes no user input and asks a predicate at each
 * timer tick. PaintOnScreen uses it to wait until a newly shown window is exposed, then repaints
 * the window at once.
 */
#include "platform/Waiting.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWindow>

namespace qzr::platform {
namespace {

// How often a window just shown is looked at until it is exposed.
constexpr std::chrono::milliseconds kExposeTick(5);

} // namespace

void TickUntil(std::chrono::milliseconds tick, const std::function<bool()>& done) {
  // A predicate that is already true returns without starting a loop or a timer.
  if (done()) {
    return;
  }
  QEventLoop loop;
  QTimer ticks;
  QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
    if (done()) {
      loop.quit();
    }
  });
  ticks.start(tick);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void PaintOnScreen(QWidget* window, std::chrono::milliseconds bound) {
  if (!window->isVisible()) {
    return;
  }
  const QWindow* handle = window->windowHandle();
  QElapsedTimer elapsed;
  elapsed.start();
  TickUntil(kExposeTick, [&] {
    // A window without a handle, or a wait past bound, also ends the loop.
    return handle == nullptr || handle->isExposed() || elapsed.hasExpired(bound.count());
  });
  window->repaint();
}

} // namespace qzr::platform
