/*
 * Serves message texts and translates component trees from one INI language file chosen at
 * start-up. With capture mode and "Italiano", it also writes each text it sees into that file for
 * translators. ImpostaLingua stores the choice and, when no language is active yet, UseLanguage
 * opens the file and installs each table's text under "unit.id" keys. Lookups go through
 * CodificaTestoIni and DecodificaTestoIni. Close writes the file back only when capture changed
 * it. A recursive mutex guards the store and the cached language list.
 */
#include "core/i18n/message_catalogue.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/i18n/message_table_dm_util.h"
#include "core/i18n/message_tables.h"
#include "core/settings/user_store.h"
#include "core/ui/user_messages.h"
#include "core/util/folders.h"
#include "core/util/paths.h"
#include "core/util/record_text.h"
#include "core/util/text.h"

namespace tessar {

namespace {

constexpr const char* kItaliano = "Italiano";
constexpr const char* kSezioneLingua = "localization";
constexpr const char* kValoreLingua = "language";

// Only these kinds and their descendants are translated or captured.
bool Traducibile(const Component& c) {
  for (const char* kind : {"TForm", "TDataModule", "TControl", "TField", "TAction", "TMenuItem"})
    if (c.IsKindOf(kind)) return true;
  return false;
}

// "TfMain" becomes section "fMain"; an empty class name stays empty.
std::string SenzaPrimaLettera(const std::string& s) {
  return s.empty() ? s : s.substr(1);
}

}  // namespace

MessageCatalogue::MessageCatalogue(std::string applicationFolder, bool captureMode,
                                   std::function<UserStore&()> applicationKey, UserMessages& userMessages)
    : applicationFolder_(std::move(applicationFolder)),
      captureMode_(captureMode),
      applicationKey_(std::move(applicationKey)),
      userMessages_(&userMessages) {}

MessageCatalogue::~MessageCatalogue() {
  // Called before Close, with the same catalogue pointer that UseLanguage passes to
  // InstallRecordTexts.
  RemoveRecordTexts(this);
  try {
    Close();
  } catch (...) {
    // A destructor cannot report; Services calls Close itself to see failures.
  }
}

bool MessageCatalogue::CaptureModeFromEnvironment() {
  const char* v = std::getenv("TESSAR_CAPTURE_MESSAGES");
  // Only the exact value "1" enables capture.
  return v && std::string_view(v) == "1";
}

std::string MessageCatalogue::LanguageFolder() const {
  return WithSeparator(ExpandPath(WithSeparator(applicationFolder_) + "../lng"));
}

std::string MessageCatalogue::LanguageFile(const std::string& lingua) const {
  const std::string file = ExpandPath(WithSeparator(applicationFolder_) + "../lng/" + lingua + ".ini");
  if (std::filesystem::exists(file)) return file;
  // The list offers "Deutsch" for "Deutsch.INI" too: open the file it saw.
  std::vector<std::string> files;
  ElencoFile(LanguageFolder(), files, "*.ini");
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    // A bare name that has the language's length plus four and starts with it exactly matches
    // "Deutsch.INI" for "Deutsch". Sorting fixes which of several matches wins. With none, the
    // nonexistent exact path is returned.
    if (f.size() == lingua.size() + 4 && f.compare(0, lingua.size(), lingua) == 0)
      return LanguageFolder() + f;
  }
  return file;
}

std::string MessageCatalogue::Messaggio(std::string_view unit, std::string_view id, std::string_view def) {
  return LeggiTesto("messages", unit, id, true, def);
}

std::string MessageCatalogue::LeggiTesto(std::string_view section, std::string_view unit, std::string_view id,
                                         bool capture, std::string_view def) {
  const std::lock_guard lock(mutex_);
  // With no store the result is empty rather than def.
  if (!languageIni_) return {};
  const std::string sec(section);
  const std::string key = std::string(unit) + "." + std::string(id);
  // Capture writes def first, so the read returns def. An empty stored entry also falls back to
  // def.
  if (capture && Capturing()) languageIni_->WriteString(sec, key, CodificaTestoIni(def));
  std::string result = DecodificaTestoIni(languageIni_->ReadString(sec, key, std::string(def)));
  return result.empty() ? std::string(def) : result;
}

void MessageCatalogue::TraduciForm(Component& component) {
  const std::lock_guard lock(mutex_);
  if (!languageIni_) return;
  const std::string section = SenzaPrimaLettera(component.ClassName());
  if (Traducibile(component)) TraduciComponente(section, {}, component);
  for (Component* owned : component.Components()) {
    if (!owned) continue;
    if (Traducibile(*owned)) TraduciComponente(section, {}, *owned);
    // Only one frame level is walked; components in a frame get the frame name as key prefix.
    if (!owned->IsKindOf("TFrame")) continue;
    const std::string frameName = owned->Name();
    for (Component* inner : owned->Components())
      if (inner && Traducibile(*inner)) TraduciComponente(section, frameName, *inner);
  }
}

void MessageCatalogue::TraduciComponente(const std::string& section, const std::string& prefix,
                                         Component& component) {
  // Recursive mutex: this is re-entered from TraduciForm and from the label recursion below.
  const std::lock_guard lock(mutex_);
  if (!languageIni_) return;
  const std::string keyPrefix = prefix.empty() ? std::string() : prefix + ".";
  const std::string keyName =
      component.IsKindOf("TForm") ? SenzaPrimaLettera(component.ClassName()) : component.Name();

  const int items = component.ItemCount();
  for (int n = 0; n < items; ++n) {
    try {
      // Item 3 of "cbTipo" in frame "frA" is keyed "frA.cbTipo.ITEM000003".
      const std::string key = keyPrefix + keyName + "." + fmt::format("ITEM{:06d}", n);
      const std::string current = component.Item(n);
      if (Capturing()) languageIni_->WriteString(section, key, CodificaTestoIni(current));
      const std::string value = DecodificaTestoIni(languageIni_->ReadString(section, key, {}));
      if (!value.empty() && value != current) component.SetItem(n, value);
    } catch (const std::exception&) {
      // One item that cannot be translated does not stop the others.
    }
  }

  for (const char* property : {"Caption", "Hint", "DisplayLabel"}) {
    try {
      const auto current = component.GetText(property);
      if (!current) continue;
      const std::string key = keyPrefix + keyName + "." + property;
      if (Capturing()) languageIni_->WriteString(section, key, CodificaTestoIni(*current));
      const std::string value = DecodificaTestoIni(languageIni_->ReadString(section, key, {}));
      // An empty or unchanged entry leaves the property as it is.
      if (!value.empty() && value != *current) component.SetText(property, value);
    } catch (const std::exception&) {
      // Same for a property that cannot be assigned.
    }
  }

  // The label's prefix is the edit's name alone, so label "lbl" of "edNome" gives
  // "edNome.lbl.Caption" even inside a frame.
  if (Component* label = component.EditLabel()) TraduciComponente(section, keyName, *label);
}

const std::vector<std::string>& MessageCatalogue::ElencoLingue() {
  // Built once and never changed after: the reference stays valid unlocked.
  const std::lock_guard lock(mutex_);
  if (languages_) return *languages_;
  std::vector<std::string> files;
  ElencoFile(LanguageFolder(), files, "*.ini");
  std::vector<std::string> names;
  for (const auto& f : files) {
    const auto dot = f.rfind('.');
    names.push_back(dot == std::string::npos ? f : f.substr(0, dot));
  }
  // "Italiano" is always listed in capture mode, since capture only happens under that language.
  if (captureMode_) {
    bool found = false;
    for (const auto& n : names) found = found || text::EqualsIgnoreCase(n, kItaliano);
    if (!found) names.push_back(kItaliano);
  }
  languages_ = std::move(names);
  return *languages_;
}

std::string MessageCatalogue::LinguaSalvata() {
  const std::string saved = applicationKey_().ReadString(kSezioneLingua, kValoreLingua, kItaliano);
  for (const auto& l : ElencoLingue())
    if (l == saved) return saved;
  return kItaliano;
}

void MessageCatalogue::ImpostaLingua(const std::string& lingua) {
  bool active;
  {
    const std::lock_guard lock(mutex_);
    if (lingua == language_) return;
    active = !language_.empty();
  }
  // The choice is saved even when a language is already active, so the next start uses it.
  applicationKey_().WriteString(kSezioneLingua, kValoreLingua, lingua);
  if (active) {
    // A running program never switches its texts: the choice waits for the next start.
    if (mainWindow_.esiste && mainWindow_.esiste()) {
      userMessages_->MessaggioAvviso(tessar::Messaggio(*this, dm_util::kLanguageChanged));
      if (mainWindow_.closeWithoutQuestion) mainWindow_.closeWithoutQuestion();
    }
    return;
  }
  UseLanguage(lingua);
}

void MessageCatalogue::UseLanguage(const std::string& lingua) {
  {
    const std::lock_guard lock(mutex_);
    // Rechecked under the lock: once a language is set, later calls change nothing.
    if (!language_.empty()) return;
    // The language and store are set before the lookups below, so LeggiTesto finds a store instead
    // of returning empty.
    language_ = lingua;
    languageIni_.reset();
    languageIni_ = std::make_unique<IniFile>(LanguageFile(lingua));
  }
  // Looked up without capture: the start-up records the tables itself.
  InstalledTexts texts;
  for (const MessageTable table : MessageTables())
    for (const MessageRecord& record : table)
      texts.emplace(std::string(record.unit) + "." + std::string(record.id),
                    LeggiTesto("messages", record.unit, record.id, false, record.def));
  InstallRecordTexts(this, std::move(texts));
}

void MessageCatalogue::PreparaMessaggi(Component* modulo) {
  LookUpTable(*this, dm_util::kTable);
  if (modulo) TraduciForm(*modulo);
}

std::string MessageCatalogue::CodificaTestoIni(std::string_view s) {
  std::string quoted;
  // Leading or trailing blanks are kept by quoting, which DecodificaTestoIni undoes.
  if (text::Trim(s).size() != s.size()) {
    quoted.reserve(s.size() + 2);
    quoted += '"';
    quoted += s;
    quoted += '"';
    s = quoted;
  }
  std::string out;
  out.reserve(s.size() + 8);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    // CR, LF and a CR LF pair each become backslash-n, and tabs become backslash-t, so a
    // multi-line text is stored on one line.
    if (c == '\r') {
      out += "\\n";
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  return out;
}

std::string MessageCatalogue::DecodificaTestoIni(std::string_view s) {
  if (!s.empty() && s.front() == '"' && s.back() == '"')
    s = s.size() == 1 ? std::string_view() : s.substr(1, s.size() - 2);
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
      out += "\r\n";
      ++i;
    } else if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 't') {
      out += '\t';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

void MessageCatalogue::Close() {
  std::unique_ptr<IniFile> store;
  bool capture;
  {
    const std::lock_guard lock(mutex_);
    // Moving the store out under the lock leaves later lookups with no store while the write runs
    // unlocked.
    store = std::move(languageIni_);
    capture = Capturing();
  }
  // The file is written only in capture mode with a changed store. UpdateFile may raise, and the
  // destructor swallows that.
  if (!store || !capture || !store->Modificato()) return;
  // A developer's build may not have the folder yet.
  std::error_code ec;
  // A failure to create the folder is ignored; a failed write surfaces from UpdateFile.
  std::filesystem::create_directories(LanguageFolder(), ec);
  store->UpdateFile();
}

}  // namespace tessar
