#include "core/util/record_text.h"

#include <mutex>
#include <utility>
#include <vector>

namespace tessar {

namespace {

struct Installed {
  const void* owner;
  InstalledTexts texts;
};

// Errors are raised on any thread (the run has a worker); catalogues come and
// go on the main thread only, at start and end.
std::mutex& Mutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<Installed>& Stack() {
  static std::vector<Installed> stack;
  return stack;
}

}  // namespace

std::string RecordText(const MessageRecord& record) {
  std::string key;
  key.reserve(record.unit.size() + 1 + record.id.size());
  key.append(record.unit).append(".").append(record.id);
  const std::lock_guard lock(Mutex());
  if (!Stack().empty()) {
    const InstalledTexts& texts = Stack().back().texts;
    if (const auto it = texts.find(key); it != texts.end() && !it->second.empty()) return it->second;
  }
  return std::string(record.def);
}

void InstallRecordTexts(const void* owner, InstalledTexts texts) {
  const std::lock_guard lock(Mutex());
  auto& stack = Stack();
  std::erase_if(stack, [owner](const Installed& i) { return i.owner == owner; });
  stack.push_back(Installed{owner, std::move(texts)});
}

void RemoveRecordTexts(const void* owner) {
  const std::lock_guard lock(Mutex());
  std::erase_if(Stack(), [owner](const Installed& i) { return i.owner == owner; });
}

}  // namespace tessar
