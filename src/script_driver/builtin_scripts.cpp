/*
 * Looks built-in driver scripts up by name and lists the fixed model drivers. FindBuiltinScript
 * walks BuiltinScripts in order with a case-blind compare, so the first equal name wins.
 * BuiltinDrivers returns one constant table.
 */
#include "script_driver/builtin_scripts.h"

#include "platform/text.h"

namespace tavorel::script_driver {

std::optional<std::string_view> FindBuiltinScript(std::string_view name) {
  for (const BuiltinScriptFile& file : BuiltinScripts()) {
    // Letter case is ignored, so "GSMDRV_ZTE" finds a script named "gsmdrv_ZTE".
    if (platform::SameTextAscii(file.name, name)) return file.text;
  }
  return std::nullopt;
}

const std::array<BuiltinDriver, 18>& BuiltinDrivers() {
  // Built once as a constexpr table and returned by reference, so every caller sees the same
  // entries in the same order.
  static constexpr std::array<BuiltinDriver, 18> kDrivers = {{
      {"Nokia 6230i", "gsmdrv_Nokia6230i"},
      {"Nokia 7110", "gsmdrv_Nokia7110"},
      {"Nokia 6120", "gsmdrv_Nokia6120"},
      {"Nokia 5310", "gsmdrv_Nokia5310"},
      {"Nokia CS-10", "gsmdrv_NokiaCS10"},
      {"Samsung SGH-C120", "gsmdrv_Samsung_SGH_C120"},
      {"Sony Ericsson T630", "gsmdrv_SET630"},
      {"Siemens A65", "gsmdrv_Siemens_A65"},
      {"Siemens M35i[t]", "gsmdrv_Siemens_MC35i"},
      {"Wavecom Modem", "gsmdrv_Wavecom_MULTIBAND_900E"},
      {"Wavecom Wireless CPU", "gsmdrv_Wavecom_Wireless_CPU"},
      {"BenQ M2x", "gsmdrv_BenQ_M22"},
      {"Huawei E220", "gsmdrv_Huawei_E220"},
      {"Simcom SIM340", "gsmdrv_Simcom_SIM340"},
      {"iTegno (iWOW)", "gsmdrv_iTegno_iWOW"},
      {"Novatel Ovation MC950D", "gsmdrv_Novatel_Ovation_MC950"},
      {"Sierra Wireless", "gsmdrv_Sierra_Wireless"},
      {"ZTE", "gsmdrv_ZTE"},
  }};
  return kDrivers;
}

}  // namespace tavorel::script_driver
