#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/app/dm_util.h"
#include "core/app/single_instance_guard.h"

namespace tessar {

// Exit code of a process that stops on an error outside a run: a password key
// file or a configuration value it cannot take, or an unexpected failure. The
// reason is on standard error; a run ends with its outcome (0, 1 or 2).
inline constexpr int ExitCodeError = 4;

// The program's start-up: identity, language, working folder, single
// instance, configuration file, application hook. Start-up either succeeds
// (the main front is created) or stops after telling why; a stop ends the
// process with exit code 0.
class Tdm_main_ : public Tdm_util_ {
 public:
  struct Parameters {
    std::string Description;
    int LoginMode = 2;      // 2: configuration-file selection; other values: none
    int InstanceScope = 0;  // <0 none, 0 machine, 1 executable name, 2+ user and domain
    // Folder of the single-instance lock files; /run/lock (else /tmp) when empty.
    std::string lockFolder;
  };

  Tdm_main_(Options options, Parameters parameters);
  ~Tdm_main_() override;

  // The start-up sequence. True when the main front may be created.
  bool Start();

  // Application hook, run once after the configuration file is chosen.
  virtual bool InitApplication() = 0;

  // Hooks of the front that runs the start-up.
  // The configuration dialog: proposed text in, chosen text out, nullopt on Cancel.
  std::function<std::optional<std::string>(const std::string&)> ConfigurationDialog;
  // Whether the key that forces the configuration dialog is held (Ctrl).
  std::function<bool()> DialogKeyHeld = [] { return false; };
  // Opens the user guide at an address (HelpAddress); false when the guide
  // is missing or no program could be started for it.
  std::function<bool(const std::string&)> OpenHelp;
  // Creates the splash window once the title, description and version are
  // known; it shows it unless NoSplash.
  std::function<void()> CreateSplash;

  std::string Description;
  std::string Title;
  std::string FileVersion;
  std::string VersionText;
  std::string WorkFolder;
  std::string ConfigFileName;
  bool NewConfiguration = false;
  std::string PreviousVersion;
  std::string HelpFile;  // the user guide of the language: ../lng/<language>.html
  std::string WindowsUser, WindowsDomain, CurrentUser;
  bool NoSplash = false;

  SingleInstanceGuard& Guard() { return guard_; }

 private:
  void WriteIdentity(const std::string& name, const std::string& value);
  bool SelectConfiguration();

  Parameters parameters_;
  SingleInstanceGuard guard_;
};

// The version text shown to people: "01.03.00", or FileVersion + "-pre".
std::string ComposeVersionText(int major, int minor, int release, const std::string& fileVersion,
                               bool preRelease);

// An unattended start that gives up once its configuration was read leaves
// the reason in the save folder's summary (lastrun.json), so that monitoring
// turns critical at once rather than when the last summary grows old. False
// when nothing was written: not unattended, or no such folder. Never raises.
bool WriteStartStoppedSummary(Tdm_main_& dm, const TMemIniFileDERVO& config, const std::string& reason,
                              int exitCode = ExitCodeError);

class TdmMain : public Tdm_main_ {
 public:
  explicit TdmMain(Options options, std::string lockFolder = {});
  bool InitApplication() override;
};

}  // namespace tessar
