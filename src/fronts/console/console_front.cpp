#include "fronts/console/console_front.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <thread>

#include "core/util/termination.h"
#include "core/util/text.h"

namespace tessar {

std::optional<std::string> DialogoConfigurazioneConsole(const std::string& proposed) {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDERR_FILENO)) {
    std::cerr << "TESSAR: nessun file di configurazione utilizzabile (" << proposed
              << "); indicarlo con /ini=FILE. Avvio interrotto.\n";
    return std::nullopt;
  }
  std::cerr << "Selezione file di configurazione\nNome file [" << proposed << "]: " << std::flush;
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  line = text::Trim(line);
  return line.empty() ? proposed : line;
}

ConsoleFront::ConsoleFront(TdmMain& dm, std::FILE* out) : out_(out), session_(dm) {
  session_.Log().AddObserver({[this](std::size_t, const std::string& line) {
                                std::fputs(line.c_str(), out_);
                                std::fputc('\n', out_);
                                std::fflush(out_);
                              },
                              nullptr});
}

ConsoleFront::~ConsoleFront() = default;

int ConsoleFront::Esegui() {
  session_.FormCreate();
  session_.FormActivate();
  TransmissionRun& run = session_.Run();
  run.onEnableExitTimer = [this] { exitTimerEnabled_ = true; };
  // Unattended: the run starts by itself, as a press of "TRASMISSIONE".
  if (session_.Unattended()) run.btnElaboraClick();
  if (exitTimerEnabled_) {
    // A termination request ends the wait early: the outcome is already known.
    const auto deadline = std::chrono::steady_clock::now() + session_.ExitTimerInterval();
    while (!TerminazioneRichiesta() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
          deadline - std::chrono::steady_clock::now(), std::chrono::milliseconds(20)));
  }
  return session_.ExitCode();
}

}  // namespace tessar
