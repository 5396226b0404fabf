#pragma once
#include <cstddef>
#include <span>
#include <string_view>

namespace tessar {

// One message of the catalogue: its unit, its id and its built-in Italian
// text. Each unit keeps its records in one table; code looks a message up
// through its record, so the default text is written once.
struct MessageRecord {
  std::string_view unit;
  std::string_view id;
  std::string_view def;
};

using MessageTable = std::span<const MessageRecord>;

// The record of id in its unit's table; an id the table lacks does not compile.
template <std::size_t N>
consteval MessageRecord FindRecord(const MessageRecord (&table)[N], std::string_view id) {
  for (const MessageRecord& record : table)
    if (record.id == id) return record;
  throw "message id missing from its unit's table";
}

}  // namespace tessar
