/*
 * Keeps text properties for the in-memory component. SetText only changes an existing writable
 * property, while Testo adds a property or replaces one.
 */
#include "core/i18n/component.h"

#include <stdexcept>

namespace tessar {

void MemoryComponent::SetText(std::string_view property, const std::string& value) {
  for (auto& p : properties_) {
    if (p.name != property) continue;
    if (p.readOnly) throw std::runtime_error(std::string(property) + " is read-only");
    p.value = value;
    return;
  }
  throw std::runtime_error(name_ + " has no property " + std::string(property));
}

MemoryComponent& MemoryComponent::Testo(std::string property, std::string value, bool readOnly) {
  // A repeated name updates the existing entry, so each name appears only once.
  for (auto& p : properties_) {
    if (p.name == property) {
      p.value = std::move(value);
      p.readOnly = readOnly;
      return *this;
    }
  }
  properties_.push_back(Property{std::move(property), std::move(value), readOnly});
  return *this;
}

}  // namespace tessar
