/*
 * Test doubles and a harness that wire a transmission run to files in a temporary folder.
 * ScriptedSender records each file handed to it and answers from a script. RunHarness owns the
 * model, settings file, log, messages and one shared ScriptedSender. MakeRun builds a
 * TransmissionRun whose sender factory hands out Forward objects pointing at that shared sender,
 * so a test can inspect every call after the run has dropped its sender. MakePortalRun and
 * TransmitTo put the real portal client in its place for runs against the simulator.
 */
#pragma once
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/conversion/conversion_settings.h"
#include "core/i18n/messages.h"
#include "core/portal/portal_client.h"
#include "core/queue/queue_sender.h"
#include "core/queue/run_log.h"
#include "core/run/main_form_model.h"
#include "core/run/transmission_run.h"
#include "core/settings/ini_file.h"
#include "core/ui/user_messages.h"
#include "core/util/error.h"
#include "support/portal_sim.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace tessar::testing {

// Answers from a script: accept, refuse, or fail with an error.
class ScriptedSender : public QueueSender {
 public:
  enum class Answer { Accept, Refuse, Fail };
  // The name, path and contents are recorded before answering, so a failing call is on record too.
  // Contents are the file as it was at the moment of sending.
  bool SendQueueFile(const std::string& fullPath, const std::string& sendName) override {
    sent.push_back(sendName);
    paths.push_back(fullPath);
    contents.push_back(ReadFile(fullPath));
    // Calls past the script's end are accepted. Example: script {Refuse} makes the first call
    // return false and every later one true.
    Answer a = calls < script.size() ? script[calls] : Answer::Accept;
    ++calls;
    if (a == Answer::Fail) throw Error("portale non raggiungibile");
    return a == Answer::Accept;
  }
  std::vector<Answer> script;
  std::size_t calls = 0;
  std::vector<std::string> sent, paths, contents;
};

// A conversion whose answers are plain fields. Saving writes only the enabled flag into the
// settings file.
class NoConversion : public RunConversion {
 public:
  bool Richiesta() const override { return requested; }
  bool ValidateConversionSettings() override { return valid; }
  const ConversionSettings& Settings() const override { return settings; }
  void SaveConversionSettings(IniFile& ini) override { ini.WriteBool("conversion", "enabled", requested); }
  bool requested = false;
  bool valid = true;
  ConversionSettings settings{};
};

// A run wired to real files in a temporary folder.
struct RunHarness {
  // log is built from messages, so messages must stay declared before log, as fields start in
  // declaration order.
  explicit RunHarness(const TempDir& tmp)
      : config(tmp.str("tessar.ini")), log(messages), sender(std::make_shared<ScriptedSender>()) {
    model.edUsername.text = "mario";
    model.edPassword.text = "segreto";
    model.edPathSalva.text = tmp.str("save", true);
    model.edNomeFile.text = tmp.str("in/timbrature.txt");
    std::filesystem::create_directories(tmp.path() / "save");
    std::filesystem::create_directories(tmp.path() / "in");
  }

  using SenderFactory = std::function<std::unique_ptr<QueueSender>(const RunSettings&)>;

  // By default the scripted sender answers for the portal.
  TransmissionRun MakeRun(bool unattended = true, SenderFactory makeSender = {}) {
    // The default factory captures the shared sender by value. Every Forward keeps it alive, and
    // the calls of every run land in that one sender.
    if (!makeSender)
      makeSender = [s = sender](const RunSettings&) -> std::unique_ptr<QueueSender> {
        return std::make_unique<Forward>(s);
      };
    // The password encoder here only wraps its input: "segreto" becomes "enc(segreto)".
    TransmissionRun::Dependencies d{model,
                                    conversion,
                                    log,
                                    messages,
                                    ui,
                                    config,
                                    [](const std::string& p) { return "enc(" + p + ")"; },
                                    std::move(makeSender),
                                    identity,
                                    unattended,
                                    "PC01",
                                    defaultDataFolder};
    return TransmissionRun(std::move(d));
  }

  // A run whose sender is the real portal client.
  TransmissionRun MakePortalRun(bool unattended = true) {
    // Captures this, so the harness must outlive the run, whose portal client uses the harness's
    // log and messages.
    return MakeRun(unattended, [this](const RunSettings& s) -> std::unique_ptr<QueueSender> {
      return std::make_unique<PortalClient>(s, log, messages);
    });
  }

  // One unattended run against the simulator through the portal client, with
  // the hooks given; its outcome, and the run's timestamp where asked.
  int TransmitTo(const PortalSim& sim, DeliveryHooks hooks = {}, std::string* runTimestamp = nullptr) {
    model.edURL.text = sim.Url();
    auto run = MakePortalRun();
    run.SetDeliveryHooks(std::move(hooks));
    run.Transmit();
    // The timestamp is read after Transmit, from the run's own settings.
    if (runTimestamp) *runTimestamp = run.Settings().runTimestamp;
    return run.Outcome();
  }

  // Owns only a shared pointer, so the run can own and destroy it while the scripted sender and
  // its record stay with the harness.
  struct Forward : QueueSender {
    explicit Forward(std::shared_ptr<ScriptedSender> s) : s_(std::move(s)) {}
    bool SendQueueFile(const std::string& p, const std::string& n) override {
      return s_->SendQueueFile(p, n);
    }
    std::shared_ptr<ScriptedSender> s_;
  };

  DefaultMessages messages;
  MainFormModel model;
  NoConversion conversion;
  IniFile config;
  RunLog log;
  RecordingMessages ui;
  std::shared_ptr<ScriptedSender> sender;
  std::string defaultDataFolder;
  AppIdentity identity{"Vestrando", "TESSAR", "01.03.00", "{default}"};
};

inline std::vector<std::string> ListDir(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // An error opening dir leaves the list empty instead of throwing. Names only, sorted so
  // comparisons do not depend on directory order.
  for (auto& e : std::filesystem::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tessar::testing
