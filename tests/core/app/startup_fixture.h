#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/tessar_startup.h"
#include "core/settings/user_store.h"
#include "support/program_sandbox.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"
#include "support/temporary_environment.h"
#include "tessar/version_info.h"

namespace tessar::testing {

inline const std::string kApplicationKey = "\\SOFTWARE\\Vestrando\\TESSAR\\{default}";
inline const std::string kAlreadyRunning =
    "Una istanza dell'applicazione è già in esecuzione sulla macchina.";

// A configuration file's text: the [programma] lines given, then the
// parameters.
inline std::string Ini(const std::string& program, const std::string& parameters = "url=http://portale/") {
  return "[programma]\r\n" + program + "\r\n[parameters]\r\n" + parameters + "\r\n\r\n";
}

// Stamped with this program's version.
inline std::string CurrentConfiguration() {
  return Ini(std::string("nome=TESSAR\r\nversione=") + version::FileVersion);
}

// This program's start-up in a sandbox of the test's folder, with the
// per-user and common folders pointed there; the configuration dialog
// answers nothing and the help opener records what it was given.
class StartupTest : public TempDirTest {
 protected:
  void SetUp() override {
    environment.Set("XDG_DATA_HOME", tmp.str("data"));
    environment.Set("XDG_CONFIG_HOME", tmp.str("config"));
    environment.Set("TESSAR_COMMON_APPDATA", tmp.str("common"));
    sandbox.MakeFolders();
  }

  std::unique_ptr<TessarStartup> Create(std::vector<std::string> args, UserMessages* messages = nullptr,
                                        const std::string& lockFolder = {}) {
    Services::Options o = sandbox.Options(std::move(args));
    o.executableName = executableName;
    o.captureMode = capture;
    o.userMessages = messages ? messages : &ui;
    auto dm =
        std::make_unique<TessarStartup>(std::move(o), lockFolder.empty() ? sandbox.LockFolder() : lockFolder);
    dm->ConfigurationDialog = [this](const std::string& proposed) -> std::optional<std::string> {
      dialogs.push_back(proposed);
      return std::nullopt;
    };
    dm->OpenHelp = [this](const std::string& file) {
      guide.push_back(file);
      return true;
    };
    return dm;
  }

  UserStore Key(const std::string& path = kApplicationKey) {
    UserStore r(tmp.str("registry"));
    r.OpenKey(path, true);
    return r;
  }

  TemporaryEnvironment environment;
  ProgramSandbox sandbox{tmp.path()};
  RecordingMessages ui{UserMessages::IDOK};
  std::vector<std::string> dialogs, guide;
  std::string executableName = "tessar";
  bool capture = false;
};

}  // namespace tessar::testing
