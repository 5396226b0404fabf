/*
 * Builds a certificate authority of its own with the openssl command and issues server
 * certificates from it, all inside one folder. The constructor lays down the files openssl's ca
 * command keeps (an empty index, a serial, the issued folder) and a configuration written here,
 * then makes the authority's key and self-signed certificate. Issue needs that state, so it can
 * only follow a finished constructor. Issue writes an extension file, makes a key and a signing
 * request, then has the ca command sign the request. Any failing openssl run throws.
 */
#include "support/private_authority.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "support/portal_sim.h"
#include "support/process.h"

namespace tessar::testing {

namespace {

// A full path, because posix_spawn takes the program path as given and does not search PATH.
constexpr const char* Openssl = "/usr/bin/openssl";

// The stream is checked only after the write, so a file that could not be opened and a write that
// failed both throw the same error.
void Write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Output and errors of each run go to openssl.log in folder, emptied at every start, so the log
// holds only the last command. A non-zero exit, a failed start or a run past 30 seconds
// (RunProcess gives -1) all throw, naming what.
void RunOpenssl(const std::vector<std::string>& arguments, const std::string& folder,
                const std::string& what) {
  std::vector<std::string> argv{Openssl};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  if (RunProcess(argv, 30000, folder + "/openssl.log") != 0)
    throw std::runtime_error("openssl could not make " + what);
}

}  // namespace

PrivateAuthority::PrivateAuthority(const std::string& folder, const std::string& commonName)
    : folder_(folder + "/authority"), certPath_(folder_ + "/ca.pem") {
  // Makes the authority folder together with issued, the ca command's new_certs_dir.
  std::filesystem::create_directories(folder_ + "/issued");
  Write(folder_ + "/index.txt", "");
  // The ca command reads the next serial as hexadecimal from this file, so the first certificate
  // issued gets serial 1000 hex.
  Write(folder_ + "/serial", "1000\n");
  // A configuration of its own: the machine's openssl.cnf plays no part.
  Write(folder_ + "/ca.cnf",
        "[req]\ndistinguished_name = dn\nprompt = no\n"
        "[dn]\nCN = " +
            commonName +
            "\n"
            "[authority]\nbasicConstraints = critical, CA:TRUE\nkeyUsage = critical, keyCertSign, cRLSign\n"
            "subjectKeyIdentifier = hash\n"
            "[ca]\ndefault_ca = own\n"
            "[own]\ndir = " +
            folder_ +
            "\ndatabase = $dir/index.txt\nnew_certs_dir = $dir/issued\n"
            "certificate = $dir/ca.pem\nprivate_key = $dir/ca.key\nserial = $dir/serial\n"
            "default_md = sha256\npolicy = any_name\nunique_subject = no\nemail_in_dn = no\n"
            "[any_name]\ncommonName = supplied\n");
  // A self-signed P-256 certificate valid for 30 days, with the [authority] extensions that make
  // it a CA. -nodes leaves ca.key unencrypted, so signing later needs no passphrase.
  RunOpenssl({"req", "-config", folder_ + "/ca.cnf", "-x509", "-newkey", "ec", "-pkeyopt",
              "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", folder_ + "/ca.key", "-out", certPath_,
              "-days", "30", "-extensions", "authority"},
             folder_, "an authority");
}

// Files are named after name in the authority folder, so issuing one name twice overwrites its
// key, request and certificate. unique_subject = no lets the database take the repeated subject.
PrivateAuthority::Issued PrivateAuthority::Issue(const std::string& name, const std::string& subjectAltName,
                                                 const std::string& start, const std::string& end) {
  const std::string base = folder_ + "/" + name;
  Issued issued{base + ".pem", base + ".key"};
  Write(base + ".ext",
        "basicConstraints = critical, CA:FALSE\nkeyUsage = critical, digitalSignature\n"
        "extendedKeyUsage = serverAuth\nsubjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid\n"
        "subjectAltName = " +
            subjectAltName + "\n");
  // The subject comes from -subj, so the [dn] section's CN plays no part here. The new key goes
  // straight to keyPath.
  RunOpenssl({"req", "-config", folder_ + "/ca.cnf", "-new", "-newkey", "ec", "-pkeyopt",
              "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", issued.keyPath, "-out", base + ".csr",
              "-subj", "/CN=" + name},
             folder_, "a request for " + name);
  std::vector<std::string> sign{
      "ca",          "-config", folder_ + "/ca.cnf", "-batch",   "-notext",    "-in",
      base + ".csr", "-out",    issued.certPath,     "-extfile", base + ".ext"};
  // An empty start gives "-days 30" from the moment of signing. Otherwise start and end are passed
  // as given, so a certificate can be issued that is not yet valid or has already expired.
  if (start.empty()) {
    sign.insert(sign.end(), {"-days", "30"});
  } else {
    sign.insert(sign.end(), {"-startdate", start, "-enddate", end});
  }
  RunOpenssl(sign, folder_, "the certificate of " + name);
  return issued;
}

}  // namespace tessar::testing
