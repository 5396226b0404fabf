#pragma once
#include "core/conversion/conversion_tab.h"
#include "core/forms/run_conversion.h"

namespace tessar {

class TMemIniFileDERVO;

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
  void SaveConversionSettings(TMemIniFileDERVO& ini) override {
    tessar::SaveConversionSettings(fields.cbConv, settings, ini);
  }

  void edConv_Change() { tessar::edConv_Change(fields, settings, state); }
  void edConvCausPosChange() { tessar::edConvCausPosChange(fields, settings, state); }
  void edConvTermPosChange() { tessar::edConvTermPosChange(fields, settings, state); }

  // Section "conversion" into the fields, with the defaults of missing keys.
  void Load(const TMemIniFileDERVO& ini);
};

}  // namespace tessar
