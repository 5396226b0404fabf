/*
 * Checks how MessageCatalogue translates a tree of MemoryComponent objects from a language file,
 * and how capture mode writes their keys into the Italian template. Keys live in a section named
 * after the form or data module. The form's own properties are prefixed with its name, and a
 * frame's children with the frame's name. A labelled edit's label is keyed by edit and label name
 * alone. A nested frame's contents and components lacking TControl in their class list are left
 * out. The class lists below give each component its ancestry.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/i18n/component.h"
#include "core/i18n/message_catalogue.h"
#include "core/settings/user_store.h"
#include "core/ui/user_messages.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace tessar {
namespace {

const std::vector<std::string> kForm = {"TForm", "TCustomForm", "TWinControl", "TControl", "TComponent"};
const std::vector<std::string> kControl = {"TWinControl", "TControl", "TComponent"};
const std::vector<std::string> kFrame = {"TFrame", "TCustomFrame", "TWinControl", "TControl", "TComponent"};

class TraduzioneTest : public testing::TempDirTest {
 protected:
  TraduzioneTest() : registro(tmp.str("registry")) {
    std::filesystem::create_directories(tmp.path() / "bin");
  }

  // Builds a catalogue and activates the language at once; capture mode records into
  // lng/Italiano.ini.
  std::unique_ptr<MessageCatalogue> Attiva(const std::string& language, bool capture = false) {
    auto cat = std::make_unique<MessageCatalogue>(
        tmp.str("bin", true), capture,
        [this]() -> UserStore& {
          registro.OpenKey("\\SOFTWARE\\Vestrando\\tessar\\{default}", true);
          return registro;
        },
        silenzio);
    cat->ImpostaLingua(language);
    return cat;
  }

  // The language dialog: caption, an OK button, a combo box, a frame with a
  // labelled edit and a nested frame, a timer and a hidden label.
  static std::unique_ptr<MemoryComponent> MakeWindow() {
    auto form = std::make_unique<MemoryComponent>("TfLingua", "fLingua", kForm);
    form->Testo("Caption", "Lingua").Testo("Hint", "");
    form->Add("TButton", "btnOk", kControl).Testo("Caption", "OK").Testo("Hint", "Conferma");
    form->Add("TComboBox", "cbLingua", kControl).Voci({"Uno", "Due", "Tre"}).Testo("Hint", "");
    form->Add("TTimer", "tmChiusura", {"TComponent"}).Testo("Caption", "not translatable");
    auto& frame = form->Add("TfrParametri", "frParametri", kFrame);
    frame.Testo("Hint", "Parametri");
    auto& edit = frame.Add("TLabeledEdit", "edURL", kControl);
    edit.Testo("Hint", "Indirizzo");
    edit.CreateEditLabel("TBoundLabel", "SubLabel", kControl).Testo("Caption", "URL");
    auto& inner = frame.Add("TfrInterno", "frInterno", kFrame);
    inner.Add("TLabel", "lbProfondo", kControl).Testo("Caption", "Profondo");
    form->Add("TLabel", "lbFisso", kControl).Testo("Caption", "Fisso", true).Testo("Hint", "Suggerimento");
    form->Add("TField", "fdNome", {"TField"}).Testo("DisplayLabel", "Nome");
    return form;
  }

  // Looks only among direct children and throws when the name is absent.
  static const MemoryComponent& Figlio(const Component& parent, const std::string& name) {
    for (Component* c : parent.Components())
      if (c->Name() == name) return static_cast<const MemoryComponent&>(*c);
    throw std::runtime_error("no " + name);
  }

  UserStore registro;
  testing::RecordingMessages silenzio;
};

// Items are keyed ITEM plus a six-digit index; an item without a key keeps its text, and a quoted
// value keeps its leading blanks. An empty translation leaves the text as it was. Only the
// frame-prefixed key applies to the frame's edit, and only the unprefixed key to its label. Keys
// for the nested frame's label and for the timer are ignored.
TEST_F(TraduzioneTest, KeysOfAWindowAndItsComponents) {
  tmp.write("lng/English.ini",
            "[fLingua]\r\n"
            "fLingua.Caption=Language\r\n"
            "btnOk.Caption=Ok\r\n"
            "btnOk.Hint=\r\n"
            "cbLingua.ITEM000000=One\r\n"
            "cbLingua.ITEM000002=\"  Three\"\r\n"
            "frParametri.Hint=Parameters\r\n"
            "frParametri.edURL.Hint=Address\r\n"
            "edURL.SubLabel.Caption=Portal URL\r\n"
            "frParametri.edURL.SubLabel.Caption=wrong\r\n"
            "frParametri.frInterno.lbProfondo.Caption=wrong\r\n"
            "frInterno.lbProfondo.Caption=wrong\r\n"
            "tmChiusura.Caption=wrong\r\n"
            "lbFisso.Caption=Fixed\r\n"
            "lbFisso.Hint=Tip\r\n"
            "fdNome.DisplayLabel=Name\r\n");
  auto cat = Attiva("English");
  auto form = MakeWindow();
  cat->TraduciForm(*form);

  EXPECT_EQ(form->GetText("Caption"), "Language");
  const auto& ok = Figlio(*form, "btnOk");
  EXPECT_EQ(ok.GetText("Caption"), "Ok");
  EXPECT_EQ(ok.GetText("Hint"), "Conferma");  // empty translation keeps the text
  EXPECT_EQ(Figlio(*form, "cbLingua").Voci(), (std::vector<std::string>{"One", "Due", "  Three"}));
  EXPECT_EQ(Figlio(*form, "tmChiusura").GetText("Caption"), "not translatable");
  const auto& frame = Figlio(*form, "frParametri");
  EXPECT_EQ(frame.GetText("Hint"), "Parameters");
  const auto& edit = Figlio(frame, "edURL");
  EXPECT_EQ(edit.GetText("Hint"), "Address");
  EXPECT_EQ(edit.EditLabel()->GetText("Caption"), "Portal URL");
  EXPECT_EQ(Figlio(Figlio(frame, "frInterno"), "lbProfondo").GetText("Caption"), "Profondo");
  const auto& fixed = Figlio(*form, "lbFisso");
  // The Caption was marked as not assignable, so it is skipped while the Hint after it is still
  // translated.
  EXPECT_EQ(fixed.GetText("Caption"), "Fisso");  // cannot be assigned: skipped
  EXPECT_EQ(fixed.GetText("Hint"), "Tip");       // the next property still follows
  EXPECT_EQ(Figlio(*form, "fdNome").GetText("DisplayLabel"), "Name");
}

// A catalogue with no language leaves a data module untouched; with English active its actions are
// looked up under the dmMain section.
TEST_F(TraduzioneTest, DataModuleSectionAndNoLanguage) {
  tmp.write("lng/English.ini", "[dmMain]\r\nactInvia.Caption=Send\r\n");
  MemoryComponent dm("TdmMain", "dmMain", {"TDataModule", "TComponent"});
  dm.Add("TAction", "actInvia", {"TAction", "TComponent"}).Testo("Caption", "Invia");

  auto none = std::make_unique<MessageCatalogue>(
      tmp.str("bin", true), false, [this]() -> UserStore& { return registro; }, silenzio);
  none->TraduciForm(dm);
  EXPECT_EQ(Figlio(dm, "actInvia").GetText("Caption"), "Invia");

  auto cat = Attiva("English");
  cat->TraduciForm(dm);
  EXPECT_EQ(Figlio(dm, "actInvia").GetText("Caption"), "Send");
}

// The keys come in component order, each with the untranslated text, ending with a blank line. The
// timer and the nested frame's label are not written, while the unassignable Caption is recorded.
TEST_F(TraduzioneTest, CaptureModeRecordsEveryKey) {
  {
    auto cat = Attiva("Italiano", true);
    auto form = MakeWindow();
    cat->TraduciForm(*form);
    cat->Close();
  }
  const std::string expected =
      "[fLingua]\r\n"
      "fLingua.Caption=Lingua\r\n"
      "fLingua.Hint=\r\n"
      "btnOk.Caption=OK\r\n"
      "btnOk.Hint=Conferma\r\n"
      "cbLingua.ITEM000000=Uno\r\n"
      "cbLingua.ITEM000001=Due\r\n"
      "cbLingua.ITEM000002=Tre\r\n"
      "cbLingua.Hint=\r\n"
      "frParametri.Hint=Parametri\r\n"
      "frParametri.edURL.Hint=Indirizzo\r\n"
      "edURL.SubLabel.Caption=URL\r\n"
      "lbFisso.Caption=Fisso\r\n"
      "lbFisso.Hint=Suggerimento\r\n"
      "fdNome.DisplayLabel=Nome\r\n"
      "\r\n";
  EXPECT_EQ(tmp.read("lng/Italiano.ini"), expected);
}

// The given section and prefix form the key, so the lookup is pn.btn.Caption in section fX.
TEST_F(TraduzioneTest, TraduciComponenteWithPrefix) {
  tmp.write("lng/English.ini", "[fX]\r\npn.btn.Caption=Go\r\n");
  auto cat = Attiva("English");
  MemoryComponent button("TButton", "btn", kControl);
  button.Testo("Caption", "Vai");
  cat->TraduciComponente("fX", "pn", button);
  EXPECT_EQ(button.GetText("Caption"), "Go");
}

}  // namespace
}  // namespace tessar
