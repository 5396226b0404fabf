#pragma once
#include <map>
#include <optional>
#include <string>

namespace tessar::testing {

// A JSON text that must be exactly one object (blanks around it allowed),
// read into its leaves: every key path ("queue.files" for a key inside an
// object) with its value as written ("\"OK\"", "3", "null", "true"); an
// object value counts as a leaf too, as "{}". nullopt for any other text
// (two objects, an array, bad syntax), with the reason in error.
std::optional<std::map<std::string, std::string>> ReadJsonObject(const std::string& text,
                                                                 std::string* error = nullptr);

// The string a leaf holds ("\"a\\\"b\"" gives a"b); nullopt when not a string.
std::optional<std::string> JsonString(const std::string& leaf);

}  // namespace tessar::testing
