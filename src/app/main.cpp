// The tessar executables: check the command line and choose a front. The
// headless program and the window program share this file; each brings its
// own StartWindowFront (window_handoff.cpp, window_start.cpp).

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "app/window_start.h"
#include "core/app/exit_code.h"
#include "core/app/help_opener.h"
#include "core/app/tessar_startup.h"
#include "core/app/user_language.h"
#include "core/cmdline/command_line.h"
#include "core/cmdline/known_switches.h"
#include "core/crypto/password_cipher.h"
#include "core/i18n/message_table_avvio.h"
#include "core/i18n/message_table_cifrario.h"
#include "core/operations/operation_switch.h"
#include "core/operations/set_password.h"
#include "core/util/termination.h"
#include "core/util/text.h"
#include "fronts/console/console_front.h"
#include "tessar/version_info.h"

namespace {

using tessar::ExitCode;
using tessar::ToInt;

// How the program is called in its own messages.
constexpr const char* kProgramName = "tessar";

void OnTerminate(int) {
  tessar::RequestTermination();
}

void InstallTerminationHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnTerminate;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

void Tell(const std::string& text) {
  std::fprintf(stderr, "TESSAR: %s\n", text.c_str());
}

int RunConsole(std::vector<std::string> arguments) {
  tessar::Services::Options options;
  options.arguments = std::move(arguments);
  tessar::TessarStartup dm(std::move(options));
  dm.ConfigurationDialog = tessar::DialogoConfigurazioneConsole(dm.Catalogue());
  // The guide is this start's last act: its page stays for the browser.
  tessar::DesktopHelpOpener::Options openerOptions;
  openerOptions.leavePage = true;
  tessar::DesktopHelpOpener helpOpener(openerOptions);
  dm.OpenHelp = [&helpOpener](const std::string& address) { return helpOpener.Open(address); };
  int code = ToInt(ExitCode::NothingSent);
  if (dm.Start()) {
    tessar::ConsoleFront front(dm);
    code = front.Esegui();
  } else {
    code = ToInt(dm.StopCode());
  }
  try {
    dm.Close();
  } catch (const std::exception& e) {
    Tell(e.what());
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  InstallTerminationHandlers();
  // What is told before a front runs (a refused command line, the usage, why
  // no window opens) is in the user's language too; the start-up then opens
  // the language again for itself.
  tessar::UserLanguage language(tessar::UserLanguage::Options{{argv + 1, argv + argc}, {}, {}});
  if (!tessar::AutoTestBlowFish()) {
    std::fprintf(stderr, "%s\n", tessar::Messaggio(language, tessar::cifrario::kSelfTestFailed).c_str());
    return ToInt(ExitCode::Stopped);
  }

  // A switch the program does not know is refused before anything else: a
  // mistyped "/dryrun" must not become a real transmission.
  const tessar::CommandLineCheck check =
      tessar::CheckCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!check.Accepted()) {
    const std::string why = tessar::RefusalText(check, language, kProgramName);
    std::fprintf(stderr, "%s: %s\n", tessar::version::InternalName, why.c_str());
    return ToInt(ExitCode::Stopped);
  }
  switch (check.mode) {
    case tessar::SwitchMode::Usage:
      std::fputs(tessar::UsageText(language, kProgramName).c_str(), stdout);
      return std::fflush(stdout) == 0 ? ToInt(ExitCode::NothingSent) : ToInt(ExitCode::Stopped);
    case tessar::SwitchMode::Version:
      std::printf("%s %s\n", tessar::version::InternalName, tessar::version::FileVersion);
      return std::fflush(stdout) == 0 ? ToInt(ExitCode::NothingSent) : ToInt(ExitCode::Stopped);
    case tessar::SwitchMode::SetPassword:
      return tessar::RunSetPassword(tessar::Services::Options(check.arguments));
    default:
      break;
  }

  // The operator's switches answer on the console, before any front.
  if (const auto code = tessar::RunOperationSwitch(tessar::Services::Options(check.arguments))) return *code;

  const tessar::CommandLine cmd(check.arguments);
  const bool unattended = cmd.SwitchPresente("batch") || cmd.ParametroPresente("action");
  // The last guard: whatever escapes is told, never left to abort the process.
  try {
    if (check.mode == tessar::SwitchMode::Guide) return RunConsole(check.arguments);
    // The window wherever a display answers; an unattended run without one
    // goes to the console and still delivers.
    std::string reason;
    if (const auto code = tessar::app::StartWindowFront(argc, argv, check.arguments, language, reason))
      return *code;
    if (unattended) return RunConsole(check.arguments);
    Tell(tessar::text::Formatta(tessar::Messaggio(language, tessar::avvio::kWindowCannotOpen), {reason}));
    std::fprintf(stderr, "%s\n", tessar::Messaggio(language, tessar::avvio::kUnattendedUsage).c_str());
    return ToInt(ExitCode::NoDisplay);
  } catch (const std::exception& e) {
    Tell(e.what());
  } catch (...) {
    Tell(tessar::Messaggio(language, tessar::avvio::kUnexpectedError));
  }
  return ToInt(ExitCode::Stopped);
}
