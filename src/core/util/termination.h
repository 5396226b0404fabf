#pragma once

// Set by a front when the program is asked to end (SIGTERM, SIGINT, window
// close); long work checks it between steps and stops quietly.
namespace tessar {
bool TerminationRequested();
void RequestTermination();
void ClearTerminationRequest();
}  // namespace tessar
