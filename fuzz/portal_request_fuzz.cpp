// The request of a transmission built from hostile settings and a hostile
// queue file: the first nine NUL-ended pieces of the input are the
// parameters, the rest is the file. Every request must parse as XML and
// carry the parameters and the payload unchanged.
#include <cstddef>
#include <cstdint>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/i18n/messages.h"
#include "core/portal/portal_client.h"
#include "core/portal/soap_client.h"
#include "core/util/text.h"
#include "fuzz_support.h"

using namespace tessar;
using namespace tessar::portal;

namespace {

constexpr std::size_t kParameters = 9;

bool IsXmlControl(unsigned char c) {
  return c < 32 && c != '\t' && c != '\n' && c != '\r';
}

void CheckRemovals(const std::vector<RemovedCharacter>& removed) {
  for (std::size_t i = 0; i < removed.size(); ++i) {
    FUZZ_CHECK(removed[i].code >= 0 && removed[i].code < 32 && removed[i].position >= 1);
    FUZZ_CHECK(i == 0 || removed[i - 1].position <= removed[i].position);
  }
}

// The character data of an element, CDATA sections joined.
std::string TextOf(const pugi::xml_node& element) {
  std::string out;
  for (pugi::xml_node n = element.first_child(); n; n = n.next_sibling()) {
    FUZZ_CHECK(n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata);
    out += n.value();
  }
  return out;
}

// Line ends kept as sent, blanks-only values kept.
constexpr unsigned kParse = (pugi::parse_default | pugi::parse_ws_pcdata) & ~pugi::parse_eol;

pugi::xml_node Operation(const pugi::xml_document& doc) {
  const pugi::xml_node operation =
      doc.child("SOAP-ENV:Envelope").child("SOAP-ENV:Body").child("usws_fwbterminals_Run");
  FUZZ_CHECK(operation);
  return operation;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> parts =
      fuzz::SplitFields(fuzz::AsText(data, size), '\0', kParameters + 1);
  const std::string_view fileBytes = parts[kParameters];

  std::vector<RemovedCharacter> removed;
  const std::string payload = PreparePayload(fileBytes, removed);
  CheckRemovals(removed);
  FUZZ_CHECK(payload.size() + removed.size() <= fileBytes.size() * 2 + 2);
  for (std::size_t i = 0; i < payload.size(); ++i) {
    const auto c = static_cast<unsigned char>(payload[i]);
    FUZZ_CHECK(c >= 32 || c == '\r' || c == '\n');
    // Every line ends in CR LF.
    if (c == '\r') FUZZ_CHECK(i + 1 < payload.size() && payload[i + 1] == '\n');
    if (c == '\n') FUZZ_CHECK(i > 0 && payload[i - 1] == '\r');
  }
  FUZZ_CHECK(payload.empty() || payload.ends_with("\r\n"));

  // The parameters as the client cleans them; the file is the placeholder
  // the request hook replaces.
  std::string clean[kParameters];
  for (std::size_t i = 0; i < kParameters; ++i) {
    removed.clear();
    clean[i] = RemoveXmlControlCharacters(parts[i], removed);
    CheckRemovals(removed);
    FUZZ_CHECK(clean[i].size() + removed.size() == parts[i].size());
    for (char c : clean[i]) FUZZ_CHECK(!IsXmlControl(static_cast<unsigned char>(c)));
  }
  const RunParameters parameters{clean[0], clean[1], clean[2], clean[3], clean[4],
                                 clean[5], clean[6], clean[7], clean[8], std::string(PayloadPlaceholder)};
  const std::string request = BuildRunRequest(parameters);

  DefaultMessages messages;
  const std::string sent = RequestWithPayload(request, payload, messages);
  pugi::xml_document doc;
  FUZZ_CHECK(doc.load_buffer(sent.data(), sent.size(), kParse, pugi::encoding_utf8));
  const pugi::xml_node operation = Operation(doc);
  const char* const names[kParameters] = {"m_UserName",     "m_Password",  "m_Company",
                                          "codiceAmbiente", "applicativo", "codiceTracciato",
                                          "codiceImpianto", "postazione",  "nomeFile"};
  pugi::xml_node element = operation.first_child();
  for (std::size_t i = 0; i < kParameters; ++i, element = element.next_sibling()) {
    FUZZ_CHECK(std::string_view(element.name()) == names[i]);
    // The whole request is sent with CR LF line ends, values included.
    FUZZ_CHECK(TextOf(element) == text::NormalizeCrLf(clean[i]));
  }
  FUZZ_CHECK(std::string_view(element.name()) == "file");
  FUZZ_CHECK(TextOf(element) == payload);
  FUZZ_CHECK(!element.next_sibling());

  // The copy kept on disk hides the password and nothing else.
  const std::size_t maskLength = text::Utf8Length(parts[1]);
  const std::string masked = MaskPassword(sent, maskLength);
  pugi::xml_document maskedDoc;
  FUZZ_CHECK(maskedDoc.load_buffer(masked.data(), masked.size(), kParse, pugi::encoding_utf8));
  const pugi::xml_node maskedOperation = Operation(maskedDoc);
  const std::string password = TextOf(maskedOperation.child("m_Password"));
  FUZZ_CHECK(clean[1].empty() ? password.empty() : password == std::string(maskLength, '*'));
  FUZZ_CHECK(TextOf(maskedOperation.child("file")) == payload);
  FUZZ_CHECK(TextOf(maskedOperation.child("nomeFile")) == text::NormalizeCrLf(clean[8]));

  // A payload on its own survives its CDATA block.
  const std::string block = "<p>" + CdataBlock(payload) + "</p>";
  pugi::xml_document blockDoc;
  FUZZ_CHECK(blockDoc.load_buffer(block.data(), block.size(), kParse, pugi::encoding_utf8));
  FUZZ_CHECK(TextOf(blockDoc.child("p")) == payload);
  return 0;
}
