#pragma once
#include "core/conversion/conversion_tab.h"
#include "core/run/run_conversion.h"

namespace tessar {

class IniFile;

// The conversion tab's texts, validated settings and shown state together,
// as the main window keeps them and the run uses them.
class ConversionTabModel : public RunConversion {
 public:
  ConversionFields fields;
  ConversionSettings settings{};
  ConversionTabState state;

  bool Richiesta() const override { return fields.cbConv; }
  bool ValidateConversionSettings() override { return tessar::ValidateConversionSettings(fields, settings); }
  const ConversionSettings& Settings() const override { return settings; }
  void SaveConversionSettings(IniFile& ini) override {
    tessar::SaveConversionSettings(fields.cbConv, settings, ini);
  }

  void ApplyConversionFields() { tessar::ApplyConversionFields(fields, settings, state); }
  void ApplyReasonPosition() { tessar::ApplyReasonPosition(fields, settings, state); }
  void ApplyTerminalPosition() { tessar::ApplyTerminalPosition(fields, settings, state); }

  // Section "conversion" into the fields, with the defaults of missing keys.
  void Load(const IniFile& ini);
};

}  // namespace tessar
