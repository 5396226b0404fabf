#pragma once
#include <string>
#include <utility>
#include <vector>

#include "core/ui/user_messages.h"

namespace tessar::testing {

// Message boxes recorded instead of shown. A question (OK and Cancel) gets
// `answer`, or its default button when canAsk is false (nobody to answer);
// every other box is closed with OK.
class RecordingMessages : public UserMessages {
 public:
  enum class Kind { Warning, Information, Error, Question };
  struct Shown {
    std::string caption;
    std::string text;
    int flags = 0;
    Kind kind = Kind::Information;
    bool defaultOk = true;  // a question's default button
  };

  explicit RecordingMessages(int answer = IDCANCEL) : answer(answer) {}

  int MostraMessaggio(const std::string& caption, const std::string& text, int flags) override {
    Kind kind = Kind::Information;
    if ((flags & 0xF0) == MB_ICONERROR) kind = Kind::Error;
    if ((flags & 0xF0) == MB_ICONWARNING) kind = Kind::Warning;
    if ((flags & 0x0F) == MB_OKCANCEL) kind = Kind::Question;
    const bool defaultOk = (flags & MB_DEFBUTTON2) == 0;
    shown.push_back({caption, text, flags, kind, defaultOk});
    if (kind != Kind::Question) return IDOK;
    if (!canAsk) return defaultOk ? IDOK : IDCANCEL;
    return answer;
  }

  bool CanAsk() const override { return canAsk; }

  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto& s : shown) out.push_back(s.text);
    return out;
  }
  std::vector<std::string> Captions() const {
    std::vector<std::string> out;
    for (const auto& s : shown) out.push_back(s.caption);
    return out;
  }
  std::vector<std::pair<std::string, int>> TextsAndFlags() const {
    std::vector<std::pair<std::string, int>> out;
    for (const auto& s : shown) out.emplace_back(s.text, s.flags);
    return out;
  }

  std::vector<Shown> shown;
  int answer;
  bool canAsk = true;
};

}  // namespace tessar::testing
