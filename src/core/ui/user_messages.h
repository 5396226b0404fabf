#pragma once
#include <string>

namespace tessar {

// Modal messages to the user. The console implementation writes to standard
// error; the window front shows message boxes. The error box of a run's guard
// is shown from the thread the queue runs on (a worker in a window): a
// window's implementation shows it on its own thread and waits there for
// the answer.
class UserMessages {
 public:
  // Message-box style flags and results, kept with their Windows values.
  static constexpr int MB_OK = 0x0;
  static constexpr int MB_OKCANCEL = 0x1;
  static constexpr int MB_ICONERROR = 0x10;
  static constexpr int MB_ICONQUESTION = 0x20;
  static constexpr int MB_ICONWARNING = 0x30;
  static constexpr int MB_ICONINFORMATION = 0x40;
  static constexpr int MB_DEFBUTTON2 = 0x100;
  static constexpr int IDOK = 1;
  static constexpr int IDCANCEL = 2;

  virtual ~UserMessages() = default;
  virtual int MostraMessaggio(const std::string& caption, const std::string& text, int flags) = 0;
  // Whether someone can answer a question; when not, Conferma takes the
  // default button at once. A window can always ask.
  virtual bool CanAsk() const { return true; }

  void SetCaption(std::string caption) { caption_ = std::move(caption); }
  const std::string& Caption() const { return caption_; }

  void MessaggioAvviso(const std::string& text) { MostraMessaggio(caption_, text, MB_ICONWARNING); }
  void MessaggioInformazione(const std::string& text) { MostraMessaggio(caption_, text, MB_ICONINFORMATION); }
  void MessaggioErrore(const std::string& text) { MostraMessaggio(caption_, text, MB_ICONERROR); }
  bool Conferma(const std::string& text, bool defaultOk) {
    return MostraMessaggio(caption_, text, MB_OKCANCEL | MB_ICONQUESTION | (defaultOk ? 0 : MB_DEFBUTTON2)) ==
           IDOK;
  }

 private:
  std::string caption_;
};

}  // namespace tessar
