#pragma once
#include <string>

#include "core/util/error.h"

namespace tessar {

class StopToken;

// Raised by a send whose file the portal accepted, when something that
// followed the answer failed (its copy could not be kept): the file counts
// as delivered and goes to the backup folder, or the next run would send it
// again; the failure is reported once it is there.
class AcceptedWithError : public Error {
 public:
  using Error::Error;
};

// Sends one queue file to the portal. True when the portal accepted it;
// transport and SOAP failures raise Error, and an accepted file whose send
// then failed raises AcceptedWithError.
class QueueSender {
 public:
  virtual ~QueueSender() = default;
  virtual bool SendQueueFile(const std::string& fullPath, const std::string& sendName) = 0;
  // A sender whose calls can be abandoned watches stop during each call and
  // raises RunStopped when it is set; stop outlives the sender's calls.
  virtual void SetStopToken(const StopToken* stop) { (void)stop; }
};

}  // namespace tessar
