#pragma once
#include <string>

namespace tessar {

class StopToken;

// Sends one queue file to the portal. True when the portal accepted it;
// transport and SOAP failures raise Error.
class QueueSender {
 public:
  virtual ~QueueSender() = default;
  virtual bool SendQueueFile(const std::string& fullPath, const std::string& sendName) = 0;
  // A sender whose calls can be abandoned watches stop during each call and
  // raises RunStopped when it is set; stop outlives the sender's calls.
  virtual void SetStopToken(const StopToken* stop) { (void)stop; }
};

}  // namespace tessar
