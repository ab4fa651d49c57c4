#include "app/DragWindow.h"

namespace qzr::app {

platform::WindowProc OriginalWindowProc = &platform::DefaultWindowProc;

intptr_t DragWindowProc(QWidget* window, uint32_t message, intptr_t wParam, intptr_t lParam) {
  const intptr_t result =
      platform::CallWindowProc(OriginalWindowProc, window, message, wParam, lParam);
  if (message == platform::WM_NCHITTEST && result == platform::HTCLIENT) {
    return platform::HTCAPTION;
  }
  return result;
}

void InstallDragWindowProc(QWidget* window) {
  OriginalWindowProc = platform::GetWindowProc(window);
  platform::SetWindowProc(window, &DragWindowProc);
}

void ReinstallDragWindowProc(QWidget* window) {
  if (platform::GetWindowProc(window) != &DragWindowProc) {
    InstallDragWindowProc(window);
  }
}

void RestoreWindowProc(QWidget* window) {
  platform::SetWindowProc(window, OriginalWindowProc);
}

} // namespace qzr::app
