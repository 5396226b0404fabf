#include "core/app/config_selection.h"

#include <filesystem>

#include "core/i18n/message_table_dm_main.h"
#include "core/util/error.h"
#include "core/util/helpers.h"
#include "core/util/text.h"

namespace tessar {

namespace {
using namespace dm_main;

std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string Unquote(const std::string& s) {
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') return s;
  std::string out;
  for (std::size_t i = 1; i + 1 < s.size(); ++i) {
    out += s[i];
    if (s[i] == '"' && i + 2 < s.size() && s[i + 1] == '"') ++i;
  }
  return out;
}
}  // namespace

std::string NameFromDialog(const std::string& text, const std::string& appFolder) {
  std::filesystem::path p(Unquote(text));
  p.replace_extension(".ini");
  if (p.is_relative()) p = std::filesystem::path(appFolder) / p;
  return p.lexically_normal().string();
}

SelectionOutcome SelectConfigurationFile(const ConfigSelection& in, Messages& messages, UserMessages& ui) {
  SelectionOutcome out;
  std::string name = in.iniOnCommandLine ? in.iniValue : in.rememberedName;
  const std::string programVersion = NormalizzaVersione(in.fileVersion);

  for (;;) {
    bool openIt = !name.empty() && !in.forceDialog();
    if (!openIt && name.empty()) name = in.defaultFileName;

    if (openIt) {
      // A name that cannot even be looked up counts as missing; opening it then fails with msg09.
      std::error_code lookup;
      if (!std::filesystem::exists(name, lookup)) {
        const std::string question = Messaggio(messages, kMsg07) + name;
        if (!ui.Conferma(question, false)) return {};
        out.newConfiguration = true;
      }
      try {
        if (out.newConfiguration) {
          const auto folder = std::filesystem::path(name).parent_path();
          if (!folder.empty()) std::filesystem::create_directories(folder);
        }
        out.ini = std::make_unique<TMemIniFileDERVO>(name);
        TMemIniFileDERVO& ini = *out.ini;

        const std::string owner = ini.ReadString("programma", "nome", in.productName);
        if (owner != in.productName) {
          const std::string question = text::Formatta(Messaggio(messages, kMsg08), {name, owner});
          // Nothing has been changed in the store yet, so dropping it writes nothing.
          if (!ui.Conferma(question, false)) return {};
        }

        const std::string version = ini.ReadString("programma", "versione", "");
        if (version.empty()) {
          out.newConfiguration = true;
        } else {
          const std::string fileVersion = NormalizzaVersione(version);
          if (fileVersion > programVersion) {
            ui.MessaggioErrore(
                text::Formatta(Messaggio(messages, kMsg03),
                               {std::filesystem::path(name).filename().string(), version, in.fileVersion}));
            return {};
          }
          if (fileVersion < programVersion) {
            const std::string question =
                text::Formatta(Messaggio(messages, kMsg06), {in.fileVersion, version});
            if (!ui.Conferma(question, false)) {
              SelectionOutcome refused;
              refused.notUpgraded = std::move(out.ini);
              refused.refusal =
                  text::Formatta(Messaggio(messages, kAvvio01), {name, version, in.fileVersion});
              return refused;
            }
            out.previousVersion = version;
          }
        }

        ini.WriteString("programma", "nome", in.productName);
        ini.WriteString("programma", "versione", in.fileVersion);
        ini.UpdateFile();
        if (!in.iniOnCommandLine && in.remember) in.remember(ini.FileName());
        return out;
      } catch (const std::exception& e) {
        ui.MessaggioErrore(
            text::Formatta(Messaggio(messages, kMsg09), {text::NormalizeCrLf(e.what()), name}));
        out.ini.reset();
      }
    }

    // The dialog: only reached while no store is open.
    std::string proposed = name.find(' ') != std::string::npos ? Quote(name) : name;
    if (!in.dialog) return {};
    auto chosen = in.dialog(proposed);
    if (!chosen) return {};
    name = NameFromDialog(*chosen, in.appFolder);
  }
}

}  // namespace tessar
