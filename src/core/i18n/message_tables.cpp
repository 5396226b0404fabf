/*
 * Collects each catalogue unit's default table in one static array, hands it out as a span, and
 * walks a single table so that each of its records is asked for once through Messages. A unit's
 * table must appear in this list to be looked up by whoever iterates MessageTables.
 */
#include "core/i18n/message_tables.h"

#include "core/i18n/message_table_avvio.h"
#include "core/i18n/message_table_cifrario.h"
#include "core/i18n/message_table_coda.h"
#include "core/i18n/message_table_console.h"
#include "core/i18n/message_table_dm_main.h"
#include "core/i18n/message_table_dm_util.h"
#include "core/i18n/message_table_f_login_ini.h"
#include "core/i18n/message_table_f_padre.h"
#include "core/i18n/message_table_gui.h"
#include "core/i18n/message_table_gui_tools.h"
#include "core/i18n/message_table_help.h"
#include "core/i18n/message_table_main.h"
#include "core/i18n/message_table_operazioni.h"
#include "core/i18n/message_table_portal.h"
#include "core/i18n/message_table_riga_comando.h"
#include "core/settings/message_table_registro.h"
#include "core/util/message_table_file.h"

namespace tessar {

std::span<const MessageTable> MessageTables() {
  // A function-local static is built on the first call, and C++ guarantees a single initialisation
  // even under concurrent calls. It lives until the program ends, so the span returned below stays
  // valid. It lists seventeen tables, and their order decides only the order in which they are
  // walked.
  static const MessageTable tables[] = {dm_util::kTable,
                                        dm_main::kTable,
                                        fm_main::kTable,
                                        ws_usws_fwbterminals::kTable,
                                        console::kTable,
                                        operazioni::kTable,
                                        f_padre::kTable,
                                        gui_messages::kTable,
                                        gui_tools_messages::kTable,
                                        f_login_ini::kTable,
                                        help_messages::kTable,
                                        riga_comando::kTable,
                                        azioni_coda::kTable,
                                        file_messages::kTable,
                                        registro_messages::kTable,
                                        cifrario::kTable,
                                        avvio::kTable};
  return tables;
}

void LookUpTable(Messages& messages, MessageTable table) {
  // Calls Messaggio for every record in table order and drops each returned text. An empty table
  // makes no calls.
  for (const MessageRecord& record : table) messages.Messaggio(record.unit, record.id, record.def);
}

}  // namespace tessar
