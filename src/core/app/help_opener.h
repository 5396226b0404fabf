#pragma once
#include <chrono>
#include <string>
#include <vector>

namespace tessar {

// Help number of the guide's table of contents, opened by "/?" and "/help".
inline constexpr int kHelpContents = 9999;

// The user guide's address at a help number: "file:///…/lng/Italiano.html#help-1".
std::string HelpAddress(const std::string& guide, int helpNumber);

// Opens the user guide at an address; the windows ask it on F1, and tests put
// one that records the address in its place.
class HelpOpener {
 public:
  virtual ~HelpOpener() = default;
  // False when the guide is missing or no program could be started for it.
  virtual bool Open(const std::string& address) = 0;
  // An opener that Open left running may still find nothing to show the
  // guide with: the number of those that ended so since the last call, each
  // told once. Never waits.
  virtual int LateFailures() { return 0; }
  // Whether an opener left running may still report a failure.
  virtual bool Watching() const { return false; }
};

// The desktop's opener (xdg-open). Openers that take a local file by its path
// drop the "#help-N" of the address, so the guide is reached through a small
// page of the user's own that forwards to the full address: one page for the
// opener's whole life, written again at each call and removed when the
// opener goes (unless told to leave it for a program started last). Without
// a display (DISPLAY, WAYLAND_DISPLAY) nothing is tried.
//
// xdg-open may take seconds to find that no program can show a page, and
// runs some browsers in the foreground: Open waits for its answer a moment,
// then leaves it running and watches it (LateFailures).
class DesktopHelpOpener final : public HelpOpener {
 public:
  struct Options {
    // The first one that can be run is used.
    std::vector<std::string> openers = {"/usr/bin/xdg-open", "/usr/local/bin/xdg-open"};
    // How long Open waits for the opener to end before it leaves it running.
    std::chrono::milliseconds answerWait{2000};
    // The program's last act is to open the guide: the page stays for the
    // browser, which may read it after the program has ended.
    bool leavePage = false;
  };

  DesktopHelpOpener();
  explicit DesktopHelpOpener(Options options);
  ~DesktopHelpOpener() override;
  DesktopHelpOpener(const DesktopHelpOpener&) = delete;
  DesktopHelpOpener& operator=(const DesktopHelpOpener&) = delete;

  bool Open(const std::string& address) override;
  int LateFailures() override;
  bool Watching() const override { return !running_.empty(); }

 private:
  // The forwarding page, written with the address; empty when it cannot be.
  std::string ForwardingPage(const std::string& address);

  Options options_;
  int pageFd_ = -1;
  std::string page_;
  std::vector<int> running_;  // process ids of the openers left running
};

// The local file an address names ("file:///a%20b/c.html#x" gives "/a b/c.html");
// empty when it is not a local file's address.
std::string LocalFileOf(const std::string& address);

}  // namespace tessar
