#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/app/exit_code.h"
#include "core/i18n/messages.h"
#include "core/settings/ini_file.h"
#include "core/ui/user_messages.h"

namespace tessar {

// Choice of the configuration file at start-up: open it without asking when
// possible, offer to create a missing one, check that it belongs to this
// program and was not written by a newer version, stamp it and remember it.
// With nobody to answer (UserMessages::CanAsk false) a file of an older
// version is brought up to date without the question, its previous content
// kept beside it; every other question takes Cancel, and a stop on the file
// is one an administrator must put right.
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
  // Moves a clear password of a store into its enciphered key; true when
  // there was one. The copy kept of an older file never holds it in clear.
  std::function<bool(IniFile&)> encipherClearPassword;
  // Tells, in one line, what was done without asking.
  std::function<void(const std::string&)> notice;
};

struct SelectionOutcome {
  std::unique_ptr<IniFile> ini;  // null: start-up stops
  bool newConfiguration = false;
  std::string previousVersion;
  // Why start-up stops: NothingSent for an operator's Cancel, Stopped for a
  // file that cannot be used.
  ExitCode stopCode = ExitCode::NothingSent;
  // The copy of an older file kept before it was brought up to date unasked.
  std::string previousCopy;
};

// The name taken without asking: "/ini" when given, else the remembered
// one; empty when neither names a file.
std::string NameWithoutAsking(const ConfigSelection& in);

// What section "programma" of a configuration file says of it against this
// program: whose it is and which version last wrote it.
struct ConfigurationStamp {
  std::string owner;    // "nome"; the program's own name when missing
  std::string version;  // "versione"; empty when never stamped (a new configuration)
  bool otherProgram = false;
  bool newer = false;  // written by a newer version: never used
  bool older = false;  // written by an older version: brought up to date
};
ConfigurationStamp ReadConfigurationStamp(const IniFile& ini, const std::string& productName,
                                          const std::string& fileVersion);

SelectionOutcome SelectConfigurationFile(const ConfigSelection& in, Messages& messages,
                                         UserMessages& userMessages);

// Keeps bytes, a configuration file's content before an upgrade, beside it
// as "<file>.<version>.bak" (".bak.1", ".bak.2", ... when that name is
// taken). The copy is created exclusively, so no existing file and no link
// is ever written through; it gets the file's owner and permission bits (as
// far as the umask allows) before anything is written into it, and is
// synced. Returns its name; raises Error when no copy could be made.
std::string KeepPreviousConfiguration(const std::string& file, const std::string& version,
                                      std::string_view bytes, Messages& messages);

// The configuration file opened read-only and checked as the start-up checks
// it, without creating, stamping or remembering anything: ini is null and
// reason tells why when it is missing, unreadable, another program's or of
// a newer version.
struct ReadOnlyConfiguration {
  std::unique_ptr<IniFile> ini;
  std::string reason;
  ConfigurationStamp stamp;
};
ReadOnlyConfiguration OpenConfigurationReadOnly(const std::string& name, const std::string& productName,
                                                const std::string& fileVersion, Messages& messages);

// What the dialog's text becomes after it closes: one pair of surrounding
// quotes removed, extension made ".ini", made absolute against appFolder.
std::string NameFromDialog(const std::string& text, const std::string& appFolder);

}  // namespace tessar
