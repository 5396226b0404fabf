#include "core/queue/run_settings.h"

#include "core/settings/ini_file.h"
#include "core/util/paths.h"
#include "core/util/text.h"

namespace tessar {

int32_t CallTimeoutSeconds(const IniFile& config) {
  const int32_t seconds = config.ReadInteger("system", "call-timeout-seconds", DefaultCallTimeoutSeconds);
  return seconds > 0 ? seconds : DefaultCallTimeoutSeconds;
}

std::string CaFile(const IniFile& config) {
  const std::string typed = text::Trim(config.ReadString("system", "ca-file", ""));
  return typed.empty() ? typed : ExpandPath(typed);
}

namespace {

// The password as the request carries it: XML cannot hold most control
// characters, so the portal gets (and may quote) it without them.
std::string AsSent(const std::string& password) {
  std::string out;
  for (const char c : password)
    if (static_cast<unsigned char>(c) >= 32 || c == '\t' || c == '\n' || c == '\r') out += c;
  return out;
}

}  // namespace

SecretMask RunSecrets(const RunSettings& s) {
  SecretMask secrets;
  secrets.Add(s.password);
  secrets.Add(AsSent(s.password));
  secrets.Add(s.proxyPassword);
  secrets.AddUrlPassword(s.url);
  secrets.AddUrlPassword(s.proxyAddress);
  return secrets;
}

std::string SaveSubfolder(std::string_view saveFolder, std::string_view name) {
  return WithSeparator(saveFolder) + std::string(name) + "/";
}

}  // namespace tessar
