/*
 * Tests the driver's conversions between port names, baud rates and their enum values, and its
 * view of the system's serial ports. The conversion tests need no hardware: each builds a
 * TDirectGsm and checks both directions. Port, SetPort and SetCustomPortName share one stored port
 * name, so the order of those calls decides what Port reads. The ExistingPorts fixture points
 * TAVOREL_DEVICE_ROOT at an empty temporary directory and registers virtual ports in a temporary
 * port map, so only the ports a test adds are listed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "direct_driver/direct_gsm.h"
#include "support/temp_port_map.h"

namespace tavorel::direct_driver {
namespace {

// One row: the text handed to StringToCommPort and the port it must give.
struct PortNameCase {
  std::string text;
  TCommPort port;
};

class StringToCommPortCases : public testing::TestWithParam<PortNameCase> {};

TEST_P(StringToCommPortCases, MapsTextToPort) {
  TDirectGsm gsm;
  // The quotes make blanks in a failing row's text visible.
  EXPECT_EQ(gsm.StringToCommPort(GetParam().text), GetParam().port)
      << '"' << GetParam().text << '"';
}

// Per the rows, surrounding blanks are trimmed and case is ignored. Only COM1 to COM254 without a
// leading zero, sign, inner blank or trailing character give a COM port. Everything else gives
// spCustom, including empty text and a digit run too long for an int.
INSTANTIATE_TEST_SUITE_P(
    Names, StringToCommPortCases,
    testing::Values(PortNameCase{"COM1", spCOM1}, PortNameCase{"  com7 \t", ComPort(7)},
                    PortNameCase{"Com254", spCOM254}, PortNameCase{"COM255", spCustom},
                    PortNameCase{"COM0", spCustom}, PortNameCase{"", spCustom},
                    PortNameCase{"vcom1", spCustom}, PortNameCase{"COM01", spCustom},
                    PortNameCase{"COM+3", spCustom}, PortNameCase{"COM3x", spCustom},
                    PortNameCase{"COM 3", spCustom}, PortNameCase{"COM", spCustom},
                    PortNameCase{"COM99999999999999999999", spCustom},
                    PortNameCase{"/dev/ttyUSB0", spCustom}));

// With no custom name set, spCustom names as "vcom1".
TEST(CommPortToString, NamesEveryKindOfPort) {
  TDirectGsm gsm;
  EXPECT_EQ(gsm.CommPortToString(spNone), "");
  EXPECT_EQ(gsm.CommPortToString(spCOM1), "COM1");
  EXPECT_EQ(gsm.CommPortToString(ComPort(150)), "COM150");
  EXPECT_EQ(gsm.CommPortToString(spCOM254), "COM254");
  EXPECT_EQ(gsm.CommPortToString(spCustom), "vcom1");
}

// Because spNone stores the empty name, there is no separate "none" state to read back.
TEST(Port, NewComponentReadsCustomUntilAPortIsSet) {
  TDirectGsm gsm;
  EXPECT_EQ(gsm.Port(), spCustom);
  gsm.SetPort(ComPort(7));
  EXPECT_EQ(gsm.Port(), ComPort(7));
  gsm.SetPort(spNone);  // stores the empty name, which reads as custom
  EXPECT_EQ(gsm.Port(), spCustom);
}

TEST(CustomPortName, IsTrimmedAndFollowedByACustomPort) {
  TDirectGsm gsm;
  gsm.SetCustomPortName("  /dev/ttyUSB0  ");
  EXPECT_EQ(gsm.CustomPortName(), "/dev/ttyUSB0");
  EXPECT_EQ(gsm.CommPortToString(spCustom), "/dev/ttyUSB0");
  // Port reads custom (empty FPort), so the name was copied into FPort: setting the port to
  // custom again changes nothing, and a COM port replaces it.
  gsm.SetPort(spCustom);
  EXPECT_EQ(gsm.Port(), spCustom);
  gsm.SetPort(ComPort(3));
  gsm.SetCustomPortName("CNCA0");  // port is COM3: FPort keeps COM3
  EXPECT_EQ(gsm.Port(), ComPort(3));

  // A name of blanks only trims to empty, so spCustom falls back to "vcom1".
  gsm.SetCustomPortName(" \t ");
  EXPECT_EQ(gsm.CommPortToString(spCustom), "vcom1");
}

// One row: a speed in baud and its enum value, which must convert into each other both ways.
struct BaudCase {
  int value;
  TBaudRate rate;
};

class BaudRateCases : public testing::TestWithParam<BaudCase> {};

TEST_P(BaudRateCases, ConvertsBothWays) {
  TDirectGsm gsm;
  EXPECT_EQ(gsm.IntToBaudRate(GetParam().value), GetParam().rate);
  EXPECT_EQ(gsm.BaudRateToInt(GetParam().rate), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Rates, BaudRateCases,
                         testing::Values(BaudCase{75, br000075}, BaudCase{134, br000134},
                                         BaudCase{7200, br007200}, BaudCase{9600, br009600},
                                         BaudCase{128000, br128000}, BaudCase{256000, br256000},
                                         BaudCase{921600, br921600}));

// brCustom converts back to the stored custom rate, which is 0 on a new driver, not to the speed
// that produced it.
TEST(BaudRate, UnknownSpeedIsCustomAndCustomReadsCustomBaudRate) {
  TDirectGsm gsm;
  EXPECT_EQ(gsm.IntToBaudRate(12345), brCustom);
  EXPECT_EQ(gsm.IntToBaudRate(0), brCustom);
  EXPECT_EQ(gsm.BaudRateToInt(brCustom), 0);  // CustomBaudRate, not 12345
  gsm.SetCustomBaudRate(250000);
  EXPECT_EQ(gsm.BaudRateToInt(brCustom), 250000);
}

// SetCustomBaudRate before brCustom only stores the rate, and selecting brCustom then takes it.
// Once custom, a new rate re-maps FBaudRate, so a named speed leaves custom.
TEST(BaudRate, DefaultsTo4800AndCustomSpeedFollowsWhileCustom) {
  TDirectGsm gsm;
  EXPECT_EQ(gsm.BaudRate(), br004800);
  gsm.SetCustomBaudRate(12345);  // not custom yet: only stored
  EXPECT_EQ(gsm.BaudRate(), br004800);
  gsm.SetBaudRate(brCustom);  // FBaudRate takes CustomBaudRate
  EXPECT_EQ(gsm.BaudRate(), brCustom);
  EXPECT_EQ(gsm.BaudRateToInt(gsm.BaudRate()), 12345);
  gsm.SetCustomBaudRate(9600);  // custom: FBaudRate follows, and 9600 is a named speed
  EXPECT_EQ(gsm.BaudRate(), br009600);
}

}  // namespace
}  // namespace tavorel::direct_driver

namespace tavorel::direct_driver {
namespace {

// The system list, read through the real registry: a temporary port map and no discoverable
// devices (an empty device root), so the machine's own serial ports stay out of the answer.
class ExistingPorts : public testing::Test {
 protected:
  // mkdtemp rewrites the XXXXXX in place, so it needs the writable buffer of pattern. The last
  // argument 1 to setenv overwrites any value already set.
  ExistingPorts() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tavorel-devroot-XXXXXX").string();
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    deviceRoot_ = pattern;
    setenv("TAVOREL_DEVICE_ROOT", deviceRoot_.c_str(), 1);
  }
  // The variable is unset before its directory is removed, so nothing later reads a missing root.
  ~ExistingPorts() override {
    unsetenv("TAVOREL_DEVICE_ROOT");
    std::filesystem::remove_all(deviceRoot_);
  }

  std::filesystem::path deviceRoot_;
  test::TempPortMap map_;
  TDirectGsm gsm_;
};

// The port handles are held in locals so both ports stay registered for the whole test.
TEST_F(ExistingPorts, ComPortAndNonComDeviceGiveComAndCustom) {
  auto com3 = map_.AddVirtualPort("COM3");
  auto cnca0 = map_.AddVirtualPort("CNCA0");

  TCommPortSet expected;
  expected.Include(ComPort(3));
  expected.Include(spCustom);
  EXPECT_EQ(gsm_.GetExistingCommPorts(), expected);

  // "stale" checks that the list is replaced, not appended to.
  std::vector<std::string> names{"stale"};
  gsm_.GetExistingCommPortNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"CNCA0", "COM3"}));
}

// A port registered in lower case is listed upper-cased. A link to a path that does not exist is
// not listed.
TEST_F(ExistingPorts, NamesAreUpperCasedAndAbsentPortsAreNotListed) {
  auto port = map_.AddVirtualPort("com12");
  map_.AddLink("COM4", map_.Dir() / "no-such-device");  // dangling: absent

  std::vector<std::string> names;
  gsm_.GetExistingCommPortNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"COM12"}));
  EXPECT_TRUE(gsm_.IsExistingCommPort("com12"));
  EXPECT_FALSE(gsm_.IsExistingCommPort(" COM12"));  // upper-cased, not trimmed
  EXPECT_FALSE(gsm_.IsExistingCommPort("COM4"));
}

// A port leaves in two ways: its entry is unregistered, or its master end is closed so the device
// goes away.
TEST_F(ExistingPorts, PortThatLeftTheSystemIsNoLongerListed) {
  auto port = map_.AddVirtualPort("COM5");
  ASSERT_TRUE(gsm_.IsExistingCommPort("COM5"));
  port->Unregister();
  EXPECT_FALSE(gsm_.IsExistingCommPort("COM5"));

  auto other = map_.AddVirtualPort("COM6");
  ASSERT_TRUE(gsm_.IsExistingCommPort("COM6"));
  other->CloseMaster();  // the modem went away and its device with it
  EXPECT_FALSE(gsm_.IsExistingCommPort("COM6"));
}

// Even with no ports, the vector is emptied rather than left holding "COM1".
TEST_F(ExistingPorts, EmptySystemListGivesNothing) {
  std::vector<std::string> names{"COM1"};
  gsm_.GetExistingCommPortNames(names);
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(gsm_.GetExistingCommPorts().Empty());
}

}  // namespace
}  // namespace tavorel::direct_driver
