#pragma once
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/dm_util.h"

namespace tessar {

// Where the operator's switches answer: the report, and the reason when
// they cannot start.
struct OperationStreams {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};

// The configuration file a run takes: "/ini", else the one remembered for
// the user, else the default in the common data folder. dm.NomeProdotto
// must name the product.
std::string ConfigurationFileOfARun(Tdm_util_& dm);

// The configuration file opened read-only and checked as the start-up checks
// it, without creating, stamping or remembering anything: ini is null and
// reason tells why when it is missing, unreadable, another program's or of
// a newer version.
struct ReadOnlyConfiguration {
  std::unique_ptr<TMemIniFileDERVO> ini;
  std::string reason;
  std::string version;  // "versione" of section "programma"
};
ReadOnlyConfiguration OpenConfigurationReadOnly(const std::string& name, const std::string& product,
                                                const std::string& fileVersion, Messages& messages);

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
std::optional<int> RunOperationSwitch(Tdm_util_::Options options, const OperationStreams& streams = {});

}  // namespace tessar
