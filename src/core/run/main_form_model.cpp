/*
 * Builds the main window's labelled fields with their component names, Italian captions, designed
 * texts and length limits, lists them in tab order, and replaces their label captions from the
 * language file.
 */
#include "core/run/main_form_model.h"

namespace tessar {

namespace {
// text starts equal to builtInText and labelCaption equal to defaultCaption, so a fresh model
// shows the designed values before any load or translation.
LabelledField Campo(const char* name, const char* caption, const char* builtIn = "", int maxLength = 0) {
  LabelledField c;
  c.name = name;
  c.defaultCaption = caption;
  c.labelCaption = caption;
  c.builtInText = builtIn;
  c.text = builtIn;
  c.maxLength = maxLength;
  return c;
}
}  // namespace

MainFormModel::MainFormModel()
    : edURL(Campo("edURL", "URL", "localhost:8080/WOLDERAN")),
      edUsername(Campo("edUsername", "nome utente", "", 20)),
      edPassword(Campo("edPassword", "password")),
      edAmbiente(Campo("edAmbiente", "ambiente", "000001", 10)),
      edProcedura(Campo("edProcedura", "procedura", "KPX", 3)),
      edTracciato(Campo("edTracciato", "codice tracciato", "0000000000", 10)),
      edImpianto(Campo("edImpianto", "codice impianto", "01", 6)),
      edPostazione(Campo("edPostazione", "postazione", "", 100)),
      edNomeFile(Campo("edNomeFile", "file transazioni", "", 100)),
      edPathSalva(Campo("edPathSalva", "percorso salvataggio", "", 100)),
      edProxyAddress(Campo("edProxyAddress", "Indirizzo", "localhost")),
      edProxyPort(Campo("edProxyPort", "Porta", "8080")),
      edProxyUsername(Campo("edProxyUsername", "Nome utente")),
      edProxyPassword(Campo("edProxyPassword", "Password")),
      edMaxSegmentSize(Campo("edMaxSegmentSize", "Segmentazione (KB)", "1024", 10)) {}

// The pointers point into this object and are valid only while it lives; the two check boxes are
// not in the list.
std::vector<LabelledField*> MainFormModel::Campi() {
  return {&edURL,          &edUsername,  &edPassword,      &edAmbiente,      &edProcedura,
          &edTracciato,    &edImpianto,  &edPostazione,    &edNomeFile,      &edPathSalva,
          &edProxyAddress, &edProxyPort, &edProxyUsername, &edProxyPassword, &edMaxSegmentSize};
}

// defaultCaption, not the current caption, is the fallback, so repeated calls start from the
// built-in Italian text rather than an earlier translation.
void MainFormModel::TranslateLabels(Messages& messages) {
  for (LabelledField* c : Campi())
    c->labelCaption = messages.LeggiTesto("fMain", c->name, "SubLabel.Caption", true, c->defaultCaption);
}

}  // namespace tessar
