/*
 * Records message boxes instead of showing them, for tests. `MostraMessaggio` keeps each caption
 * and each shown box. It finds the kind from the icon bits (0xF0) and the button bits (0x0F), and
 * answers with `answer` for questions only.
 */
#pragma once
#include <string>
#include <vector>

#include "core/ui/user_messages.h"

namespace tessar::testing {

// Message boxes recorded instead of shown; every question gets `answer`.
class MessaggiRegistrati : public MessaggiUtente {
 public:
  enum class Tipo { Avviso, Informazione, Errore, Domanda };
  struct Mostrato {
    Tipo tipo;
    std::string testo;
    bool defaultOk;
  };

  // The default answer is `IDCANCEL`.
  explicit MessaggiRegistrati(int risposta = IDCANCEL) : answer(risposta) {}

  int MostraMessaggio(const std::string& caption, const std::string& text, int flags) override {
    captions.push_back(caption);
    Tipo tipo = Tipo::Informazione;
    if ((flags & 0xF0) == MB_ICONERROR) tipo = Tipo::Errore;
    if ((flags & 0xF0) == MB_ICONWARNING) tipo = Tipo::Avviso;
    // The button check runs last, so an OK/Cancel box counts as a question even when it has an
    // error or warning icon.
    if ((flags & 0x0F) == MB_OKCANCEL) tipo = Tipo::Domanda;
    // `defaultOk` is false only when the second button is the default.
    shown.push_back({tipo, text, (flags & MB_DEFBUTTON2) == 0});
    if (tipo != Tipo::Domanda) return IDOK;
    return answer;
  }

  std::vector<std::string> Testi() const {
    std::vector<std::string> out;
    for (const auto& s : shown) out.push_back(s.testo);
    return out;
  }

  std::vector<Mostrato> shown;
  std::vector<std::string> captions;
  int answer;
};

}  // namespace tessar::testing
