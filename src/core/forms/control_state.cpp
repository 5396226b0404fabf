/*
 * Maps a run state and the unattended flag to what each control of the main window shows. The
 * settings and queue tabs show only while idle, the log tab during and after a run, and the start
 * and OK buttons only in an attended window.
 */
#include "core/forms/control_state.h"

namespace tessar {

ControlState UpdateControlsRules(RunState state, bool unattended) {
  ControlState c;
  c.acLinguaEnabled = state == RunState::Idle;
  c.acUscitaEnabled = state == RunState::Idle || state == RunState::Finished;
  c.settingsTabsVisible = state == RunState::Idle;
  c.logTabVisible = state == RunState::Running || state == RunState::Finished;
  c.btnElaboraEnabled = state == RunState::Idle && !unattended;
  c.btnOKEnabled = state == RunState::Finished && !unattended;
  c.btnInterrompiVisible = state == RunState::Running;
  c.queueTabVisible = state == RunState::Idle;
  // The queue tab's start button and its actions follow btnElaboraEnabled, so they are off while
  // running, after a run and in every unattended window.
  c.btnCodaTrasmettiEnabled = c.btnElaboraEnabled;
  c.queueActionsEnabled = c.btnElaboraEnabled;
  c.activeTab = state == RunState::Idle ? ControlState::Tab::Parametri : ControlState::Tab::Elaborazione;
  return c;
}

}  // namespace tessar
