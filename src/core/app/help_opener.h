#pragma once
#include <string>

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
};

// The desktop's opener (xdg-open). Openers that take a local file by its path
// drop the "#help-N" of the address, so the guide is reached through a small
// page of the user's own that forwards to the full address. Without a
// display (DISPLAY, WAYLAND_DISPLAY) nothing is tried; when the opener fails
// the page is removed again.
class DesktopHelpOpener final : public HelpOpener {
 public:
  bool Open(const std::string& address) override;
};

// The local file an address names ("file:///a%20b/c.html#x" gives "/a b/c.html");
// empty when it is not a local file's address.
std::string LocalFileOf(const std::string& address);

}  // namespace tessar
