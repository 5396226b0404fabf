#pragma once
#include <memory>
#include <string>

#include "support/process.h"

namespace tessar::testing {

// A real tinyproxy on a free loopback port, admitting 127.0.0.1 only, with
// BasicAuth when a user name is given; stopped when the object goes.
class Tinyproxy {
 public:
  explicit Tinyproxy(const std::string& user = {}, const std::string& password = {});
  ~Tinyproxy();
  Tinyproxy(const Tinyproxy&) = delete;
  Tinyproxy& operator=(const Tinyproxy&) = delete;

  int port() const { return port_; }
  // "127.0.0.1:PORT", the form of the run's proxy text.
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string Log() const;

  static bool Available();

 private:
  std::string folder_;
  std::unique_ptr<ChildProcess> process_;
  int port_ = 0;
};

// A self-signed certificate for 127.0.0.1 and localhost, made with the
// openssl command in folder ("cert.pem", "key.pem").
struct SelfSignedCert {
  std::string certPath;
  std::string keyPath;
};
SelfSignedCert MakeSelfSignedCert(const std::string& folder);

}  // namespace tessar::testing
