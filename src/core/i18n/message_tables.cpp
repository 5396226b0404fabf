#include "core/i18n/message_tables.h"

#include "core/i18n/messaggi_console.h"
#include "core/i18n/messaggi_dm_main.h"
#include "core/i18n/messaggi_dm_util.h"
#include "core/i18n/messaggi_main.h"
#include "core/i18n/messaggi_operazioni.h"
#include "core/i18n/messaggi_portal.h"

namespace tessar {

std::span<const MessageTable> MessageTables() {
  static const MessageTable tables[] = {dm_util::kTabella, dm_main::kTabella, fm_main::kTabella,
                                        ws_usws_fwbterminals::kTabella, console::kTabella,
                                        operazioni::kTabella};
  return tables;
}

void LookUpTable(Messaggi& messaggi, MessageTable table) {
  for (const MessageRecord& record : table) messaggi.Messaggio(record.unit, record.id, record.def);
}

}  // namespace tessar
