#pragma once
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/i18n/messages.h"
#include "core/portal/portal_client.h"
#include "core/queue/run_log.h"
#include "core/queue/run_settings.h"
#include "support/portal_settings.h"
#include "support/portal_sim.h"
#include "support/temp_dir.h"

namespace tessar::testing {

// A client with the settings of a run whose save folder is a temporary one.
class PortalTest : public TempDirTest {
 protected:
  void SetUp() override {
    ClearProxyVariables();
    settings = PortalRunSettings();
    settings.saveFolder = tmp.str("save", true);
    settings.logFolder = tmp.str("save/logs", true);
    settings.queueFolder = tmp.str("save/queue", true);
    std::filesystem::create_directories(settings.logFolder);
    std::filesystem::create_directories(settings.queueFolder);
  }

  // Writes a queue file and sends it with a fresh client.
  bool Send(const PortalSim& sim, const std::string& bytes, const std::string& sendName = "TESSAR+1",
            portal::InternetErrorDialog* dialog = nullptr) {
    settings.url = sim.Url();
    return SendTo(bytes, sendName, dialog);
  }
  bool SendTo(const std::string& bytes, const std::string& sendName = "TESSAR+1",
              portal::InternetErrorDialog* dialog = nullptr) {
    const std::string path = tmp.write("save/queue/20251211140509357!00001!TESSAR", bytes);
    PortalClient client(settings, log, messages, dialog);
    return client.SendQueueFile(path, sendName);
  }
  // The message of the Error a send raises; empty when none.
  std::string SendError(const PortalSim& sim, const std::string& bytes = "riga\r\n") {
    try {
      Send(sim, bytes);
    } catch (const Error& e) {
      return e.what();
    }
    return {};
  }

  bool LogFileExists(const std::string& name) const {
    return std::filesystem::exists(settings.logFolder + name);
  }
  std::string LogFile(const std::string& name) const { return ReadFile(settings.logFolder + name); }

  // Log lines with the timestamp prefix taken away; "TS " marks the ones that had it.
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const auto& line : log.Lines()) out.push_back(HasTimestamp(line) ? "TS " + line.substr(26) : line);
    return out;
  }

  // "dd/mm/yyyy;hh:nn:ss.zzz : "
  static bool HasTimestamp(const std::string& line) {
    static constexpr std::string_view Form = "00/00/0000;00:00:00.000 : ";
    if (line.size() < Form.size()) return false;
    for (std::size_t i = 0; i < Form.size(); ++i) {
      const bool digit = line[i] >= '0' && line[i] <= '9';
      if (Form[i] == '0' ? !digit : line[i] != Form[i]) return false;
    }
    return true;
  }

  RunSettings settings;
  DefaultMessages messages;
  RunLog log{messages};
};

inline const std::string Msg07 = "TS esecuzione chiamata webservice ...";
inline const std::string Msg08 = "TS chiamata eseguita con successo.";
inline const std::string Msg09 = "TS ERRORE: chiamata fallita lato portale.";

inline std::string Msg14(int code, int position) {
  return "eliminato carattere non valido (" + std::to_string(code) + ") da posizione " +
         std::to_string(position) + " del file in trasmissione.";
}

}  // namespace tessar::testing
