/*
 * Reads two system settings from the configuration: the call timeout, where zero or a negative
 * value falls back to the default, and the CA file path, which is trimmed and, unless empty,
 * expanded.
 */
#include "core/run/run_settings.h"

#include "core/settings/ini_store.h"
#include "core/util/helpers.h"
#include "core/util/text.h"

namespace tessar {

int32_t CallTimeoutSeconds(const TMemIniFileDERVO& config) {
  const int32_t seconds = config.ReadInteger("system", "call-timeout-seconds", DefaultCallTimeoutSeconds);
  return seconds > 0 ? seconds : DefaultCallTimeoutSeconds;
}

std::string CaFile(const TMemIniFileDERVO& config) {
  const std::string typed = text::Trim(config.ReadString("system", "ca-file", ""));
  return typed.empty() ? typed : ExpandPath(typed);
}

}  // namespace tessar
