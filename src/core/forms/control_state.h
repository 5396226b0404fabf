#pragma once
#include "core/queue/run_settings.h"

namespace tessar {

// What the controls of the main window show for a run state.
struct ControlState {
  enum class Tab { Parametri, Elaborazione };
  bool acLinguaEnabled = false;
  bool acUscitaEnabled = false;
  bool settingsTabsVisible = false;
  bool logTabVisible = false;
  bool btnElaboraEnabled = false;
  bool btnOKEnabled = false;
  // "INTERROMPI": the operator's stop, while a run works.
  bool btnInterrompiVisible = false;
  // The queue tab: what waits and how the last run went, with its own
  // button to start a run; only between runs, as the settings.
  bool queueTabVisible = false;
  bool btnCodaTrasmettiEnabled = false;
  // Hold, release, show and resend on the queue tab: never while a run moves
  // the files, nor in an unattended window that nobody watches.
  bool queueActionsEnabled = false;
  Tab activeTab = Tab::Parametri;
};
ControlState UpdateControlsRules(RunState state, bool unattended);

}  // namespace tessar
