#pragma once

#include "platform/WindowProc.h"

// Drag anywhere: the skinned windows answer a hit on their surface as a hit on
// their caption, so a press anywhere on the picture moves the window while
// child controls keep working.
namespace qzr::app {

// The window procedure the skinned windows had before DragWindowProc; shared
// by all of them (they are windows of one class).
extern platform::WindowProc OriginalWindowProc;

intptr_t DragWindowProc(QWidget* window, uint32_t message, intptr_t wParam, intptr_t lParam);

// Saves the window's procedure as OriginalWindowProc and installs
// DragWindowProc.
void InstallDragWindowProc(QWidget* window);
// A window shown again while still loaded had its procedure put back when it
// was left: this makes it draggable again, unless it still is.
void ReinstallDragWindowProc(QWidget* window);
// Puts OriginalWindowProc back on the window.
void RestoreWindowProc(QWidget* window);

} // namespace qzr::app
