// Identification texts of the models the console knows. "capture" marks a reply seen on a real
// device (exact bytes where the source had them), "sibling" a capture of a close family member,
// "table" a value developers recorded from a device, "pattern" a text written in the family's
// documented layout because no capture exists.

#include <algorithm>
#include <cctype>
#include <utility>

#include "model_profile.h"

namespace tavorel::modemsim {

namespace {

// Equal length first, then byte by byte ignoring ASCII case; the cast to unsigned char keeps bytes
// above 127 out of tolower's negative range. "ZTE" matches "zte".
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// A Quirks with just one member set through a pointer to member, usable as the last field of a
// profile's braced initialiser.
Quirks WithQuirk(bool Quirks::*member) {
  Quirks q;
  q.*member = true;
  return q;
}

// Each push_back initialises a ModelProfile in member order: key, caption, ati, ati0, ati3, cgmi,
// cgmm, cgmr, imei, provenance, quirks. The members after quirks keep their defaults (gprs on,
// five charsets with IRA in force, default storages) unless the p.back() lines right after
// override them, so an override must follow its own push_back before the next one.
std::vector<ModelProfile> BuildProfiles() {
  std::vector<ModelProfile> p;
  // Must stay first: GenericProfile returns the front of this list, and "generic" is the default
  // --model.
  p.push_back({"generic",
               "Generic GSM modem",
               "TAVOREL MODEMSIM",
               "TAVOREL MODEMSIM",
               "1.0.0",
               "TAVOREL",
               "MODEMSIM",
               "1.0.0",
               "350000000000001",
               "Made-up identity of the simulator itself, laid out as 27.007 asks.",
               {}});
  // Every "\r\n" inside a text starts another line of information text, so this CGMR answers in
  // two lines.
  p.push_back({"nokia-6230i",
               "Nokia 6230i",
               "Nokia",
               "Nokia",
               "Nokia 6230i",
               "Nokia",
               "Nokia 6230i",
               "V 05.60\r\n17-11-06",
               "351000000000011",
               "pattern: no capture of the 6230i. ATI 'Nokia' as wvdialconf shows for Nokia "
               "phones; CGMM 'Nokia <model>' as the Nokia 6133 answered gammu; CGMR is the "
               "6133's two-line firmware answer (sibling).",
               {}});
  p.push_back({"nokia-7110",
               "Nokia 7110",
               "Nokia",
               "Nokia",
               "Nokia 7110",
               "Nokia",
               "Nokia 7110",
               "V 05.60\r\n17-11-06",
               "351000000000029",
               "pattern: nothing captured. CGMM follows 'Nokia 5210' (gammu at-model dump); "
               "CGMR borrows the S40 two-line layout of the Nokia 6133 (sibling). The 7110 "
               "(1999) has circuit-switched data only: no GPRS, so no +CGREG.",
               {}});
  // Without GPRS the profile does not answer +CGREG.
  p.back().gprs = false;
  // A five-line CGMR, one line per "\r\n".
  p.push_back({"nokia-6120",
               "Nokia 6120",
               "Nokia",
               "Nokia",
               "Nokia 6120c",
               "Nokia",
               "Nokia 6120c",
               "V ICPR72_08w44.1\r\n24-11-08\r\nRM-348\r\n(c) Nokia\r\n11.049",
               "351000000000037",
               "sibling/pattern: CGMI/CGMR layout of the S60 Nokia N79 (python-gsmmodem "
               "fixture, five-line CGMR kept as captured); CGMM 'Nokia <model>' pattern.",
               {}});
  p.push_back({"nokia-5310",
               "Nokia 5310",
               "Nokia",
               "Nokia",
               "Nokia 5310",
               "Nokia",
               "Nokia 5310",
               "V 05.60\r\n17-11-06",
               "351000000000045",
               "pattern: nothing captured; 'Nokia <model>' CGMM and the 6133's S40 CGMR.",
               {}});
  p.push_back({"nokia-cs10",
               "Nokia CS-10",
               "Nokia",
               "Nokia",
               "Nokia Datacard",
               "Nokia",
               "Nokia Datacard",
               "V 1.0",
               "351000000000052",
               "pattern: no identification captured; 'Nokia Datacard' is the USB product name "
               "the stick shows after its mode switch. CGMR made up.",
               {}});
  p.push_back({"samsung-sgh-c120",
               "Samsung SGH-C120",
               "SAMSUNG ELECTRONICS CO., LTD.",
               "SAMSUNG ELECTRONICS CO., LTD.",
               "SGH-C120",
               "SAMSUNG ELECTRONICS CO., LTD.",
               "SGH-C120",
               "C120XXGA1",
               "351000000000060",
               "pattern: nothing captured for the C120. Manufacturer text from Samsung ATI4 "
               "answers (SCH-U706), bare 'SGH-<model>' CGMM as gammu's table lists for "
               "SGH-E700. CGMR made up.",
               {}});
  // Here ATI carries the full model name, while CGMM answers with a product code rather than the
  // name.
  p.push_back({"se-t630",
               "Sony Ericsson T630",
               "Sony Ericsson T630",
               "Sony Ericsson T630",
               "R7A011",
               "Sony Ericsson",
               "AAB-1021012-BV",
               "R7A011",
               "351000000000078",
               "table/sibling: CGMM 'AAB-1021012-BV' from gammu's product table; CGMI "
               "'Sony Ericsson' captured on a W660i; ATI 'Sony Ericsson <name>' pattern of SE "
               "phones; CGMR made up in SE's R#A### layout.",
               {}});
  // ATI and ATI0 answer three lines each: maker, model and revision.
  p.push_back({"siemens-a65",
               "Siemens A65",
               "SIEMENS\r\nA65\r\nREVISION 11.00",
               "SIEMENS\r\nA65\r\nREVISION 11.00",
               "REVISION 11.00",
               "SIEMENS",
               "A65",
               "REVISION 11.00",
               "351000000000086",
               "pattern: nothing captured; upper-case 'SIEMENS' and 'REVISION nn.nn' as the "
               "MC35i answers. CGMR number made up. Character sets and storages as the MC35i "
               "(sibling).",
               {}});
  // Offers only GSM and UCS2, and GSM is in force at start.
  p.back().charsets = {"GSM", "UCS2"};
  p.back().charset = "GSM";
  // Fields in MessageStorages order: read, write, receive, selected at start, capacity. "MT" is
  // offered in the lists but has no capacity entry; selected "ME","ME","SM" starts with reading
  // and writing in ME and receiving into SM.
  p.back().storages = {{"MT", "SM", "ME"},
                       {"MT", "SM", "ME"},
                       {"MT", "SM"},
                       {"ME", "ME", "SM"},
                       {{"SM", 20}, {"ME", 25}, {"SR", 20}}};
  p.push_back({"siemens-mc35i",
               "Siemens M35i[t]",
               "SIEMENS\r\nMC35i\r\nREVISION 02.00",
               "SIEMENS\r\nMC35i\r\nREVISION 02.00",
               "REVISION 02.00",
               "SIEMENS",
               "MC35i",
               "REVISION 02.00",
               "351000000000094",
               "capture: CGMI/CGMM/CGMR of a real MC35i (CGMR byte-exact from a hex dump). "
               "ATI/ATI0/ATI3 not captured: the three lines follow the same texts. Character "
               "sets: the +CSCS=? list of a real MC35i (gammu issue #97); GSM in force at start "
               "(its only 7-bit set; the start value was not captured). Storages: the "
               "+CPMS=? lists of a real MC35i (gammu issue #97, byte-exact), MT being SM and ME "
               "as one (SM's slots first); sizes and the storages in force at start as a "
               "Cinterion MC75i (sibling) shows them: ME 25, SM 20, \"ME\",\"ME\",\"SM\".",
               {}});
  // Same character sets and storages as the A65, whose provenance takes them from this model.
  p.back().charsets = {"GSM", "UCS2"};
  p.back().charset = "GSM";
  p.back().storages = {{"MT", "SM", "ME"},
                       {"MT", "SM", "ME"},
                       {"MT", "SM"},
                       {"ME", "ME", "SM"},
                       {{"SM", 20}, {"ME", 25}, {"SR", 20}}};
  // The leading, doubled and trailing blanks in CGMI and CGMM are part of the answer, so trimming
  // these strings changes what the terminal reads.
  p.push_back({"wavecom-multiband", "Wavecom Modem", " WAVECOM MODEM", " WAVECOM MODEM",
               "641b09gg.Q2403A 1320676 061804 14:38", " WAVECOM MODEM", " MULTIBAND  900E  1800 ",
               "641b09gg.Q2403A 1320676 061804 14:38", "351000000000102",
               "capture: CGMM byte-exact (leading, double and trailing blanks), CGMI and "
               "CGMR of real Fastrack units. ATI repeats CGMI and ATI3 the firmware as a "
               "Wavecom-based Westermo manual shows (pattern). Real unit: no OK after "
               "+CPIN: READY (python-gsmmodem report, gammu issue #306); gammu flags the model "
               "F_CPIN_NO_OK, 'does not end CPIN reply with OK/ERROR', so no +CPIN: answer "
               "ends with OK. Storages as a Fastrack answered python-gsmmodem: "
               "'+CPMS: ((\"SM\",\"BM\",\"SR\"),(\"SM\"))' (two memories, nested lists), SM of "
               "50; BM (cell broadcast) size made up.",
               WithQuirk(&Quirks::cpinWithoutOk)});
  // WithQuirk sets one member only, so the second default quirk is switched on here.
  p.back().quirks.cpmsTestNested = true;
  // An empty receive list is the two-memory case the MessageStorages comment describes; only SM is
  // writable, and BM has a capacity although only reading offers it.
  p.back().storages = {
      {"SM", "BM", "SR"}, {"SM"}, {}, {"SM", "SM", "SM"}, {{"SM", 50}, {"BM", 20}, {"SR", 20}}};
  // Same default quirks and storages as wavecom-multiband, but its CGMI and CGMM have no leading
  // or trailing blanks.
  p.push_back({"wavecom-cpu", "Wavecom Wireless CPU", "WAVECOM MODEM", "WAVECOM MODEM",
               "657c09gg.Q24PL001 1956992 042407 11:29", "WAVECOM MODEM", "MULTIBAND  900E  1800",
               "657c09gg.Q24PL001 1956992 042407 11:29", "351000000000110",
               "capture: CGMI/CGMM as gnokii identified a Q24 Plus, CGMR of a Q24 Plus; ATI "
               "and ATI3 follow the Fastrack pattern. No OK after any +CPIN: answer and the "
               "Fastrack's storages (family).",
               WithQuirk(&Quirks::cpinWithoutOk)});
  p.back().quirks.cpmsTestNested = true;
  p.back().storages = {
      {"SM", "BM", "SR"}, {"SM"}, {}, {"SM", "SM", "SM"}, {{"SM", 50}, {"BM", 20}, {"SR", 20}}};
  // Everything after the provenance keeps the defaults: GPRS, five character sets with IRA, and
  // the default storages.
  p.push_back({"benq-m22",
               "BenQ M2x",
               "BenQ M22",
               "BenQ M22",
               "M22.01",
               "BenQ",
               "M22",
               "M22.01",
               "351000000000128",
               "pattern: nothing captured; BenQ firmware detects modules by the bare module "
               "code in CGMM ('M23A', 'M25'), so 'M22'. Other texts made up.",
               {}});
  // The IMEI inside ATI and ATI0 equals the imei field, and ATI3 and CGMR repeat the Revision
  // line.
  p.push_back({"huawei-e220", "Huawei E220",
               "Manufacturer: huawei\r\nModel: E220\r\nRevision: 11.117.03.00.00\r\n"
               "IMEI: 358193012082914\r\n+GCAP: +CGSM,+DS,+ES",
               "Manufacturer: huawei\r\nModel: E220\r\nRevision: 11.117.03.00.00\r\n"
               "IMEI: 358193012082914\r\n+GCAP: +CGSM,+DS,+ES",
               "11.117.03.00.00", "huawei", "E220", "11.117.03.00.00", "358193012082914",
               "capture: ATI text of a real E220 (line breaks known, bytes not: written CR LF "
               "here); CGMM 'E220' "
               "recorded by wader/gammu; lower-case CGMI 'huawei' captured on sibling sticks "
               "(E1752, K3770); CGMR taken from the ATI Revision line. Real sticks answer "
               "unknown commands 'COMMAND NOT SUPPORT'. Character sets: the +CSCS=? list of "
               "Huawei sticks (gammu issues #4, #327); GSM in force at start as on an E1752 "
               "(gammu's at-cscs-huawei dump). Storages: the +CPMS=? lists of a Huawei "
               "E3372 (sibling, gammu's at-cpms dump); ME of 255 and SM of 20 as a real E220 "
               "answered AT+CPMS=\"ME\",\"ME\" (gammu issue #393, byte-exact).",
               WithQuirk(&Quirks::commandNotSupport)});
  // The offered order starts with IRA while GSM is in force at start; the list order and the
  // starting set are chosen independently.
  p.back().charsets = {"IRA", "GSM", "UCS2"};
  p.back().charset = "GSM";
  p.back().storages = {{"SM", "ME"},
                       {"SM", "ME"},
                       {"SM", "ME"},
                       {"SM", "SM", "SM"},
                       {{"SM", 20}, {"ME", 255}, {"SR", 20}}};
  // ATI and ATI0 describe a SIM300C, while ATI3 and the CGM* answers describe a SIM900, so the
  // identity answers disagree on purpose.
  p.push_back({"simcom-sim340",
               "Simcom SIM340",
               "SIMCOM_Ltd\r\nSIMCOM_SIM300C\r\nRevision:1008B15SIM300C32_SPANSION",
               "SIMCOM_Ltd\r\nSIMCOM_SIM300C\r\nRevision:1008B15SIM300C32_SPANSION",
               "Revision:1137B03SIM900M64_ST_MMS",
               "SIMCOM_Ltd",
               "SIMCOM_SIM900",
               "Revision:1137B03SIM900M64_ST_MMS",
               "351000000000136",
               "sibling: no SIM340 capture; ATI of a SIM300C (python-gsmmodem), "
               "CGMI/CGMM/CGMR of a SIM900 (Seeed wiki), kept as captured.",
               {}});
  p.push_back({"itegno-iwow", "iTegno (iWOW)", "iWOW", "iWOW", "iWOW 3000", "iWOW", "iWOW 3000",
               "1.0", "351000000000144",
               "pattern: no identification captured; texts made up. The real quirk kept: "
               "'+CPMS: \"SM\",\"SM\",\"SM\"' answering AT+CPMS=? (gammu regression dump), "
               "so SM is its only storage.",
               WithQuirk(&Quirks::cpmsTestBare)});
  // SM is the only storage in every list, and capacity has no ME entry.
  p.back().storages = {{"SM"}, {"SM"}, {"SM"}, {"SM", "SM", "SM"}, {{"SM", 30}, {"SR", 20}}};
  p.push_back({"novatel-mc950d",
               "Novatel Ovation MC950D",
               "Novatel Wireless Incorporated",
               "Novatel Wireless Incorporated",
               "Ovation MC950D Card",
               "Novatel Wireless Incorporated",
               "Ovation MC950D Card",
               "1.0",
               "351000000000151",
               "table: CGMM 'Ovation MC950D Card' recorded by wader from a physical sample; "
               "CGMI 'Novatel Wireless Incorporated' presumed (pattern); CGMR made up.",
               {}});
  // ATI names an EM7455 while CGMM answers MC8755; the provenance takes each from a different
  // device.
  p.push_back({"sierra",
               "Sierra Wireless",
               "Manufacturer: Sierra Wireless, Incorporated\r\nModel: EM7455\r\n"
               "Revision: SWI9X30C_02.24.05.06 r7040 CARMD-EV-FRMWR2 2017/05/19 0",
               "Manufacturer: Sierra Wireless, Incorporated\r\nModel: EM7455\r\n"
               "Revision: SWI9X30C_02.24.05.06 r7040 CARMD-EV-FRMWR2 2017/05/19 0",
               "SWI9X30C_02.24.05.06",
               "Sierra Wireless, Incorporated",
               "MC8755",
               "SWI9X30C_02.24.05.06",
               "351000000000169",
               "sibling/table: ATI captured on an EM7455 (its last line cut at 80 columns in the "
               "source; line breaks known, written CR LF here); CGMM "
               "'MC8755' recorded by wader; CGMI and CGMR taken from the ATI lines.",
               {}});
  // ZTE's identity-prefix quirk is not on by default here; --quirk identity-prefix switches it on.
  p.push_back({"zte",
               "ZTE",
               "Manufacturer: ZTE CORPORATION\r\nModel: MF180\r\nRevision: BD_P673A2V1.0.0B09",
               "Manufacturer: ZTE CORPORATION\r\nModel: MF180\r\nRevision: BD_P673A2V1.0.0B09",
               "BD_P673A2V1.0.0B09",
               "ZTE CORPORATION",
               "MF180",
               "BD_P673A2V1.0.0B09",
               "351000000000177",
               "capture: CGMI/CGMM byte-exact from a ZTE MF180, CGMR of a K3565-Z (sibling). "
               "ATI follows the 'Manufacturer:/Model:/Revision:' layout a ZTE-built stick "
               "showed (pattern). Character sets: the MF180's +CSCS=? list (gammu issue #119); "
               "the set in force at start was not captured (IRA, as 27.007 suggests). "
               "Storage sizes of siblings: SM 50 and SR 100 (MF626, gammu issue #209), ME 50 "
               "(MF710M, issue #907); the +CPMS=? lists were not captured (the generic ones).",
               {}});
  p.back().charsets = {"IRA", "GSM", "UCS2"};
  // Only sizes and the offered sets change; the storage lists, the sets selected at start and the
  // starting charset IRA stay the defaults, so ME shrinks from 100 to 50 and SR grows to 100.
  p.back().storages.capacity = {{"SM", 50}, {"ME", 50}, {"SR", 100}};
  return p;
}

// Ties a command-line quirk name to the Quirks member it switches.
struct QuirkName {
  const char* name;
  bool Quirks::*member;
};

// The order here is the order QuirkNames returns and the help lists; a Quirks member without an
// entry here cannot be switched by name.
constexpr QuirkName kQuirkNames[] = {
    {"cpin-without-ok", &Quirks::cpinWithoutOk},
    {"command-not-support", &Quirks::commandNotSupport},
    {"cme-error-without-space", &Quirks::cmeErrorWithoutSpace},
    {"identity-prefix", &Quirks::identityPrefix},
    {"boot-noise", &Quirks::bootNoise},
    {"ctrl-z-echoed", &Quirks::ctrlZEchoed},
    {"cpms-test-bare", &Quirks::cpmsTestBare},
    {"cusd-before-ok", &Quirks::cusdBeforeOk},
    {"cpms-test-nested", &Quirks::cpmsTestNested},
};

}  // namespace

std::vector<std::string> QuirkNames() {
  std::vector<std::string> names;
  for (const auto& q : kQuirkNames) names.emplace_back(q.name);
  return names;
}

bool SetQuirk(Quirks& quirks, std::string_view name, bool on) {
  // The older name is mapped onto the current one before the lookup, so both are accepted while
  // QuirkNames lists only the current one; matching ignores case, so "BOOT-NOISE" works too.
  if (SameText(name, "cpin-ready-without-ok")) name = "cpin-without-ok";  // its earlier name
  for (const auto& q : kQuirkNames) {
    if (SameText(name, q.name)) {
      quirks.*(q.member) = on;
      return true;
    }
  }
  return false;
}

const std::vector<ModelProfile>& ModelProfiles() {
  // Built once, on the first call; the reference stays valid for the rest of the program.
  static const std::vector<ModelProfile> profiles = BuildProfiles();
  return profiles;
}

// Returns a copy, so main can change its quirks without touching the table. Key and caption are
// both compared, so "siemens m35i[t]" finds siemens-mc35i, and the first match wins.
std::optional<ModelProfile> FindModelProfile(std::string_view name) {
  for (const auto& profile : ModelProfiles()) {
    if (SameText(name, profile.key) || SameText(name, profile.caption)) return profile;
  }
  return std::nullopt;
}

// The front is "generic" because BuildProfiles pushes it first.
const ModelProfile& GenericProfile() {
  return ModelProfiles().front();
}

}  // namespace tavorel::modemsim
