#include "core/forms/conversion_tab_model.h"

#include "core/settings/ini_store.h"

namespace tessar {

void ConversionTabModel::Carica(const TMemIniFileDERVO& ini) {
  const std::string c = "conversion";
  auto number = [&](const char* key) { return std::to_string(ini.ReadInteger(c, key, 0)); };
  fields.cbConv = ini.ReadBool(c, "enabled", false);
  fields.edConvBadgePos = number("badge-pos");
  fields.edConvBadgeLun = number("badge-len");
  fields.edConvAnnoPos = number("date-year-pos");
  fields.edConvMesePos = number("date-month-pos");
  fields.edConvGiorPos = number("date-day-pos");
  fields.edConvOrePos = number("time-hour-pos");
  fields.edConvMinPos = number("time-min-pos");
  fields.edConvSensoPos = number("direction-pos");
  fields.edConvSensoE = ini.ReadString(c, "direction-entry", "E");
  fields.edConvSensoU = ini.ReadString(c, "direction-exit", "U");
  fields.edConvMensaPos = number("canteen-pos");
  fields.edConvMensaSeq = ini.ReadString(c, "canteen-sequence", "M");
  fields.edConvCausPos = number("reason-pos");
  fields.edConvCausLun = number("reason-len");
  fields.edConvTermPos = number("terminal-pos");
  fields.edConvTermLun = number("terminal-len");
}

}  // namespace tessar
