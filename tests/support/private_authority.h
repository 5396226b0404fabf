#pragma once
#include <string>

namespace tessar::testing {

// A certificate authority of its own, made with the openssl command in a
// folder: the kind a site runs for its internal servers, trusted by no one
// until told to.
class PrivateAuthority {
 public:
  // Makes the authority's key and certificate ("ca.pem") in folder.
  explicit PrivateAuthority(const std::string& folder, const std::string& commonName = "TESSAR Test CA");

  // The authority's certificate (PEM), the file a site trusts.
  const std::string& CertPath() const { return certPath_; }

  struct Issued {
    std::string certPath;
    std::string keyPath;
  };
  // A server certificate signed by the authority. subjectAltName in
  // openssl's form ("IP:127.0.0.1, DNS:localhost"); start and end in the
  // form "YYYYMMDDHHMMSSZ", empty for from now for 30 days.
  Issued Issue(const std::string& name, const std::string& subjectAltName, const std::string& start = {},
               const std::string& end = {});

 private:
  std::string folder_;
  std::string certPath_;
};

}  // namespace tessar::testing
