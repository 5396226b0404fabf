#pragma once
#include <cstdio>
#include <optional>
#include <string>

#include "core/app/services.h"

namespace tessar {

// Where the operator's switches answer: the report, and the reason when
// they cannot start.
struct OperationStreams {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};

// "/test", "/dryrun" (with or without "/batch"), "/status" ("/json"),
// "/queue" ("/json") and "/show=NAME": answered on the console, with or
// without a display, never waiting for an answer, without the
// single-instance lock (they change nothing, so a scheduled run is never
// held up by them). "/hold=NAME", "/release=NAME" and "/resend=NAME" change
// the queue and take the lock first: while another run or a window holds
// it they change nothing (exit code 4). The configuration file is taken as
// a run takes it ("/ini", else the remembered one, else the default) and
// read only. Returns the exit code, or nullopt when no such switch is given.
std::optional<int> RunOperationSwitch(int argc, char** argv);
std::optional<int> RunOperationSwitch(Services::Options options, const OperationStreams& streams = {});

}  // namespace tessar
