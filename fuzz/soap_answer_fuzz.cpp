// The portal's answer on hostile bytes: the first line of the input is the
// HTTP status, the second the content type, the rest the body. A bad answer
// must end in Error, never in anything else.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/i18n/messages.h"
#include "core/portal/http_transport.h"
#include "core/portal/soap_client.h"
#include "core/util/error.h"
#include "fuzz_support.h"

using namespace tessar;
using namespace tessar::portal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> parts = fuzz::SplitFields(fuzz::AsText(data, size), '\n', 3);
  HttpResult answer;
  answer.answered = true;
  answer.status = 200;
  std::from_chars(parts[0].data(), parts[0].data() + parts[0].size(), answer.status);
  answer.contentType = parts[1];
  answer.body = parts[2];

  DefaultMessages messages;
  try {
    (void)ReadRunAnswer(answer, "portal.example:443", messages);
    FUZZ_CHECK(answer.status < 300 || answer.status == 500);
  } catch (const Error& e) {
    FUZZ_CHECK(*e.what() != '\0');
  }
  return 0;
}
