#pragma once

#include <QPointer>
#include <QWidget>

// Windows as the program knows them: each is a single instance created on
// first use, which runs Form_Load; Show runs Form_Activate; Unload runs
// Form_Unload and destroys the window. Unloading a window that is not loaded
// does nothing.
namespace qzr::platform {

// How far a window's frame must move to lie inside area: not at all when
// it does; a frame larger than area keeps its top left corner inside.
QPoint ShiftInside(const QRect& frame, const QRect& area);

class Form : public QWidget {
public:
  // Shows the window non-modal and activates it; above its owner, if it
  // has one, and inside its screen.
  void Show();
  void Hide() { hide(); }
  // Keeps the window above owner (transient for it) while both are shown.
  void SetOwner(QWidget* owner) { owner_ = owner; }

protected:
  Form();

  virtual void Form_Load() {}
  virtual void Form_Activate() {}
  virtual void Form_Unload() {}
  // The user closed the window through the window manager (its frame, the
  // taskbar, Alt+F4): each window takes its own way out here, so that the
  // user is never left without a window.
  virtual void Form_QueryUnload() = 0;

  // A close request from the window manager runs Form_QueryUnload; the
  // window itself decides whether it goes.
  void closeEvent(QCloseEvent* event) override;

private:
  QPointer<QWidget> owner_;
  bool shownBefore_ = false;

  template <typename T, typename Context> friend class FormSlot;
};

// Hands the screen over from the windows unloaded while it lives to the
// window shown in their place: they stay on screen until Release (at the
// latest until the handover ends), so that nothing behind the program shows
// in between.
class ScreenHandover {
public:
  ScreenHandover();
  ~ScreenHandover();
  ScreenHandover(const ScreenHandover&) = delete;
  ScreenHandover& operator=(const ScreenHandover&) = delete;

  // During a handover keeps window on screen until Release and answers
  // true; otherwise false.
  static bool Hold(QWidget* window);
  // Hides the windows held so far: their place is covered now.
  static void Release();
};

// The single instance of window T, made with a Context& on first use. T may
// be incomplete where the slot is declared.
template <typename T, typename Context> class FormSlot {
public:
  explicit FormSlot(Context& context) : context_(context) {}
  ~FormSlot() { delete loaded_; }
  FormSlot(const FormSlot&) = delete;
  FormSlot& operator=(const FormSlot&) = delete;

  // The window, loaded first if it is not.
  T& operator()() {
    if (form_ == nullptr) {
      T* form = new T(context_);
      form_ = form;
      loaded_ = form;
      // Form_Load may unload the window again; it lives on until the
      // handler returns.
      loaded_->Form_Load();
      return *form;
    }
    return *form_;
  }

  bool Loaded() const { return form_ != nullptr; }

  void Unload() {
    if (loaded_ == nullptr) {
      return;
    }
    Form* form = loaded_;
    form_ = nullptr;
    loaded_ = nullptr;
    form->Form_Unload();
    if (!ScreenHandover::Hold(form)) {
      form->hide();
    }
    // Destroyed once the handler that unloaded it has returned.
    form->deleteLater();
  }

private:
  Context& context_;
  T* form_ = nullptr;
  Form* loaded_ = nullptr; // the same window, seen as a Form
};

} // namespace qzr::platform
