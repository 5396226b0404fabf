#pragma once
#include <cstdio>

#include "core/app/services.h"

namespace tessar {

// Where "--set-password" reads and answers: the password from in (asked
// twice without echo when in is a terminal, the questions on errFd), the
// confirmation on out, the reasons on err.
struct PasswordStreams {
  int in = 0;
  int errFd = 2;
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};

// "--set-password [--ini=FILE]": the portal password read from standard
// input (one line), enciphered into "passwd" of the configuration file a run
// takes; a clear "password" line goes with it, and nothing else in the file
// changes. The file must exist and be this program's, of this version or an
// older one. The single-instance lock is held while the file is read and
// written, so that a run never saves its own copy over the new password.
// Returns the exit code: 0 stored, 4 nothing changed (the reason on err).
int RunSetPassword(Services::Options options, const PasswordStreams& streams = {});

}  // namespace tessar
