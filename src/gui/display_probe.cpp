/*
 * Checks, before Qt starts, that the display named by the environment accepts a connection. Usable
 * reads QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY and picks a check: a plain Unix socket
 * connect for Wayland, or libxcb opened at run time for X. Each check retries for up to two
 * seconds and writes a translated reason when it fails. A successful X check leaves its connection
 * and the library open until Release or destruction.
 */
#include "gui/display_probe.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QLibraryInfo>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "core/i18n/message_table_avvio.h"
#include "core/util/text.h"

namespace tessar::gui {

namespace {

// A display server on a busy machine may be slow to accept a connection:
// one refusal is not yet "no display".
constexpr auto kRetryFor = std::chrono::seconds(2);
constexpr auto kRetryPause = std::chrono::milliseconds(100);

// Calls attempt, pausing 100 ms between tries, and gives up once another pause would pass the
// two-second deadline: roughly twenty tries when each one is quick.
template <typename Attempt>
bool RetryFor(Attempt attempt) {
  const auto deadline = std::chrono::steady_clock::now() + kRetryFor;
  for (;;) {
    if (attempt()) return true;
    if (std::chrono::steady_clock::now() + kRetryPause > deadline) return false;
    std::this_thread::sleep_for(kRetryPause);
  }
}

// An unset variable and an empty one both give an empty string.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// Looks for a Qt platform plugin file whose name starts with "libq" plus the prefix; for "wayland"
// that is "libqwayland".
bool PlatformPluginPresent(std::string_view prefix) {
  const QDir dir(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
  for (const QString& f : dir.entryList(QDir::Files))
    if (f.startsWith(QLatin1String("libq") + QLatin1String(prefix.data(), static_cast<int>(prefix.size()))))
      return true;
  return false;
}

bool WaylandAnswers(const std::string& display, Messages& texts, std::string& reason) {
  std::string path = display;
  // A name that is not absolute is taken as a socket inside XDG_RUNTIME_DIR.
  if (path.empty() || path[0] != '/') path = Env("XDG_RUNTIME_DIR") + "/" + display;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path and its terminating NUL must fit in sun_path; a longer path counts as no answer.
  bool ok = path.size() < sizeof addr.sun_path;
  if (ok) {
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ok = RetryFor([&addr] {
      // Each try opens a fresh socket and closes it whatever happened; only whether connect
      // succeeded is kept.
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const bool connected = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      if (fd >= 0) ::close(fd);
      return connected;
    });
  }
  if (!ok) reason = text::Formatta(Messaggio(texts, avvio::kWaylandDisplaySilent), {display});
  return ok;
}

using Connect = void* (*)(const char*, int*);
using HasError = int (*)(void*);
using Disconnect = void (*)(void*);

}  // namespace

DisplayProbe::~DisplayProbe() {
  Release();
}

void DisplayProbe::Release() {
  // xcb_disconnect is looked up again because only the library handle is kept. The connection is
  // closed before the library that holds the function is unloaded.
  if (connection_) reinterpret_cast<Disconnect>(::dlsym(lib_, "xcb_disconnect"))(connection_);
  connection_ = nullptr;
  if (lib_) ::dlclose(lib_);
  lib_ = nullptr;
}

// libxcb is loaded rather than linked: Qt's own X plugin brings it, and a
// machine without it has no X display to offer anyway.
bool DisplayProbe::XDisplayAnswers(const std::string& display, Messages& texts, std::string& reason) {
  // Anything a previous probe left open is closed first.
  Release();
  lib_ = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!lib_) {
    reason = Messaggio(texts, avvio::kNoXcb);
    return false;
  }
  auto connect = reinterpret_cast<Connect>(::dlsym(lib_, "xcb_connect"));
  auto hasError = reinterpret_cast<HasError>(::dlsym(lib_, "xcb_connection_has_error"));
  auto disconnect = reinterpret_cast<Disconnect>(::dlsym(lib_, "xcb_disconnect"));
  // A missing symbol falls through to the same kXDisplaySilent reason as a display that never
  // answered.
  if (connect && hasError && disconnect) {
    const bool answered = RetryFor([&] {
      connection_ = connect(display.c_str(), nullptr);
      if (connection_ && hasError(connection_) == 0) return true;
      // xcb_connect hands back an object even on failure; it must be freed.
      if (connection_) disconnect(connection_);
      connection_ = nullptr;
      return false;
    });
    if (answered) return true;
  }
  Release();
  reason = text::Formatta(Messaggio(texts, avvio::kXDisplaySilent), {display});
  return false;
}

bool DisplayProbe::Usable(Messages& texts, std::string& reason) {
  const std::string platform = Env("QT_QPA_PLATFORM");
  const std::string x = Env("DISPLAY");
  const std::string wayland = Env("WAYLAND_DISPLAY");
  // An explicit platform choice is respected: only that platform's own display variable is
  // checked.
  if (!platform.empty()) {
    const std::string_view p = platform;
    if (p.starts_with("xcb")) {
      if (!x.empty()) return XDisplayAnswers(x, texts, reason);
      reason = text::Formatta(Messaggio(texts, avvio::kVariableNotSet), {"DISPLAY"});
      return false;
    }
    if (p.starts_with("wayland")) {
      if (!wayland.empty()) return WaylandAnswers(wayland, texts, reason);
      reason = text::Formatta(Messaggio(texts, avvio::kVariableNotSet), {"WAYLAND_DISPLAY"});
      return false;
    }
    // offscreen, vnc, eglfs and the like need no display server of ours to check.
    return true;
  }
  // With no platform chosen, X is tried first. Wayland is tried only when Qt has its plugin, and
  // on success the platform is set to wayland so Qt uses the display that answered.
  if (!x.empty() && XDisplayAnswers(x, texts, reason)) return true;
  if (!wayland.empty() && PlatformPluginPresent("wayland") && WaylandAnswers(wayland, texts, reason)) {
    ::setenv("QT_QPA_PLATFORM", "wayland", 1);
    return true;
  }
  // Only when neither variable is set is the reason the generic one; otherwise it keeps whatever a
  // check above wrote.
  if (x.empty() && wayland.empty()) reason = Messaggio(texts, avvio::kNoDisplay);
  return false;
}

}  // namespace tessar::gui
