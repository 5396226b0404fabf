#pragma once
#include <string>

namespace tessar {

// Sends one queue file to the portal. True when the portal accepted it;
// transport and SOAP failures raise Errore.
class QueueSender {
 public:
  virtual ~QueueSender() = default;
  virtual bool SendQueueFile(const std::string& fullPath, const std::string& sendName) = 0;
};

}  // namespace tessar
