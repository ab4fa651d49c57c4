#pragma once

#include <QWidget>

#include <functional>

// Windows as the program knows them: each is a single instance created on
// first use, which runs Form_Load; Show runs Form_Activate; Unload runs
// Form_Unload and destroys the window. Unloading a window that is not loaded
// does nothing.
namespace qzr::platform {

class Form : public QWidget {
public:
  // Shows the window non-modal and activates it.
  void Show();
  void Hide() { hide(); }

protected:
  Form();

  virtual void Form_Load() {}
  virtual void Form_Activate() {}
  virtual void Form_Unload() {}

  // A window that the user closes through its frame unloads.
  void closeEvent(QCloseEvent* event) override;

private:
  template <typename T, typename Context> friend class FormSlot;
  std::function<void()> unload_;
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
      loaded_->unload_ = [this] { Unload(); };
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
    form->hide();
    // Destroyed once the handler that unloaded it has returned.
    form->deleteLater();
  }

private:
  Context& context_;
  T* form_ = nullptr;
  Form* loaded_ = nullptr; // the same window, seen as a Form
};

} // namespace qzr::platform
