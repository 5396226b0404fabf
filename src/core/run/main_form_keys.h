#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "core/run/main_form_model.h"

namespace tessar {

// How a key's value is read into its field and written back.
enum class MainFormKeyKind {
  Text,      // the trimmed text
  Password,  // the trimmed text, enciphered in the file
  Number,    // a decimal number; text that is not one is stored as 0
  Tick,      // a check box, "1" or "0"
};

// Where a missing key takes its value from.
enum class MainFormKeyDefault {
  Fixed,              // defaultText, or defaultNumber for numbers and ticks
  BuiltInText,        // the field's text as designed
  ComputerName,       // the name of this computer
  DefaultDataFolder,  // the program's common data folder
};

// One key of the configuration file's sections "parameters" and "system" and
// the field of the main window it fills. Loading, storing and the windows'
// bindings all go through the table, so a key is spelled once.
struct MainFormKey {
  std::string_view section;
  std::string_view key;
  MainFormKeyKind kind = MainFormKeyKind::Text;
  LabelledField MainFormModel::*edit = nullptr;  // every kind but Tick
  bool MainFormModel::*tick = nullptr;           // Tick
  MainFormKeyDefault defaultFrom = MainFormKeyDefault::Fixed;
  std::string_view defaultText = {};
  int32_t defaultNumber = 0;
  // Written only while the proxy is enabled; otherwise the file keeps what it had.
  bool onlyWithProxy = false;
  // A Password's key of older files (and of other programs sharing the
  // file), holding the value in clear: read in place of key when present,
  // since only a writer that knows no better leaves it there, and removed
  // when the value is stored enciphered.
  std::string_view clearKey = {};
};

// The keys in the order they are written.
std::span<const MainFormKey> MainFormKeys();

}  // namespace tessar
