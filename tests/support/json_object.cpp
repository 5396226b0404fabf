/*
 * Reads one JSON object into a flat map from dotted key paths to each value's text as written.
 * Reader walks the text with a single index: Document checks the whole text, Object reads members,
 * and Value either records a leaf or, for a nested object, records "{}" and recurses with the key
 * and a dot as prefix. Strings are checked but kept raw with their quotes; only keys are decoded,
 * through JsonString, before they join a path. Any failure returns false up the chain, and error
 * holds the first reason with the index where it was found.
 */
#include "support/json_object.h"

#include <cctype>

namespace tessar::testing {

namespace {

// Holds a reference to the text, so the text must outlive the reader; ReadJsonObject keeps both
// within one call.
class Reader {
 public:
  explicit Reader(const std::string& s) : s_(s) {}

  bool Document(std::map<std::string, std::string>& out) {
    Blank();
    if (!Object("", out)) return false;
    Blank();
    // A second object or any other trailing text fails here.
    if (i_ != s_.size()) return Fail("text after the object");
    return true;
  }
  std::string error;

 private:
  bool Fail(const std::string& why) {
    // Only the first reason is kept, so a later Fail while unwinding cannot hide where the reading
    // went wrong.
    if (error.empty()) error = why + " at " + std::to_string(i_);
    return false;
  }
  void Blank() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  bool Take(char c) {
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  bool String(std::string& raw) {
    const std::size_t from = i_;
    if (!Take('"')) return Fail("string expected");
    while (i_ < s_.size()) {
      const char c = s_[i_++];
      // Bytes from 0x80 up pass unchanged, so UTF-8 text is accepted as it stands.
      if (static_cast<unsigned char>(c) < 0x20) return Fail("control character in a string");
      if (c == '\\') {
        if (i_ >= s_.size()) break;
        const char e = s_[i_++];
        if (e == 'u') {
          // Only checks the four hex digits; the value is decoded later, if at all, by JsonString.
          for (int k = 0; k < 4; ++k, ++i_)
            if (i_ >= s_.size() || !std::isxdigit(static_cast<unsigned char>(s_[i_]))) return Fail("bad \\u");
        } else if (std::string("\"\\/bfnrt").find(e) == std::string::npos) {
          return Fail("bad escape");
        }
      } else if (c == '"') {
        // The raw text keeps both quotes and its escapes, e.g. "a\"b" stays as written.
        raw = s_.substr(from, i_ - from);
        return true;
      }
    }
    return Fail("unterminated string");
  }
  bool Value(const std::string& path, std::map<std::string, std::string>& out) {
    Blank();
    if (i_ < s_.size() && s_[i_] == '{') {
      // The object's own path is recorded before its members: {"q":{"f":1}} gives q as {} and q.f
      // as 1.
      out[path] = "{}";
      return Object(path + ".", out);
    }
    if (i_ < s_.size() && s_[i_] == '[') return Fail("arrays are not expected");
    if (i_ < s_.size() && s_[i_] == '"') {
      std::string raw;
      if (!String(raw)) return false;
      out[path] = raw;
      return true;
    }
    for (const char* word : {"null", "true", "false"}) {
      // Compared as a prefix, so "truex" takes true and then fails on the x as a missing ',' or
      // '}'.
      if (s_.compare(i_, std::string(word).size(), word) == 0) {
        i_ += std::string(word).size();
        out[path] = word;
        return true;
      }
    }
    const std::size_t from = i_;
    Take('-');
    // Any run of digits, '.', 'e', 'E', '+' and '-' is taken as the number's text without checking
    // its form.
    while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.' ||
                              s_[i_] == 'e' || s_[i_] == 'E' || s_[i_] == '+' || s_[i_] == '-'))
      ++i_;
    // Nothing taken, as with a bare letter, means no value.
    if (i_ == from) return Fail("value expected");
    out[path] = s_.substr(from, i_ - from);
    return true;
  }
  bool Object(const std::string& prefix, std::map<std::string, std::string>& out) {
    if (!Take('{')) return Fail("object expected");
    Blank();
    if (Take('}')) return true;
    for (;;) {
      Blank();
      std::string key;
      if (!String(key)) return false;
      const std::string name = *JsonString(key);
      // The check is on the full path, so the same key may appear in two different nested objects.
      if (out.count(prefix + name)) return Fail("key twice: " + prefix + name);
      Blank();
      if (!Take(':')) return Fail("':' expected");
      if (!Value(prefix + name, out)) return false;
      Blank();
      if (Take(',')) continue;
      if (Take('}')) return true;
      return Fail("',' or '}' expected");
    }
  }

  const std::string& s_;
  std::size_t i_ = 0;
};

}  // namespace

std::optional<std::map<std::string, std::string>> ReadJsonObject(const std::string& text,
                                                                 std::string* error) {
  Reader r(text);
  std::map<std::string, std::string> out;
  if (!r.Document(out)) {
    if (error) *error = r.error;
    return std::nullopt;
  }
  return out;
}

std::optional<std::string> JsonString(const std::string& leaf) {
  // A leaf such as 3, null or {} has no surrounding quotes and is not a string.
  if (leaf.size() < 2 || leaf.front() != '"' || leaf.back() != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i + 1 < leaf.size(); ++i) {
    if (leaf[i] != '\\') {
      out += leaf[i];
      continue;
    }
    const char e = leaf[++i];
    switch (e) {
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'u':
        out += static_cast<char>(std::stoi(leaf.substr(i + 1, 4), nullptr, 16));
        i += 4;
        break;
      default:
        out += e;
    }
  }
  return out;
}

}  // namespace tessar::testing
