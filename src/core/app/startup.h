#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/app/config_selection.h"
#include "core/app/exit_code.h"
#include "core/app/services.h"
#include "core/app/single_instance_guard.h"

namespace tessar {

// The portal password's place in the configuration file: enciphered under
// "passwd" of section "parameters". A clear "password" there (an older
// file's, or written by hand) never stays: EncipherClearPassword moves a
// non-blank one into "passwd" and removes it (true when it did; a blank one
// changes nothing); StorePortalPassword sets a new password and removes any
// clear one. Neither writes the file. ClearPortalPassword is what counts as
// such a clear password (trimmed; empty when there is none), the one a run
// takes, whatever version wrote the file.
std::string ClearPortalPassword(const IniFile& ini);
bool EncipherClearPassword(IniFile& ini, const PasswordCipher& cipher);
void StorePortalPassword(IniFile& ini, const PasswordCipher& cipher, std::string_view password);

// The program's start-up: identity, language, working folder, single
// instance, configuration file, application hook. Start-up either succeeds
// (the main front is created) or stops after telling why; StopCode then
// says how the process ends.
class Startup : public Services {
 public:
  struct Parameters {
    std::string Description;
    int LoginMode = 2;      // 2: configuration-file selection; other values: none
    int InstanceScope = 0;  // <0 none, 0 machine, 1 executable name, 2+ user and domain
    // Folder of the single-instance lock files; /run/lock (else /tmp) when empty.
    std::string lockFolder;
  };

  Startup(Options options, Parameters parameters);
  ~Startup() override;

  // The start-up sequence. True when the main front may be created.
  bool Start();
  // After Start returned false: NothingSent when nothing is wrong (a help
  // request, another run under way, an operator's Cancel), Stopped when an
  // administrator must put something right (the reason has been told).
  ExitCode StopCode() const { return stopCode_; }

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

  // The program's name and version as the version block gives them:
  // NomeProdotto, FileVersion, VersionText.
  void TakeProgramIdentity();

 private:
  void WriteIdentity(const std::string& name, const std::string& value);
  bool SelectConfiguration();

  // The guard's notice that another run is under way: a box as any other
  // where someone can see it (the boxes of the front in use when it is told:
  // the window's replace the console's after construction); for an
  // unattended run or a scheduler, to which a run that finds another under
  // way is routine, one line on standard error.
  class GuardNotices final : public UserMessages {
   public:
    explicit GuardNotices(Startup& dm) : dm_(dm) {}
    int MostraMessaggio(const std::string& caption, const std::string& text, int flags) override;
    bool CanAsk() const override { return dm_.Boxes().CanAsk(); }

   private:
    Startup& dm_;
  };

  Parameters parameters_;
  GuardNotices guardNotices_;
  SingleInstanceGuard guard_;
  ExitCode stopCode_ = ExitCode::NothingSent;
};

// What the start-up knows of the configuration file before it opens one:
// the program's name and version, "/ini", the name remembered for the user
// (its key created when createKey), the default file, the program's folder.
// The hooks are left to the caller.
ConfigSelection ConfigSelectionOf(Startup& dm, bool createKey);

// The configuration file a run takes: "/ini", else the one remembered for
// the user, else the default in the common data folder. dm.NomeProdotto
// must name the product. Nothing is created or remembered.
std::string ConfigurationFileOfARun(Startup& dm);

// The version text shown to people: "01.03.00", or FileVersion + "-pre".
std::string ComposeVersionText(int major, int minor, int release, const std::string& fileVersion,
                               bool preRelease);

// An unattended start that gives up once its configuration was read leaves
// the reason in the save folder's summary (lastrun.json), so that monitoring
// turns critical at once rather than when the last summary grows old. False
// when nothing was written: not unattended, or no such folder. Never raises.
bool WriteStartStoppedSummary(Startup& dm, const IniFile& config, const std::string& reason,
                              int exitCode = ToInt(ExitCode::Stopped));

}  // namespace tessar
