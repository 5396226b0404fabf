/*
 * Looks up message texts and translates component trees against one INI language file chosen at
 * start-up. In capture mode with "Italiano", it also writes each text it sees into that file as a
 * template. ImpostaLingua opens the store only when no language is active yet; later calls only
 * save the choice and may close the main window. Lookups read "unit.id" or "name.property" keys
 * through CodificaTestoIni and DecodificaTestoIni. Chiudi takes the store out and writes it back
 * only when capture changed it.
 */
#include "core/i18n/catalogo.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/i18n/message_tables.h"
#include "core/i18n/messaggi_dm_util.h"
#include "core/settings/registro.h"
#include "core/ui/user_messages.h"
#include "core/util/helpers.h"
#include "core/util/text.h"

namespace tessar {

namespace {

constexpr const char* kItaliano = "Italiano";
constexpr const char* kSezioneLingua = "localization";
constexpr const char* kValoreLingua = "language";

// Only components of these kinds, or descending from them, are translated or captured; others in
// the tree are skipped.
bool Traducibile(const Componente& c) {
  for (const char* kind : {"TForm", "TDataModule", "TControl", "TField", "TAction", "TMenuItem"})
    if (c.IsKindOf(kind)) return true;
  return false;
}

// Turns a class name into a section or key name: "TfMain" becomes "fMain". An empty name stays
// empty.
std::string SenzaPrimaLettera(const std::string& s) {
  return s.empty() ? s : s.substr(1);
}

}  // namespace

CatalogoMessaggi::CatalogoMessaggi(std::string cartellaApplicazione, bool modoSviluppo,
                                   std::function<Registro&()> chiaveApplicazione,
                                   MessaggiUtente& messaggiUtente)
    : cartellaApplicazione_(std::move(cartellaApplicazione)),
      modoSviluppo_(modoSviluppo),
      chiaveApplicazione_(std::move(chiaveApplicazione)),
      messaggiUtente_(&messaggiUtente) {}

CatalogoMessaggi::~CatalogoMessaggi() {
  try {
    Chiudi();
  } catch (...) {
    // A destructor cannot report; Tdm_util_ calls Chiudi itself to see failures.
  }
}

bool CatalogoMessaggi::ModoSviluppoDaAmbiente() {
  const char* v = std::getenv("TESSAR_CAPTURE_MESSAGES");
  return v && std::string_view(v) == "1";
}

std::string CatalogoMessaggi::CartellaLingue() const {
  return ConSeparatore(EspandiPercorso(ConSeparatore(cartellaApplicazione_) + "../lng"));
}

std::string CatalogoMessaggi::FileLingua(const std::string& lingua) const {
  const std::string file =
      EspandiPercorso(ConSeparatore(cartellaApplicazione_) + "../lng/" + lingua + ".ini");
  if (std::filesystem::exists(file)) return file;
  // The list offers "Deutsch" for "Deutsch.INI" too: open the file it saw.
  std::vector<std::string> files;
  ElencoFile(CartellaLingue(), files, "*.ini");
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    // Matches a bare file name that has the language's length plus four characters and starts with
    // the language exactly, so "Deutsch.INI" fits "Deutsch". Sorting makes the first of several
    // fits the same on every run. With no fit, the exact path is returned even though it does not
    // exist.
    if (f.size() == lingua.size() + 4 && f.compare(0, lingua.size(), lingua) == 0)
      return CartellaLingue() + f;
  }
  return file;
}

std::string CatalogoMessaggi::Messaggio(std::string_view unit, std::string_view id, std::string_view def) {
  return LeggiTesto("messages", unit, id, true, def);
}

std::string CatalogoMessaggi::LeggiTesto(std::string_view section, std::string_view unit, std::string_view id,
                                         bool capture, std::string_view def) {
  const std::lock_guard lock(mutex_);
  // Without a loaded store the result is empty, not def.
  if (!iniLingua_) return {};
  const std::string sec(section);
  const std::string key = std::string(unit) + "." + std::string(id);
  // Capture writes def before the read, so the read then returns def itself. An entry that reads
  // back empty also falls back to def.
  if (capture && Cattura()) iniLingua_->WriteString(sec, key, CodificaTestoIni(def));
  std::string result = DecodificaTestoIni(iniLingua_->ReadString(sec, key, std::string(def)));
  return result.empty() ? std::string(def) : result;
}

void CatalogoMessaggi::TraduciForm(Componente& component) {
  const std::lock_guard lock(mutex_);
  if (!iniLingua_) return;
  const std::string section = SenzaPrimaLettera(component.ClassName());
  if (Traducibile(component)) TraduciComponente(section, {}, component);
  for (Componente* owned : component.Components()) {
    if (!owned) continue;
    if (Traducibile(*owned)) TraduciComponente(section, {}, *owned);
    // Only one level of frames is walked: components inside a frame get the frame name as key
    // prefix, and frames nested deeper are not entered.
    if (!owned->IsKindOf("TFrame")) continue;
    const std::string frameName = owned->Name();
    for (Componente* inner : owned->Components())
      if (inner && Traducibile(*inner)) TraduciComponente(section, frameName, *inner);
  }
}

void CatalogoMessaggi::TraduciComponente(const std::string& section, const std::string& prefix,
                                         Componente& component) {
  // The mutex is recursive, so this lock succeeds when called from TraduciForm or from the
  // edit-label recursion below, which already hold it.
  const std::lock_guard lock(mutex_);
  if (!iniLingua_) return;
  const std::string keyPrefix = prefix.empty() ? std::string() : prefix + ".";
  const std::string keyName =
      component.IsKindOf("TForm") ? SenzaPrimaLettera(component.ClassName()) : component.Name();

  const int items = component.ItemCount();
  for (int n = 0; n < items; ++n) {
    try {
      // Item 3 of combo "cbTipo" inside frame "frA" gets the key "frA.cbTipo.ITEM000003".
      const std::string key = keyPrefix + keyName + "." + fmt::format("ITEM{:06d}", n);
      const std::string current = component.Item(n);
      if (Cattura()) iniLingua_->WriteString(section, key, CodificaTestoIni(current));
      const std::string value = DecodificaTestoIni(iniLingua_->ReadString(section, key, {}));
      // An empty or unchanged translation leaves the item alone, so a file without the key keeps
      // the built-in text.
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
      if (Cattura()) iniLingua_->WriteString(section, key, CodificaTestoIni(*current));
      const std::string value = DecodificaTestoIni(iniLingua_->ReadString(section, key, {}));
      if (!value.empty() && value != *current) component.SetText(property, value);
    } catch (const std::exception&) {
      // Same for a property that cannot be assigned.
    }
  }

  // The label is keyed under the edit's own name without any frame prefix: label "lbl" of edit
  // "edNome" gets "edNome.lbl.Caption".
  if (Componente* label = component.EditLabel()) TraduciComponente(section, keyName, *label);
}

const std::vector<std::string>& CatalogoMessaggi::ElencoLingue() {
  // Built once and never changed after: the reference stays valid unlocked.
  const std::lock_guard lock(mutex_);
  if (lingue_) return *lingue_;
  std::vector<std::string> files;
  ElencoFile(CartellaLingue(), files, "*.ini");
  std::vector<std::string> names;
  for (const auto& f : files) {
    const auto dot = f.rfind('.');
    names.push_back(dot == std::string::npos ? f : f.substr(0, dot));
  }
  // In capture mode "Italiano" is always offered, since capture only happens under that language,
  // even before its file exists.
  if (modoSviluppo_) {
    bool found = false;
    for (const auto& n : names) found = found || text::EqualsIgnoreCase(n, kItaliano);
    if (!found) names.push_back(kItaliano);
  }
  lingue_ = std::move(names);
  return *lingue_;
}

std::string CatalogoMessaggi::LinguaSalvata() {
  const std::string saved = chiaveApplicazione_().ReadString(kSezioneLingua, kValoreLingua, kItaliano);
  for (const auto& l : ElencoLingue())
    if (l == saved) return saved;
  return kItaliano;
}

void CatalogoMessaggi::ImpostaLingua(const std::string& lingua) {
  bool active;
  {
    const std::lock_guard lock(mutex_);
    if (lingua == lingua_) return;
    active = !lingua_.empty();
  }
  // The choice is stored even when a language is already active, so the next start picks it up.
  chiaveApplicazione_().WriteString(kSezioneLingua, kValoreLingua, lingua);
  if (active) {
    // A running program never switches its texts: the choice waits for the next start.
    if (finestra_.esiste && finestra_.esiste()) {
      messaggiUtente_->MessaggioAvviso(tessar::Messaggio(*this, dm_util::kMsg13));
      if (finestra_.chiudiSenzaConferma) finestra_.chiudiSenzaConferma();
    }
    return;
  }
  const std::lock_guard lock(mutex_);
  lingua_ = lingua;
  iniLingua_.reset();
  iniLingua_ = std::make_unique<TMemIniFileDERVO>(FileLingua(lingua));
}

void CatalogoMessaggi::PreparaMessaggi(Componente* modulo) {
  LookUpTable(*this, dm_util::kTabella);
  if (modulo) TraduciForm(*modulo);
}

std::string CatalogoMessaggi::CodificaTestoIni(std::string_view s) {
  std::string quoted;
  // Text with leading or trailing blanks is wrapped in quotes, which DecodificaTestoIni strips
  // again, so those blanks are kept.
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
    if (c == '\r') {
      out += "\\n";
      // CR, LF and a CR LF pair each become one backslash-n, and tabs become backslash-t, so a
      // multi-line text is stored on one line.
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

std::string CatalogoMessaggi::DecodificaTestoIni(std::string_view s) {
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

void CatalogoMessaggi::Chiudi() {
  std::unique_ptr<TMemIniFileDERVO> store;
  bool capture;
  {
    const std::lock_guard lock(mutex_);
    // Taking the store out under the lock leaves later lookups with no store while the file is
    // written outside the lock.
    store = std::move(iniLingua_);
    capture = Cattura();
  }
  // Nothing is written unless capture was on and the store changed. UpdateFile may raise, and the
  // destructor swallows that.
  if (!store || !capture || !store->Modificato()) return;
  // A developer's build may not have the folder yet.
  std::error_code ec;
  // A failure to create the folder is ignored here; a failed write then surfaces from UpdateFile.
  std::filesystem::create_directories(CartellaLingue(), ec);
  store->UpdateFile();
}

}  // namespace tessar
