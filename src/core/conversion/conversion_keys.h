#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/conversion/conversion_settings.h"

namespace tessar {

struct ConversionFields;

// The configuration file's section of the conversion tab.
inline constexpr std::string_view ConversionSection = "conversion";

// One key of section "conversion": the tab's switch, a number or a text. A
// number or text is loaded into its edit and stored from the validated
// settings; loading, storing and the windows' bindings all go through the
// table, so a key is spelled once.
struct ConversionKey {
  enum class Kind { Switch, Number, Text };
  std::string_view key;
  Kind kind = Kind::Number;
  bool ConversionFields::*tick = nullptr;           // Switch
  std::string ConversionFields::*edit = nullptr;    // Number, Text
  int32_t ConversionSettings::*number = nullptr;    // Number
  std::string ConversionSettings::*text = nullptr;  // Text
  std::string_view defaultText = {};                // Text; a number's default is 0
};

// The keys in the order they are written, the switch first.
std::span<const ConversionKey> ConversionKeys();

}  // namespace tessar
