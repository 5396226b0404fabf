#pragma once
#include <span>

#include "core/i18n/messages.h"
#include "core/util/message_record.h"

namespace tessar {

// Every unit's table of messages: the one list that the start-up looks up
// (so that capture mode writes the translators' template whole) and that a
// test holds lng/Italiano.ini against. A new unit's table goes here, those
// of the folders before i18n (util, settings) too.
std::span<const MessageTable> MessageTables();

// Looks every record of the table up once, discarding the texts: in capture
// mode this records them.
void LookUpTable(Messages& messages, MessageTable table);

}  // namespace tessar
