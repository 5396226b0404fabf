// The tessar executables: read the command line and choose a front. The
// headless program and the window program share this file; each brings its
// own StartWindowFront (window_handoff.cpp, window_start.cpp).

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "app/window_start.h"
#include "core/app/dm_main.h"
#include "core/app/help_opener.h"
#include "core/app/user_language.h"
#include "core/cmdline/cmdline.h"
#include "core/crypto/password_cipher.h"
#include "core/i18n/message_table_avvio.h"
#include "core/i18n/message_table_cifrario.h"
#include "core/operations/operation_switch.h"
#include "core/util/termination.h"
#include "core/util/text.h"
#include "fronts/console/console_front.h"

namespace {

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

int RunConsole(int argc, char** argv) {
  tessar::Tdm_util_::Options options;
  options.arguments.assign(argv + 1, argv + argc);
  tessar::TdmMain dm(std::move(options));
  dm.ConfigurationDialog = tessar::DialogoConfigurazioneConsole(dm.Catalogue());
  tessar::DesktopHelpOpener helpOpener;
  dm.OpenHelp = [&helpOpener](const std::string& address) { return helpOpener.Open(address); };
  int code = 0;
  if (dm.Start()) {
    tessar::ConsoleFront front(dm);
    code = front.Esegui();
  } else {
    code = dm.StopExitCode();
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
  // What is told before a front runs is in the user's language too; the
  // start-up then opens the language again for itself.
  tessar::UserLanguage language(tessar::UserLanguage::Options{{argv + 1, argv + argc}, {}, {}});
  if (!tessar::AutoTestBlowFish()) {
    std::fprintf(stderr, "%s\n", tessar::Messaggio(language, tessar::cifrario::kSelfTestFailed).c_str());
    return tessar::ExitCodeError;
  }

  // The operator's switches answer on the console, before any front.
  if (const auto code = tessar::RunOperationSwitch(argc, argv)) return *code;

  const tessar::cdsCmdLine cmd(argc, argv);
  const bool unattended = cmd.SwitchPresente("batch") || cmd.ParametroPresente("action");
  const bool help = cmd.SwitchPresente("?") || cmd.SwitchPresente("help");
  // The last guard: whatever escapes is told, never left to abort the process.
  try {
    if (help) return RunConsole(argc, argv);
    // The window wherever a display answers; an unattended run without one
    // goes to the console and still delivers.
    std::string reason;
    if (const auto code = tessar::app::StartWindowFront(argc, argv, language, reason)) return *code;
    if (unattended) return RunConsole(argc, argv);
    Tell(tessar::text::Formatta(tessar::Messaggio(language, tessar::avvio::kWindowCannotOpen), {reason}));
    std::fprintf(stderr, "%s\n", tessar::Messaggio(language, tessar::avvio::kUnattendedUsage).c_str());
    return 3;
  } catch (const std::exception& e) {
    Tell(e.what());
  } catch (...) {
    Tell(tessar::Messaggio(language, tessar::avvio::kUnexpectedError));
  }
  return tessar::ExitCodeError;
}
