#pragma once

#include <QPoint>

#include <cstdint>

class QWidget;

// Window procedures, as the drag-anywhere windows use them: every window has
// a current procedure that answers its messages; a press on the window's own
// surface asks it where the press is (WM_NCHITTEST), and an answer of
// HTCAPTION moves the window as a press on its caption would.
namespace qzr::platform {

inline constexpr uint32_t WM_NCHITTEST = 0x0084;
inline constexpr intptr_t HTNOWHERE = 0;
inline constexpr intptr_t HTCLIENT = 1;
inline constexpr intptr_t HTCAPTION = 2;

using WindowProc = intptr_t (*)(QWidget* window, uint32_t message, intptr_t wParam,
                                intptr_t lParam);

// A screen point packed as WM_NCHITTEST carries it, and back.
intptr_t PointParam(QPoint screen);
QPoint ParamPoint(intptr_t lParam);

// Every window's first procedure: inside the window is HTCLIENT.
intptr_t DefaultWindowProc(QWidget* window, uint32_t message, intptr_t wParam, intptr_t lParam);

WindowProc GetWindowProc(QWidget* window);
void SetWindowProc(QWidget* window, WindowProc procedure);
intptr_t CallWindowProc(WindowProc procedure, QWidget* window, uint32_t message, intptr_t wParam,
                        intptr_t lParam);

// Routes left presses on the window's own surface (not on a child control)
// through its current procedure and moves the window while the answer is
// HTCAPTION.
void RouteSurfacePresses(QWidget* window);

} // namespace qzr::platform
