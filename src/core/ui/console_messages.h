#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/ui/user_messages.h"

namespace tessar {

// The console boxes' own texts. The built-in Italian ones are here because
// the boxes come before the catalogue; the catalogue's unit "console" lists
// them, and a front with a language replaces them (ImpostaTesti).
struct TestiConsole {
  static constexpr std::string_view kErrore = "Errore";
  static constexpr std::string_view kDomanda = "Domanda";
  static constexpr std::string_view kAvviso = "Avviso";
  static constexpr std::string_view kInformazione = "Informazione";
  static constexpr std::string_view kRispostaOk = "Risposta predefinita: OK";
  static constexpr std::string_view kRispostaAnnulla = "Risposta predefinita: Annulla";
  static constexpr std::string_view kChiediOk = "OK/Annulla? [OK]";
  static constexpr std::string_view kChiediAnnulla = "OK/Annulla? [Annulla]";

  std::string errore{kErrore};
  std::string domanda{kDomanda};
  std::string avviso{kAvviso};
  std::string informazione{kInformazione};
  std::string rispostaOk{kRispostaOk};
  std::string rispostaAnnulla{kRispostaAnnulla};
  std::string chiediOk{kChiediOk};
  std::string chiediAnnulla{kChiediAnnulla};
};

// Message "boxes" on the console: caption and text on standard error.
// An OK/Cancel question is asked on the terminal only when standard input
// and standard error are terminals; otherwise the default button answers at
// once, so an unattended start never waits.
class ConsoleMessaggiUtente : public MessaggiUtente {
 public:
  // inFd/errFd: the streams used (standard input and error by default).
  // interattivo: forces asking (true) or not asking (false) instead of
  // looking whether both are terminals.
  explicit ConsoleMessaggiUtente(int inFd = 0, int errFd = 2, std::optional<bool> interattivo = std::nullopt);

  int MostraMessaggio(const std::string& caption, const std::string& text, int flags) override;

  // Set once, before the boxes may be shown from more than one thread.
  void ImpostaTesti(TestiConsole testi) { testi_ = std::move(testi); }

 private:
  const char* Tipo(int flags) const;

  bool Interattivo() const;
  void Scrivi(const std::string& s) const;
  // One line from the input; nullopt at end of input or on error.
  std::optional<std::string> LeggiRiga() const;

  int inFd_;
  int errFd_;
  std::optional<bool> interattivo_;
  TestiConsole testi_;
};

}  // namespace tessar
