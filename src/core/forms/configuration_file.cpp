/*
 * Copies the sections "parameters" and "system" of the configuration store into the main window's
 * model, one key per field, each with its own default when the key is missing. Only the stored
 * password passes through the caller's decripta function. Integer keys are read as numbers and
 * kept in the fields as their decimal text.
 */
#include "core/forms/configuration_file.h"

#include "core/settings/ini_store.h"
#include "core/util/text.h"

namespace tessar {

void CaricaParametriESistema(const TMemIniFileDERVO& ini, MainFormModel& m,
                             const std::function<std::string(const std::string&)>& decripta,
                             const std::string& computerName, const std::string& defaultDataFolder) {
  const std::string p = "parameters";
  // A missing url falls back to the field's builtInText rather than an empty string.
  m.edURL.text = ini.ReadString(p, "url", m.edURL.builtInText);
  m.edUsername.text = ini.ReadString(p, "username", "");
  // When no password is stored, decripta is handed the empty string; what it returns for that is
  // up to the function passed in.
  m.edPassword.text = decripta(ini.ReadString(p, "passwd", ""));
  m.edAmbiente.text = ini.ReadString(p, "IDCPAZI", "000001");
  m.edProcedura.text = ini.ReadString(p, "IDPROCED", "KPX");
  m.edTracciato.text = ini.ReadString(p, "IDTRACK", "0000000000");
  m.edImpianto.text = ini.ReadString(p, "IDSYSTEM", "01");
  // The location defaults to the computerName and the backup path to the defaultDataFolder given
  // by the caller.
  m.edPostazione.text = ini.ReadString(p, "LOCATION", computerName);
  m.edPathSalva.text = ini.ReadString(p, "backup_path", defaultDataFolder);
  m.edNomeFile.text = ini.ReadString(p, "filename", "");

  const std::string s = "system";
  m.cbProxyEnabled = ini.ReadBool(s, "proxy-enabled", false);
  m.edProxyAddress.text = ini.ReadString(s, "proxy-address", "localhost");
  // The port is read as an integer, then turned back into text for the field: the default gives
  // "8080".
  m.edProxyPort.text = std::to_string(ini.ReadInteger(s, "proxy-port", 8080));
  m.edProxyUsername.text = ini.ReadString(s, "proxy-username", "");
  m.edProxyPassword.text = ini.ReadString(s, "proxy-password", "");
  m.cbBypassCertCheck = ini.ReadBool(s, "bypass-cert-check", false);
  m.edMaxSegmentSize.text = std::to_string(ini.ReadInteger(s, "max-segment-size-kilobytes", 1024));
}

}  // namespace tessar
