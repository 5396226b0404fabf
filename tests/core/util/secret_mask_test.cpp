#include "core/util/secret_mask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessar::testing {
namespace {

TEST(SecretMaskTest, AddressPasswordsAreReplacedAndTheUserNameKept) {
  const struct {
    const char* text;
    const char* masked;
  } cases[] = {
      {"https://mario:segreto@portale/WOLDERAN/", "https://mario:***@portale/WOLDERAN/"},
      {"POST http://u:pw@127.0.0.1:8080/servlet/x", "POST http://u:***@127.0.0.1:8080/servlet/x"},
      // A password typed with an "@" of its own.
      {"http://u:p@ss@host:80/", "http://u:***@host:80/"},
      {"http://u:p%40ss@host?wsdl", "http://u:***@host?wsdl"},
      {"\"ftp://a:b@c\" e https://d:e@f", "\"ftp://a:***@c\" e https://d:***@f"},
      {"https://u:pw@host", "https://u:***@host"},
      // Nothing to hide: no password, the "@" in the path, no address.
      {"https://mario@portale/", "https://mario@portale/"},
      {"https://u:@portale/", "https://u:@portale/"},
      {"https://portale/servlet/a:b@c", "https://portale/servlet/a:b@c"},
      {"mario:segreto@portale", "mario:segreto@portale"},
      {"://", "://"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskUrlPasswords(c.text), c.masked) << c.text;
}

TEST(SecretMaskTest, PasswordOfAnAddressWithOrWithoutScheme) {
  const struct {
    const char* address;
    const char* password;
  } cases[] = {
      {"https://mario:segreto@portale/", "segreto"},
      {"rete:pw@proxy.local", "pw"},
      {"http://u:p%40ss@host/", "p%40ss"},
      {"http://u:p@ss@host/", "p@ss"},
      {"proxy.local", ""},
      {"https://mario@portale/", ""},
      {"localhost:8080/WOLDERAN", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlPassword(c.address), c.password) << c.address;
}

TEST(SecretMaskTest, EveryOccurrenceOfEverySecretHowEverShort) {
  const struct {
    const char* name;
    std::vector<std::string> secrets;
    std::string text;
    std::string masked;
  } cases[] = {
      {"quoted twice",
       {"segreto"},
       "non valide per mario/segreto (segreto)",
       "non valide per mario/*** (***)"},
      {"empty secret is none", {""}, "testo", "testo"},
      {"one character", {"e"}, "chiave errata", "chiav*** ***rrata"},
      {"side by side", {"segreto"}, "segretosegreto!", "***!"},
      {"one inside another", {"gre", "segreto"}, "x segreto y gre", "x *** y ***"},
      {"overlapping", {"abc", "cde"}, "xabcdex", "x***x"},
      {"the mask itself", {"*"}, "a*b", "a***b"},
      {"and an address", {"pw2"}, "pw2 http://u:pw1@h/", "*** http://u:***@h/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SecretMask mask;
    for (const auto& s : c.secrets) mask.Add(s);
    EXPECT_EQ(mask.Apply(c.text), c.masked);
  }
}

TEST(SecretMaskTest, AddressPasswordIsHiddenAsWrittenAndDecoded) {
  SecretMask mask;
  mask.AddUrlPassword("https://mario:p%40ss%21@portale/");
  mask.AddUrlPassword("proxy.local");
  EXPECT_EQ(mask.Secrets(), (std::vector<std::string>{"p%40ss%21", "p@ss!"}));
  EXPECT_EQ(mask.Apply("rifiutata la password p@ss! (p%40ss%21)"), "rifiutata la password *** (***)");
}

TEST(SecretMaskTest, XmlFormsOfASecret) {
  SecretMask mask;
  mask.Add("a&b<c>\"d'");
  const SecretMask xml = mask.WithXmlForms();
  for (const char* text :
       {"<f>a&amp;b&lt;c&gt;&quot;d&apos;</f>", "<f>a&amp;b&lt;c&gt;\"d'</f>", "<f>a&amp;b&lt;c>\"d'</f>",
        "<f>a&amp;b&lt;c&gt;&quot;d'</f>", "<f>a&b<c>\"d'</f>"})
    EXPECT_EQ(xml.Apply(text), "<f>***</f>") << text;
  // Without the XML forms only the text as written is hidden.
  EXPECT_EQ(mask.Apply("<f>a&amp;b&lt;c&gt;&quot;d&apos;</f>"), "<f>a&amp;b&lt;c&gt;&quot;d&apos;</f>");
}

}  // namespace
}  // namespace tessar::testing
