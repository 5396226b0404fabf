/*
 * Checks the compiled message tables against the translators' template and against each other.
 * MessageTables yields one table per unit of MessageRecord entries, each with a unit, an id and a
 * default text; the template key is unit.id with the default stored in its encoded form.
 */
#include "core/i18n/message_tables.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/i18n/message_catalogue.h"
#include "core/settings/ini_file.h"

namespace tessar {
namespace {

// The translators' template must hold every message the code can show, with
// its current text: a message added or reworded without regenerating
// lng/Italiano.ini in capture mode fails here.
TEST(MessageTables, ItalianTemplateHoldsEveryMessage) {
  const IniFile italiano(std::string(TESSAR_SOURCE_DIR) + "/lng/Italiano.ini");
  ASSERT_TRUE(italiano.SectionExists("messages"));
  for (const MessageTable table : MessageTables()) {
    for (const MessageRecord& record : table) {
      const std::string key = std::string(record.unit) + "." + std::string(record.id);
      EXPECT_TRUE(italiano.ValueExists("messages", key)) << key << " is missing from lng/Italiano.ini";
      // The template holds the text as CodificaTestoIni writes it, so blanks and line breaks are
      // compared in their escaped form.
      EXPECT_EQ(italiano.ReadString("messages", key, ""), MessageCatalogue::CodificaTestoIni(record.def))
          << key << " differs in lng/Italiano.ini";
    }
  }
}

// Each table is non-empty and uses a single unit, no unit appears in two tables, ids within a
// table are distinct, and no default text is empty.
TEST(MessageTables, EachTableIsOneUnitWithDistinctIds) {
  std::set<std::string> units;
  for (const MessageTable table : MessageTables()) {
    ASSERT_FALSE(table.empty());
    EXPECT_TRUE(units.insert(std::string(table.front().unit)).second) << table.front().unit << " twice";
    std::set<std::string> ids;
    for (const MessageRecord& record : table) {
      EXPECT_EQ(record.unit, table.front().unit) << record.id;
      EXPECT_TRUE(ids.insert(std::string(record.id)).second) << record.unit << "." << record.id << " twice";
      EXPECT_FALSE(record.def.empty()) << record.unit << "." << record.id;
    }
  }
  // The named units must each have a table, so a table dropped from MessageTables fails here.
  for (const char* unit : {"dm_util", "dm_main", "TESSARfmMain", "ws_usws_fwbterminals", "console"})
    EXPECT_TRUE(units.count(unit)) << unit;
}

}  // namespace
}  // namespace tessar
