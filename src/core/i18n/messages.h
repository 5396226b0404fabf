#pragma once
#include <string>
#include <string_view>

#include "core/util/message_record.h"

namespace tessar {

// The one way to obtain a user-visible message: the translation of unit.id
// from the active language, else the built-in Italian default.
class Messages {
 public:
  virtual ~Messages() = default;
  virtual std::string Messaggio(std::string_view unit, std::string_view id, std::string_view def) = 0;
  // Text of unit.id in any section of the language file (window captions
  // live in a section named after the window); the default when absent.
  virtual std::string LeggiTesto(std::string_view section, std::string_view unit, std::string_view id,
                                 bool capture, std::string_view def) {
    (void)section;
    (void)unit;
    (void)id;
    (void)capture;
    return std::string(def);
  }
};

// The message of a record: Messaggio(record.unit, record.id, record.def).
inline std::string Messaggio(Messages& messages, const MessageRecord& record) {
  return messages.Messaggio(record.unit, record.id, record.def);
}

// Always answers the built-in default; for code and tests that run without a
// language file.
class DefaultMessages final : public Messages {
 public:
  std::string Messaggio(std::string_view, std::string_view, std::string_view def) override {
    return std::string(def);
  }
};

}  // namespace tessar
