// The AT dialogue as a terminal sees it, byte for byte: echo and result codes, identities (with
// the bytes real modems were captured sending), SIM PIN states, settings, calls, USSD, phone
// books and the quirks a profile can wear.
#include <gtest/gtest.h>

#include <set>

#include "conversation.h"
#include "model_profile.h"

namespace tavorel::modemsim {
namespace {

// Each line is echoed exactly as typed, including its CR, before it runs. That is why ATE0 still
// echoes itself, while the ATE1 that follows does not. An error ends a chain: the output of
// earlier commands stays, and ERROR takes the place of the OK. An empty line echoes only its CR
// and gets no result. With ATV0, results become digits ended by a bare CR (0 for OK, 4 for ERROR),
// and an information line loses its leading CR LF. ATQ1 suppresses result codes, including its
// own, while information lines still arrive.
TEST(Dialogue, EchoResultCodesAndCommandLines) {
  const Conversation cases[] = {
      {"bare AT", {{"AT\r", "AT\r\r\nOK\r\n"}}},
      {"lower case", {{"at+csq\r", "at+csq\r\r\n+CSQ: 21,99\r\n\r\nOK\r\n"}}},
      {"echo off", {{"ATE0\r", "ATE0\r\r\nOK\r\n"}, {"AT\r", "\r\nOK\r\n"}}},
      {"echo back on",
       {{"ATE0\r", "ATE0\r\r\nOK\r\n"}, {"ATE1\r", "\r\nOK\r\n"}, {"AT\r", "AT\r\r\nOK\r\n"}}},
      {"ATZ restores the defaults",
       {{"ATE0\r", "ATE0\r\r\nOK\r\n"}, {"ATZ\r", "\r\nOK\r\n"}, {"AT\r", "AT\r\r\nOK\r\n"}}},
      {"unknown command", {{"AT+FOO\r", "AT+FOO\r\r\nERROR\r\n"}}},
      {"unknown basic command", {{"ATY\r", "ATY\r\r\nERROR\r\n"}}},
      {"broken syntax", {{"AT=1\r", "AT=1\r\r\nERROR\r\n"}}},
      {"text without AT is refused", {{"hello\r", "hello\r\r\nERROR\r\n"}}},
      {"junk before AT is refused, not run",
       {{"xxAT+CSQ\r", "xxAT+CSQ\r\r\nERROR\r\n"}, {"AT\r", "AT\r\r\nOK\r\n"}}},
      {"empty line", {{"\r", "\r"}}},
      {"chained commands share one OK",
       {{"AT+CSQ;+CBC\r", "AT+CSQ;+CBC\r\r\n+CSQ: 21,99\r\n\r\n+CBC: 0,80\r\n\r\nOK\r\n"}}},
      {"an error stops the chain",
       {{"AT+CSQ;+FOO;+CBC\r", "AT+CSQ;+FOO;+CBC\r\r\n+CSQ: 21,99\r\n\r\nERROR\r\n"}}},
      {"A/ repeats the last line",
       {{"AT+CSQ\r", "AT+CSQ\r\r\n+CSQ: 21,99\r\n\r\nOK\r\n"},
        {"A/\r", "A/\r\r\n+CSQ: 21,99\r\n\r\nOK\r\n"}}},
      {"numeric result codes (ATV0)",
       {{"ATV0\r", "ATV0\r0\r"},
        {"AT+CSQ\r", "AT+CSQ\r+CSQ: 21,99\r\n0\r"},
        {"AT+FOO\r", "AT+FOO\r4\r"}}},
      {"quiet (ATQ1)", {{"ATQ1\r", "ATQ1\r"}, {"AT+CSQ\r", "AT+CSQ\r\r\n+CSQ: 21,99\r\n"}}},
      {"test forms",
       {{"AT+CSQ=?\r", "AT+CSQ=?\r\r\n+CSQ: (0-31,99),(0-7,99)\r\n\r\nOK\r\n"},
        {"AT+CMGF=?\r", "AT+CMGF=?\r\r\n+CMGF: (0-1)\r\n\r\nOK\r\n"},
        {"AT+CMGS=?\r", "AT+CMGS=?\r\r\nOK\r\n"},
        {"AT+CMGR=?\r", "AT+CMGR=?\r\r\nOK\r\n"},
        {"AT+CNMI=?\r", "AT+CNMI=?\r\r\n+CNMI: (0-2),(0-3),(0,2),(0-2),(0,1)\r\n\r\nOK\r\n"},
        {"AT+CLIP=?\r", "AT+CLIP=?\r\r\n+CLIP: (0-1)\r\n\r\nOK\r\n"},
        {"AT+CBC=?\r", "AT+CBC=?\r\r\n+CBC: (0-3),(0-100)\r\n\r\nOK\r\n"},
        {"AT+CSMS=?\r", "AT+CSMS=?\r\r\n+CSMS: (0,1)\r\n\r\nOK\r\n"},
        {"AT+CMGL=?\r", "AT+CMGL=?\r\r\n+CMGL: (0-4)\r\n\r\nOK\r\n"},
        {"AT+CPMS=?\r",
         "AT+CPMS=?\r\r\n+CPMS: "
         "(\"SM\",\"ME\",\"SR\"),(\"SM\",\"ME\"),(\"SM\",\"ME\")\r\n\r\nOK\r\n"}}},
  };
  // Play builds a new World and Dialogue for each conversation, so a setting changed in one case
  // never carries into another.
  for (const auto& c : cases) Play(c);
}

TEST(Dialogue, SettingsAreKeptAndShown) {
  // Out-of-range or unsupported values answer with an error and keep the old setting. The service
  // centre type is 145 for a number starting with "+" and 129 otherwise. The AT+CSMS read form
  // puts the mode before the three service flags. An empty field in AT+CNMI keeps that field's
  // current value, and a mode of 3 is refused with +CMS ERROR 303. AT+CMEE=2 replaces numeric
  // error codes with words.
  const Conversation cases[] = {
      {"message format",
       {{"AT+CMGF=1\r", "AT+CMGF=1\r\r\nOK\r\n"},
        {"AT+CMGF?\r", "AT+CMGF?\r\r\n+CMGF: 1\r\n\r\nOK\r\n"},
        {"AT+CMGF=2\r", "AT+CMGF=2\r\r\nERROR\r\n"}}},
      {"character set",
       {{"AT+CSCS=\"GSM\"\r", "AT+CSCS=\"GSM\"\r\r\nOK\r\n"},
        {"AT+CSCS?\r", "AT+CSCS?\r\r\n+CSCS: \"GSM\"\r\n\r\nOK\r\n"},
        {"AT+CMEE=1;+CSCS=\"KOI8\"\r", "AT+CMEE=1;+CSCS=\"KOI8\"\r\r\n+CME ERROR: 4\r\n"}}},
      {"service centre",
       {{"AT+CSCA?\r", "AT+CSCA?\r\r\n+CSCA: \"+447785016005\",145\r\n\r\nOK\r\n"},
        {"AT+CSCA=\"0301234\"\r", "AT+CSCA=\"0301234\"\r\r\nOK\r\n"},
        {"AT+CSCA?\r", "AT+CSCA?\r\r\n+CSCA: \"0301234\",129\r\n\r\nOK\r\n"}}},
      {"message service",
       {{"AT+CSMS=1\r", "AT+CSMS=1\r\r\n+CSMS: 1,1,1\r\n\r\nOK\r\n"},
        {"AT+CSMS?\r", "AT+CSMS?\r\r\n+CSMS: 1,1,1,1\r\n\r\nOK\r\n"}}},
      {"new message indications, missing fields keep their value",
       {{"AT+CNMI=2,1,0,0,0\r", "AT+CNMI=2,1,0,0,0\r\r\nOK\r\n"},
        {"AT+CNMI=,2\r", "AT+CNMI=,2\r\r\nOK\r\n"},
        {"AT+CNMI?\r", "AT+CNMI?\r\r\n+CNMI: 2,2,0,0,0\r\n\r\nOK\r\n"},
        {"AT+CNMI=3\r", "AT+CNMI=3\r\r\n+CMS ERROR: 303\r\n"}}},
      {"show header",
       {{"AT+CSDH=1\r", "AT+CSDH=1\r\r\nOK\r\n"},
        {"AT+CSDH?\r", "AT+CSDH?\r\r\n+CSDH: 1\r\n\r\nOK\r\n"}}},
      {"error reporting levels",
       {{"AT+CMEE?\r", "AT+CMEE?\r\r\n+CMEE: 0\r\n\r\nOK\r\n"},
        {"AT+CMEE=2\r", "AT+CMEE=2\r\r\nOK\r\n"},
        {"AT+CPBR=0\r", "AT+CPBR=0\r\r\n+CME ERROR: invalid index\r\n"}}},
  };
  for (const auto& c : cases) Play(c);
}

TEST(Dialogue, NetworkRegistrationAndOperator) {
  // In mode 2, the registration answers add the location area and the cell in quotes. With
  // AT+CREG=1 set, deregistering through AT+COPS=2 and registering again through AT+COPS=0 each
  // send an unsolicited +CREG after the OK. While the SIM still wants its PIN, the status is 0,
  // and entering the PIN reports both registrations. Detaching from the packet domain changes only
  // +CGREG; +CREG stays at 1. A manual choice of another network is refused with +CME ERROR 30.
  const Conversation cases[] = {
      {"registration reports with the cell",
       {{"AT+CREG?\r", "AT+CREG?\r\r\n+CREG: 0,1\r\n\r\nOK\r\n"},
        {"AT+CREG=2\r", "AT+CREG=2\r\r\nOK\r\n"},
        {"AT+CREG?\r", "AT+CREG?\r\r\n+CREG: 2,1,\"1A2B\",\"00C3D4E5\"\r\n\r\nOK\r\n"},
        {"AT+CGREG=?\r", "AT+CGREG=?\r\r\n+CGREG: (0-2)\r\n\r\nOK\r\n"},
        {"AT+CGREG=1\r", "AT+CGREG=1\r\r\nOK\r\n"},
        {"AT+CGREG?\r", "AT+CGREG?\r\r\n+CGREG: 1,1\r\n\r\nOK\r\n"},
        {"AT+CGREG=2;+CGREG?\r",
         "AT+CGREG=2;+CGREG?\r\r\n+CGREG: 2,1,\"1A2B\",\"00C3D4E5\"\r\n\r\nOK\r\n"},
        {"AT+CREG=3\r", "AT+CREG=3\r\r\nERROR\r\n"}}},
      {"operator name formats",
       {{"AT+COPS?\r", "AT+COPS?\r\r\n+COPS: 0,0,\"Tavorel Net\"\r\n\r\nOK\r\n"},
        {"AT+COPS=3,2\r", "AT+COPS=3,2\r\r\nOK\r\n"},
        {"AT+COPS?\r", "AT+COPS?\r\r\n+COPS: 0,2,\"00101\"\r\n\r\nOK\r\n"},
        {"AT+COPS=3,1;+COPS?\r", "AT+COPS=3,1;+COPS?\r\r\n+COPS: 0,1,\"Tavorel\"\r\n\r\nOK\r\n"},
        {"AT+CMEE=1;+COPS=1,0,\"Other Net\"\r",
         "AT+CMEE=1;+COPS=1,0,\"Other Net\"\r\r\n+CME ERROR: 30\r\n"}}},
      {"deregistering and registering again is reported",
       {{"AT+CREG=1\r", "AT+CREG=1\r\r\nOK\r\n"},
        {"AT+COPS=2\r", "AT+COPS=2\r\r\nOK\r\n\r\n+CREG: 0\r\n"},
        {"AT+COPS?\r", "AT+COPS?\r\r\n+COPS: 2\r\n\r\nOK\r\n"},
        {"AT+COPS=0\r", "AT+COPS=0\r\r\nOK\r\n\r\n+CREG: 1\r\n"}}},
      {"the SIM's PIN lets the modem register",
       {{"AT+CREG=1;+CGREG=1\r", "AT+CREG=1;+CGREG=1\r\r\nOK\r\n"},
        {"AT+CREG?\r", "AT+CREG?\r\r\n+CREG: 1,0\r\n\r\nOK\r\n"},
        {"AT+CPIN=\"1234\"\r", "AT+CPIN=\"1234\"\r\r\nOK\r\n\r\n+CREG: 1\r\n\r\n+CGREG: 1\r\n"}},
       "generic",
       {},
       "1234"},
      {"packet domain attach",
       {{"AT+CGATT?\r", "AT+CGATT?\r\r\n+CGATT: 1\r\n\r\nOK\r\n"},
        {"AT+CGREG=1;+CGATT=0\r", "AT+CGREG=1;+CGATT=0\r\r\nOK\r\n\r\n+CGREG: 0\r\n"},
        {"AT+CGREG?;+CREG?\r",
         "AT+CGREG?;+CREG?\r\r\n+CGREG: 1,0\r\n\r\n+CREG: 0,1\r\n\r\nOK\r\n"}}},
      {"a phone without GPRS",
       {{"AT+CGREG?\r", "AT+CGREG?\r\r\nERROR\r\n"}, {"AT+CGATT?\r", "AT+CGATT?\r\r\nERROR\r\n"}},
       "nokia-7110"},
  };
  for (const auto& c : cases) Play(c);
}

TEST(Dialogue, SimPinAndPukStates) {
  // While the PIN is required, commands that need the SIM fail with +CME ERROR 11 or +CMS ERROR
  // 311, but identity commands still answer. Entering a PIN when none is wanted gives +CME ERROR
  // 3. The third wrong PIN switches the SIM to wanting the PUK. After that, even the right PIN
  // gets +CME ERROR 16, and SIM commands get +CME ERROR 12, until AT+CPIN is given the PUK
  // together with a new PIN.
  const Conversation cases[] = {
      {"PIN asked, entered",
       {{"AT+CMEE=1\r", "AT+CMEE=1\r\r\nOK\r\n"},
        {"AT+CPIN?\r", "AT+CPIN?\r\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n"},
        {"AT+CIMI\r", "AT+CIMI\r\r\n+CME ERROR: 11\r\n"},
        {"AT+CMGL=4\r", "AT+CMGL=4\r\r\n+CMS ERROR: 311\r\n"},
        {"AT+CGMI\r", "AT+CGMI\r\r\nTAVOREL\r\n\r\nOK\r\n"},  // identity needs no SIM
        {"AT+CPIN=\"1234\"\r", "AT+CPIN=\"1234\"\r\r\nOK\r\n"},
        {"AT+CPIN?\r", "AT+CPIN?\r\r\n+CPIN: READY\r\n\r\nOK\r\n"},
        {"AT+CIMI\r", "AT+CIMI\r\r\n001010123456789\r\n\r\nOK\r\n"},
        {"AT+CPIN=\"1234\"\r", "AT+CPIN=\"1234\"\r\r\n+CME ERROR: 3\r\n"}},
       "generic",
       {},
       "1234"},
      {"three wrong PINs ask for the PUK, which sets a new PIN",
       {{"AT+CMEE=1\r", "AT+CMEE=1\r\r\nOK\r\n"},
        {"AT+CPIN=\"0000\"\r", "AT+CPIN=\"0000\"\r\r\n+CME ERROR: 16\r\n"},
        {"AT+CPIN=\"0000\"\r", "AT+CPIN=\"0000\"\r\r\n+CME ERROR: 16\r\n"},
        {"AT+CPIN?\r", "AT+CPIN?\r\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n"},
        {"AT+CPIN=\"0000\"\r", "AT+CPIN=\"0000\"\r\r\n+CME ERROR: 16\r\n"},
        {"AT+CPIN?\r", "AT+CPIN?\r\r\n+CPIN: SIM PUK\r\n\r\nOK\r\n"},
        {"AT+CPIN=\"1234\"\r", "AT+CPIN=\"1234\"\r\r\n+CME ERROR: 16\r\n"},
        {"AT+CIMI\r", "AT+CIMI\r\r\n+CME ERROR: 12\r\n"},
        {"AT+CPIN=\"12345678\",\"4321\"\r", "AT+CPIN=\"12345678\",\"4321\"\r\r\nOK\r\n"},
        {"AT+CPIN?\r", "AT+CPIN?\r\r\n+CPIN: READY\r\n\r\nOK\r\n"}},
       "generic",
       {},
       "1234"},
      {"plain ERROR without AT+CMEE",
       {{"AT+CIMI\r", "AT+CIMI\r\r\nERROR\r\n"}},
       "generic",
       {},
       "1234"},
      {"Wavecom leaves out the OK after every +CPIN: answer",
       {{"AT+CPIN?\r", "AT+CPIN?\r\r\n+CPIN: SIM PIN\r\n"},
        {"AT+CPIN=\"1234\"\r", "AT+CPIN=\"1234\"\r\r\nOK\r\n"},
        {"AT+CPIN?\r", "AT+CPIN?\r\r\n+CPIN: READY\r\n"}},
       "wavecom-multiband",
       {},
       "1234"},
  };
  for (const auto& c : cases) Play(c);
}

// Exact bytes of replies captured from real modems (gammu hex dumps, trust A), and the captured
// texts of the other profiles.
TEST(Dialogue, IdentitiesAnswerAsTheRealModems) {
  // A conversation can name its profile by key, such as "zte", or by console caption, such as
  // "Wavecom Modem". Leading and inner spaces are kept exactly as given. Multi-line answers
  // separate their lines with a single CR LF and leave no blank line between them. Cases that name
  // no model run on the generic profile.
  const Conversation cases[] = {
      {"MC35i",
       {{"AT+CGMR\r", "AT+CGMR\r\r\nREVISION 02.00\r\n\r\nOK\r\n"},
        {"AT+CGMI\r", "AT+CGMI\r\r\nSIEMENS\r\n\r\nOK\r\n"},
        {"AT+CGMM\r", "AT+CGMM\r\r\nMC35i\r\n\r\nOK\r\n"},
        {"ATI5\r", "ATI5\r\r\nOK\r\n"},
        {"AT+MODE=2\r", "AT+MODE=2\r\r\nERROR\r\n"}},
       "siemens-mc35i"},
      {"Wavecom Fastrack",
       {{"AT+CGMM\r", "AT+CGMM\r\r\n MULTIBAND  900E  1800 \r\n\r\nOK\r\n"},
        {"AT+CGMI\r", "AT+CGMI\r\r\n WAVECOM MODEM\r\n\r\nOK\r\n"},
        {"AT+CPIN?\r", "AT+CPIN?\r\r\n+CPIN: READY\r\n"}},
       "Wavecom Modem"},
      {"ZTE MF180",
       {{"AT+CGMI\r", "AT+CGMI\r\r\nZTE CORPORATION\r\n\r\nOK\r\n"},
        {"AT+CGMM\r", "AT+CGMM\r\r\nMF180\r\n\r\nOK\r\n"}},
       "zte"},
      {"Sony Ericsson", {{"AT+CGMI\r", "AT+CGMI\r\r\nSony Ericsson\r\n\r\nOK\r\n"}}, "se-t630"},
      {"Huawei",
       {{"AT+CGMI\r", "AT+CGMI\r\r\nhuawei\r\n\r\nOK\r\n"},
        {"AT+CGMM\r", "AT+CGMM\r\r\nE220\r\n\r\nOK\r\n"},
        {"AT+FOO\r", "AT+FOO\r\r\nCOMMAND NOT SUPPORT\r\n"}},
       "huawei-e220"},
      {"SIMCOM multi-line ATI",
       {{"ATI\r",
         "ATI\r\r\nSIMCOM_Ltd\r\nSIMCOM_SIM300C\r\nRevision:1008B15SIM300C32_"
         "SPANSION\r\n\r\nOK\r\n"},
        {"AT+CGMR\r", "AT+CGMR\r\r\nRevision:1137B03SIM900M64_ST_MMS\r\n\r\nOK\r\n"}},
       "simcom-sim340"},
      {"Nokia multi-line CGMR",
       {{"AT+CGMR\r",
         "AT+CGMR\r\r\nV ICPR72_08w44.1\r\n24-11-08\r\nRM-348\r\n(c) "
         "Nokia\r\n11.049\r\n\r\nOK\r\n"}},
       "nokia-6120"},
      {"IMEI", {{"AT+CGSN\r", "AT+CGSN\r\r\n350000000000001\r\n\r\nOK\r\n"}}},
      {"ATI variants",
       {{"ATI\r", "ATI\r\r\nTAVOREL MODEMSIM\r\n\r\nOK\r\n"},
        {"ATI0\r", "ATI0\r\r\nTAVOREL MODEMSIM\r\n\r\nOK\r\n"},
        {"ATI3\r", "ATI3\r\r\n1.0.0\r\n\r\nOK\r\n"},
        {"ATI1\r", "ATI1\r\r\nERROR\r\n"}}},
  };
  for (const auto& c : cases) Play(c);
}

TEST(ModelProfiles, CoverEveryModelTheConsoleKnows) {
  // FindModelProfile must resolve each of these console captions to a profile, whether or not the
  // caption matches that profile's key.
  const char* captions[] = {"Nokia 6230i",          "Nokia 7110",
                            "Nokia 6120",           "Nokia 5310",
                            "Nokia CS-10",          "Samsung SGH-C120",
                            "Sony Ericsson T630",   "Siemens A65",
                            "Siemens M35i[t]",      "Wavecom Modem",
                            "Wavecom Wireless CPU", "BenQ M2x",
                            "Huawei E220",          "Simcom SIM340",
                            "iTegno (iWOW)",        "Novatel Ovation MC950D",
                            "Sierra Wireless",      "ZTE"};
  for (const char* caption : captions) {
    EXPECT_TRUE(FindModelProfile(caption).has_value()) << caption;
  }
  std::set<std::string> keys;
  // Across the whole table, each key must be unique, and each profile must have all four identity
  // answers, a provenance and a 15-character IMEI.
  for (const auto& p : ModelProfiles()) {
    EXPECT_TRUE(keys.insert(p.key).second) << "duplicate key " << p.key;
    EXPECT_FALSE(p.cgmi.empty() || p.cgmm.empty() || p.cgmr.empty() || p.ati.empty()) << p.key;
    EXPECT_FALSE(p.provenance.empty()) << p.key;
    EXPECT_EQ(p.imei.size(), 15u) << p.key;
  }
  // The profile count is fixed at 19, so adding or removing a profile means updating this number.
  // A maker with no profile, such as Motorola, gives nullopt rather than a fallback.
  EXPECT_EQ(ModelProfiles().size(), 19u);
  EXPECT_EQ(FindModelProfile("ZTE")->key, "zte");
  EXPECT_FALSE(FindModelProfile("Motorola").has_value());
}

TEST(Dialogue, CallsAndTheirSettings) {
  // A dial string ending in ";" is a voice call. Without the ";" it is a data call, which answers
  // NO CARRIER. In this sequence, the second number dialled answers BUSY. ATA with nothing ringing
  // gives NO CARRIER, and an empty dial string gives ERROR. The AT+CLIP and AT+CLIR read forms
  // report the setting followed by a second value. S-register 0 is read back as three digits
  // padded with zeros, and 256 is out of its range.
  const Conversation cases[] = {
      {"voice call, hang up",
       {{"ATD+491701234567;\r", "ATD+491701234567;\r\r\nOK\r\n"},
        {"ATD0301234;\r", "ATD0301234;\r\r\nBUSY\r\n"},
        {"ATH\r", "ATH\r\r\nOK\r\n"},
        {"ATDT0301234;\r", "ATDT0301234;\r\r\nOK\r\n"},
        {"AT+CHUP\r", "AT+CHUP\r\r\nOK\r\n"}}},
      {"data call has no carrier", {{"ATD0301234\r", "ATD0301234\r\r\nNO CARRIER\r\n"}}},
      {"answer with nothing ringing", {{"ATA\r", "ATA\r\r\nNO CARRIER\r\n"}}},
      {"empty dial string", {{"ATD;\r", "ATD;\r\r\nERROR\r\n"}}},
      {"caller id and ring settings",
       {{"AT+CLIP=1;+CRC=1\r", "AT+CLIP=1;+CRC=1\r\r\nOK\r\n"},
        {"AT+CLIP?\r", "AT+CLIP?\r\r\n+CLIP: 1,1\r\n\r\nOK\r\n"},
        {"AT+CRC?\r", "AT+CRC?\r\r\n+CRC: 1\r\n\r\nOK\r\n"},
        {"AT+CLIR=1\r", "AT+CLIR=1\r\r\nOK\r\n"},
        {"AT+CLIR?\r", "AT+CLIR?\r\r\n+CLIR: 1,4\r\n\r\nOK\r\n"},
        {"AT+CLIR=3\r", "AT+CLIR=3\r\r\nERROR\r\n"}}},
      {"auto answer register",
       {{"ATS0=2\r", "ATS0=2\r\r\nOK\r\n"},
        {"ATS0?\r", "ATS0?\r\r\n002\r\n\r\nOK\r\n"},
        {"ATS0=256\r", "ATS0=256\r\r\nERROR\r\n"}}},
  };
  for (const auto& c : cases) Play(c);
}

TEST(Dialogue, UssdRequestIsAnsweredAfterTheOk) {
  // The answer to a USSD request arrives as an unsolicited +CUSD after the OK. An empty request
  // string is refused with +CME ERROR 25. AT+CUSD=1 with no string only turns USSD on and answers
  // OK.
  const Conversation cases[] = {
      {"answer follows OK",
       {{"AT+CUSD=1,\"*100#\",15\r",
         "AT+CUSD=1,\"*100#\",15\r\r\nOK\r\n\r\n+CUSD: 0,\"Your balance is 10.00\",15\r\n"},
        {"AT+CUSD?\r", "AT+CUSD?\r\r\n+CUSD: 1\r\n\r\nOK\r\n"}}},
      {"empty request",
       {{"AT+CMEE=1;+CUSD=1,\"\",15\r", "AT+CMEE=1;+CUSD=1,\"\",15\r\r\n+CME ERROR: 25\r\n"}}},
      {"enable only", {{"AT+CUSD=1\r", "AT+CUSD=1\r\r\nOK\r\n"}}},
  };
  for (const auto& c : cases) Play(c);
}

TEST(Dialogue, PhoneBookReadWriteAndRanges) {
  // AT+CPBW with an empty index writes to the first free slot, which here is 1. The SM book has
  // 250 entries and ME has 500, with up to 40 digits and 18 characters of name. A range read lists
  // only the filled entries, so an empty range gives just OK. AT+CPBW with only an index deletes
  // that entry. An index of 0, an index past the end, or a reversed range gives +CME ERROR 21. A
  // name that is too long gives 24, and an unknown storage gives 4.
  Play({"phone book",
        {{"AT+CMEE=1\r", "AT+CMEE=1\r\r\nOK\r\n"},
         {"AT+CPBS=?\r", "AT+CPBS=?\r\r\n+CPBS: (\"ME\",\"ON\",\"SM\")\r\n\r\nOK\r\n"},
         {"AT+CPBS=\"SM\"\r", "AT+CPBS=\"SM\"\r\r\nOK\r\n"},
         {"AT+CPBR=?\r", "AT+CPBR=?\r\r\n+CPBR: (1-250),40,18\r\n\r\nOK\r\n"},
         {"AT+CPBW=?\r", "AT+CPBW=?\r\r\n+CPBW: (1-250),40,(129,145),18\r\n\r\nOK\r\n"},
         {"AT+CPBW=,\"+4917012\",145,\"Anna\"\r", "AT+CPBW=,\"+4917012\",145,\"Anna\"\r\r\nOK\r\n"},
         {"AT+CPBW=5,\"0301234\",129,\"Bob\"\r", "AT+CPBW=5,\"0301234\",129,\"Bob\"\r\r\nOK\r\n"},
         {"AT+CPBR=1,10\r",
          "AT+CPBR=1,10\r\r\n+CPBR: 1,\"+4917012\",145,\"Anna\"\r\n+CPBR: "
          "5,\"0301234\",129,\"Bob\"\r\n"
          "\r\nOK\r\n"},
         {"AT+CPBR=5\r", "AT+CPBR=5\r\r\n+CPBR: 5,\"0301234\",129,\"Bob\"\r\n\r\nOK\r\n"},
         {"AT+CPBR=2,4\r", "AT+CPBR=2,4\r\r\nOK\r\n"},
         {"AT+CPBS?\r", "AT+CPBS?\r\r\n+CPBS: \"SM\",2,250\r\n\r\nOK\r\n"},
         {"AT+CPBW=1\r", "AT+CPBW=1\r\r\nOK\r\n"},
         {"AT+CPBR=1,250\r", "AT+CPBR=1,250\r\r\n+CPBR: 5,\"0301234\",129,\"Bob\"\r\n\r\nOK\r\n"},
         {"AT+CPBR=0\r", "AT+CPBR=0\r\r\n+CME ERROR: 21\r\n"},
         {"AT+CPBR=3,251\r", "AT+CPBR=3,251\r\r\n+CME ERROR: 21\r\n"},
         {"AT+CPBR=4,2\r", "AT+CPBR=4,2\r\r\n+CME ERROR: 21\r\n"},
         {"AT+CPBW=1,\"1\",129,\"A name far too long\"\r",
          "AT+CPBW=1,\"1\",129,\"A name far too long\"\r\r\n+CME ERROR: 24\r\n"},
         {"AT+CPBS=\"XX\"\r", "AT+CPBS=\"XX\"\r\r\n+CME ERROR: 4\r\n"},
         {"AT+CPBS=\"ME\";+CPBR=?\r",
          "AT+CPBS=\"ME\";+CPBR=?\r\r\n+CPBR: (1-500),40,18\r\n\r\nOK\r\n"}}});
}

TEST(Dialogue, PhoneBookNamesAndUssdInTheCharacterSet) {
  // In UCS2, names, USSD text and the service centre address all travel as hex, while the number
  // type stays 145. Names are stored as text and returned in whatever character set is current, so
  // switching to IRA turns each character it cannot show into "?".
  Play({"UCS2",
        {{"ATE0;+CSCS=\"UCS2\"\r", "ATE0;+CSCS=\"UCS2\"\r\r\nOK\r\n"},
         {"AT+CPBW=1,\"+4930123\",145,\"0416043E0440043A0430\"\r", "\r\nOK\r\n"},  // Жорка
         {"AT+CPBR=1\r", "\r\n+CPBR: 1,\"+4930123\",145,\"0416043E0440043A0430\"\r\n\r\nOK\r\n"},
         {"AT+CSCS=\"IRA\";+CPBR=1\r", "\r\n+CPBR: 1,\"+4930123\",145,\"?????\"\r\n\r\nOK\r\n"},
         {"AT+CSCS=\"UCS2\";+CUSD=1,\"002A0031003000300023\",15\r",
          "\r\nOK\r\n\r\n+CUSD: "
          "0,"
          "\"0059006F00750072002000620061006C0061006E00630065002000690073002000310030002E00300030\""
          ",15\r\n"},
         {"AT+CSCA?\r",
          "\r\n+CSCA: "
          "\"002B003400340037003700380035003000310036003000300035\",145\r\n\r\nOK\r\n"}}});
}

TEST(Dialogue, EachModelOffersItsOwnCharacterSets) {
  // Each profile lists its own character sets in AT+CSCS=?. A set that a profile does not offer is
  // refused with a plain ERROR. ATZ brings the Huawei profile back to its default of GSM.
  const Conversation cases[] = {
      {"MC35i",
       {{"AT+CSCS=?\r", "AT+CSCS=?\r\r\n+CSCS: (\"GSM\",\"UCS2\")\r\n\r\nOK\r\n"},
        {"AT+CSCS?\r", "AT+CSCS?\r\r\n+CSCS: \"GSM\"\r\n\r\nOK\r\n"},
        {"AT+CSCS=\"IRA\"\r", "AT+CSCS=\"IRA\"\r\r\nERROR\r\n"}},
       "siemens-mc35i"},
      {"Huawei",
       {{"AT+CSCS=?\r", "AT+CSCS=?\r\r\n+CSCS: (\"IRA\",\"GSM\",\"UCS2\")\r\n\r\nOK\r\n"},
        {"AT+CSCS=\"UCS2\";+CSCS?\r", "AT+CSCS=\"UCS2\";+CSCS?\r\r\n+CSCS: \"UCS2\"\r\n\r\nOK\r\n"},
        {"ATZ;+CSCS?\r", "ATZ;+CSCS?\r\r\n+CSCS: \"GSM\"\r\n\r\nOK\r\n"}},
       "huawei-e220"},
      {"ZTE",
       {{"AT+CSCS=?\r", "AT+CSCS=?\r\r\n+CSCS: (\"IRA\",\"GSM\",\"UCS2\")\r\n\r\nOK\r\n"}},
       "zte"},
  };
  for (const auto& c : cases) Play(c);
}

TEST(Dialogue, QuirksChangeTheBytes) {
  struct QuirkCase {
    const char* quirk;
    Step step;
  };
  // Each quirk is checked against the generic answer it alters. Examples include dropping the OK
  // after +CPIN, dropping the space after "ERROR:", adding a "+CGMI: " prefix, changing the
  // AT+CPMS=? lists, and moving the +CUSD reply ahead of the OK.
  const QuirkCase cases[] = {
      {"cpin-without-ok", {"AT+CPIN?\r", "AT+CPIN?\r\r\n+CPIN: READY\r\n"}},
      {"cpin-ready-without-ok", {"AT+CPIN?\r", "AT+CPIN?\r\r\n+CPIN: READY\r\n"}},  // old name
      {"command-not-support", {"AT+FOO\r", "AT+FOO\r\r\nCOMMAND NOT SUPPORT\r\n"}},
      {"cme-error-without-space",
       {"AT+CMEE=1;+CPBR=0\r", "AT+CMEE=1;+CPBR=0\r\r\n+CME ERROR:21\r\n"}},
      {"identity-prefix", {"AT+CGMI\r", "AT+CGMI\r\r\n+CGMI: TAVOREL\r\n\r\nOK\r\n"}},
      {"cpms-test-bare",
       {"AT+CPMS=?\r", "AT+CPMS=?\r\r\n+CPMS: \"SM\",\"SM\",\"SM\"\r\n\r\nOK\r\n"}},
      {"cpms-test-nested",
       {"AT+CPMS=?\r",
        "AT+CPMS=?\r\r\n+CPMS: "
        "((\"SM\",\"ME\",\"SR\"),(\"SM\",\"ME\"),(\"SM\",\"ME\"))\r\n\r\nOK\r\n"}},
      {"cusd-before-ok",
       {"AT+CUSD=1,\"*1#\"\r",
        "AT+CUSD=1,\"*1#\"\r\r\n+CUSD: 0,\"Your balance is 10.00\",15\r\n\r\nOK\r\n"}},
  };
  for (const auto& c : cases) {
    // A fresh World and a copy of the generic profile for each case, so only one quirk is ever
    // switched on at a time.
    World world;
    ModelProfile profile = GenericProfile();
    // SetQuirk returns false for a name it does not know. ASSERT stops the test here, so that the
    // byte check below cannot run against an unchanged profile.
    ASSERT_TRUE(SetQuirk(profile.quirks, c.quirk, true)) << c.quirk;
    Dialogue dialogue(world, profile);
    EXPECT_EQ(Answer(dialogue, c.step.send), c.step.expect) << c.quirk;
  }
  Quirks quirks;
  EXPECT_FALSE(SetQuirk(quirks, "no-such-quirk", true));
}

// With boot-noise on, the first two answers are plain, and the third has a ^BOOT line placed
// before its OK.
TEST(Dialogue, BootNoiseComesInsideEveryThirdAnswer) {
  World world;
  ModelProfile profile = GenericProfile();
  SetQuirk(profile.quirks, "boot-noise", true);
  Dialogue dialogue(world, profile);
  EXPECT_EQ(Answer(dialogue, "AT\r"), "AT\r\r\nOK\r\n");
  EXPECT_EQ(Answer(dialogue, "AT\r"), "AT\r\r\nOK\r\n");
  EXPECT_EQ(Answer(dialogue, "AT\r"), "AT\r\r\n^BOOT:91409020,0,0,0,6\r\n\r\nOK\r\n");
}

}  // namespace
}  // namespace tavorel::modemsim
