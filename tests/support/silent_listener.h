#pragma once

namespace tessar::testing {

// A TCP socket on a free loopback port that the kernel accepts connections
// for and that never answers: a server that hangs after the handshake.
// Closed when the object goes, or earlier with Close().
class SilentListener {
 public:
  // Throws std::runtime_error when the socket cannot be set up.
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  int port() const { return port_; }
  void Close();

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace tessar::testing
