#pragma once

// Set by a front when the program is asked to end (SIGTERM, SIGINT, window
// close); long work checks it between steps and stops quietly.
namespace tessar {
bool TerminazioneRichiesta();
void RichiediTerminazione();
void AnnullaRichiestaTerminazione();
}  // namespace tessar
