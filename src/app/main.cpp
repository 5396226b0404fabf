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
#include "core/cmdline/cmdline.h"
#include "core/crypto/password_cipher.h"
#include "core/operations/operation_switch.h"
#include "core/util/termination.h"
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
    std::fprintf(stderr, "TESSAR: %s\n", e.what());
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  InstallTerminationHandlers();
  if (!tessar::AutoTestBlowFish()) {
    std::fputs("BlowFish self-test failed !\n", stderr);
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
    if (const auto code = tessar::app::StartWindowFront(argc, argv, reason)) return *code;
    if (unattended) return RunConsole(argc, argv);
    std::fprintf(
        stderr,
        "TESSAR: la finestra del programma non può essere aperta: %s.\n"
        "Per una trasmissione senza finestra usare: tessar /batch [/nowait] [/ini=FILE] [/env=NOME]\n",
        reason.c_str());
    return 3;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "TESSAR: %s\n", e.what());
  } catch (...) {
    std::fputs("TESSAR: errore imprevisto.\n", stderr);
  }
  return tessar::ExitCodeError;
}
