/*
 * Builds the default save folder from common application data, company and program, plus the
 * environment unless it is "{default}".
 */
#include "core/queue/app_identity.h"

#include "core/util/paths.h"

namespace tessar {

std::string DefaultDataFolder(const std::string& commonAppData, const AppIdentity& id) {
  std::string folder = WithSeparator(commonAppData) + id.company + "/" + id.program + "/";
  if (id.environment != "{default}") folder += TestoPerNomeFile(id.environment, true) + "/";
  return folder;
}

}  // namespace tessar
