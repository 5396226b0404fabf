#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/i18n/messages.h"
#include "core/settings/ini_store.h"
#include "core/ui/user_messages.h"

namespace tessar {

// Choice of the configuration file at start-up: open it without asking when
// possible, offer to create a missing one, check that it belongs to this
// program and was not written by a newer version, stamp it and remember it.
struct ConfigSelection {
  std::string productName;  // NomeProdotto (internal name)
  std::string fileVersion;  // FileVersion
  bool iniOnCommandLine = false;
  std::string iniValue;         // value of "ini" (empty when none)
  std::string rememberedName;   // "filename" under "login\ini"
  std::string defaultFileName;  // common data folder/company/product.ini
  std::string appFolder;        // CartellaApplicazione, with "/"
  // Physical state of the key that forces the dialog (Ctrl); never held on a console.
  std::function<bool()> forceDialog = [] { return false; };
  // The selection dialog: the proposed text in, the text chosen out, nullopt on Cancel.
  std::function<std::optional<std::string>(const std::string&)> dialog;
  // Remembers the chosen name for the user. May raise Error.
  std::function<void(const std::string&)> remember;
};

struct SelectionOutcome {
  std::unique_ptr<TMemIniFileDERVO> ini;  // null: start-up stops
  bool newConfiguration = false;
  std::string previousVersion;
  // This program's file of an older version that was not upgraded: start-up
  // stops, but the file was read, so where its runs leave their summary is
  // known. Why it stopped, for whoever reads that summary.
  std::unique_ptr<TMemIniFileDERVO> notUpgraded;
  std::string refusal;
};

SelectionOutcome SelectConfigurationFile(const ConfigSelection& in, Messages& messages,
                                         UserMessages& userMessages);

// What the dialog's text becomes after it closes: one pair of surrounding
// quotes removed, extension made ".ini", made absolute against appFolder.
std::string NameFromDialog(const std::string& text, const std::string& appFolder);

}  // namespace tessar
