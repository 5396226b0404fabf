#pragma once
#include <string>
#include <unordered_map>

#include "core/util/message_record.h"

namespace tessar {

// The text of a record in the language in use, for the code that is handed
// no catalogue: the folders before i18n (util, settings), and what runs
// before the start-up has its catalogue (the password key file, the
// program's entry). The message catalogue installs the texts of every table
// when it opens its language file; until then, and where none runs, a record
// gives its Italian text.
std::string RecordText(const MessageRecord& record);

// The catalogue's side. Texts keyed by unit + "." + id; owner is the
// catalogue that installed them. The texts of the catalogue installed last
// and still present are the ones in use: removing them brings back those of
// an older catalogue (the program's entry keeps one of its own for the whole
// process) or, without one, the Italian texts.
using InstalledTexts = std::unordered_map<std::string, std::string>;
void InstallRecordTexts(const void* owner, InstalledTexts texts);
void RemoveRecordTexts(const void* owner);

}  // namespace tessar
