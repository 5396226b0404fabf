#pragma once

namespace tessar {

class IniFile;
struct ConversionSettings;

// The conversion tab as the run sees it: the tick, validation before the run,
// the settings used to convert, and its save into the configuration.
class RunConversion {
 public:
  virtual ~RunConversion() = default;
  virtual bool Richiesta() const = 0;
  virtual bool ValidateConversionSettings() = 0;
  virtual const ConversionSettings& Settings() const = 0;
  virtual void SaveConversionSettings(IniFile& ini) = 0;
};

}  // namespace tessar
