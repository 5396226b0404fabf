#pragma once
#include <string>

#include "core/i18n/messages.h"

namespace tessar::gui {

// Whether Qt can open its windows here, found out before QApplication exists
// (which aborts the process when its platform cannot start): a display must
// be named and answer.
class DisplayProbe {
 public:
  DisplayProbe() = default;
  ~DisplayProbe();
  DisplayProbe(const DisplayProbe&) = delete;
  DisplayProbe& operator=(const DisplayProbe&) = delete;

  // False with the reason, in the texts' language, when no display is named
  // or the named one does not answer.
  bool Usable(Messages& texts, std::string& reason);
  // Closes the probe's own connection. An X server alone with its last
  // client resets when that client leaves and turns new ones away meanwhile:
  // the probe stays connected until Qt has its own connection.
  void Release();

 private:
  bool XDisplayAnswers(const std::string& display, Messages& texts, std::string& reason);

  void* lib_ = nullptr;
  void* connection_ = nullptr;
};

}  // namespace tessar::gui
