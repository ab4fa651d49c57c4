#pragma once

#include <QWidget>

#include <chrono>
#include <functional>

// Waits inside a handler that keep the windows painting but take no input,
// and sleep between their checks.
namespace qzr::platform {

// Runs the event loop without user input until done answers true, asking it
// every tick; the thread sleeps in between.
void TickUntil(std::chrono::milliseconds tick, const std::function<bool()>& done);

// Puts a window just shown on the screen, painted, before the caller
// blocks: waits until the window system has exposed it (at most bound),
// then paints it at once. A hidden window is left alone.
void PaintOnScreen(QWidget* window,
                   std::chrono::milliseconds bound = std::chrono::milliseconds(500));

} // namespace qzr::platform
