#pragma once
#include <string>

#include "core/app/startup.h"

namespace tessar {

// This program's start-up: its description and lock folder, and the
// application hook that brings an older configuration up to date (settings
// kept in the per-user store moved into the file, clear passwords enciphered).
class TessarStartup : public Startup {
 public:
  explicit TessarStartup(Options options, std::string lockFolder = {});
  bool InitApplication() override;
};

}  // namespace tessar
