#pragma once
#include <string>
#include <vector>

#include "core/i18n/messages.h"

namespace tessar {

// One labelled edit of the main window: its text and the caption of its label.
struct LabelledField {
  std::string name;          // component name, e.g. "edURL"
  std::string labelCaption;  // current caption (translated)
  std::string text;
  std::string defaultCaption;  // built-in Italian caption
  std::string builtInText;     // the edit's text as designed
  int maxLength = 0;           // 0: no limit
};

// The fields of the main window's parameters and system tabs, independent of
// any widget toolkit. The windows bind their widgets to it; the unattended
// run reads it directly.
class MainFormModel {
 public:
  MainFormModel();

  // Parameters tab.
  LabelledField edURL, edUsername, edPassword, edAmbiente, edProcedura, edTracciato, edImpianto, edPostazione,
      edNomeFile, edPathSalva;
  // System tab.
  bool cbProxyEnabled = false;
  LabelledField edProxyAddress, edProxyPort, edProxyUsername, edProxyPassword;
  bool cbBypassCertCheck = false;
  LabelledField edMaxSegmentSize;

  // Every labelled edit, in tab order.
  std::vector<LabelledField*> Campi();

  // Label captions from the language file: section "fMain", key
  // edit name + ".SubLabel.Caption", as a labelled edit's label is translated.
  void TranslateLabels(Messages& messages);
};

}  // namespace tessar
