// Maker, model and serial number of USB serial devices, read from fake sysfs trees.
#include "platform/usb_description.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "support/fake_sysfs.h"
#include "support/temp_dir.h"

namespace tavorel::platform {
namespace {

namespace fs = std::filesystem;
using test::SysFiles;

// Picks the branch of the switch in Describes that builds the fake tree: a USB device with its
// files, a platform UART, a device link whose target is removed, or a plain file with no sysfs
// entry for its name.
enum class Layout { kUsb, kPlatform, kDanglingLink, kNoSysEntry };

// One table row: title names the instantiated test and is what PrintTo shows, tty is the device
// name looked up under the fake dev directory, and expected is the whole string UsbDescription
// must return, empty where no description is given.
struct DescriptionCase {
  const char* title;
  const char* tty;
  Layout layout;
  SysFiles files;  // the USB device's files
  std::string expected;
};

// Lets gtest print a failing case by its title rather than as raw bytes of the struct.
void PrintTo(const DescriptionCase& c, std::ostream* os) {
  *os << c.title;
}

class UsbDescriptionTest : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(UsbDescriptionTest, Describes) {
  const DescriptionCase& c = GetParam();
  test::TempDir root;
  switch (c.layout) {
    case Layout::kUsb:
      test::AddFakeUsbTty(root.Path(), c.tty, c.files);
      break;
    case Layout::kPlatform: {
      const fs::path uart = test::AddFakeTty(root.Path(), c.tty, "platform/serial8250/tty/ttyS0");
      // Puts a manufacturer file two directories above the path AddFakeTty returns, so a non-USB
      // device still has maker text nearby; the empty expected result shows that text must not be
      // used.
      std::ofstream(uart.parent_path().parent_path() / "manufacturer") << "not a USB device\n";
      break;
    }
    case Layout::kDanglingLink:
      // The link is made first and its target removed next, which leaves a dangling device link.
      test::AddFakeTty(root.Path(), c.tty, "pci0000:00/gone");
      fs::remove(root.Path() / "sys" / "devices" / "pci0000:00" / "gone");
      break;
    case Layout::kNoSysEntry:
      // Writes a one-byte file directly under the root, not under dev or sys, so no sysfs tty
      // entry exists for the name.
      std::ofstream(root.Path() / c.tty).put('\0');
      break;
  }
  // Points UsbDescription at the fake dev and sys/class/tty directories instead of the real system
  // ones.
  const DeviceRoots roots{root.Path() / "dev", root.Path() / "sys" / "class" / "tty"};
  EXPECT_EQ(UsbDescription((roots.dev / c.tty).string(), roots), c.expected);
}

// The full set of five files. Each value ends in a newline, and the expected results show that
// newline is not kept.
const SysFiles kE220 = {{"idVendor", "12d1\n"},
                        {"idProduct", "1003\n"},
                        {"manufacturer", "HUAWEI Technologies\n"},
                        {"product", "HUAWEI Mobile\n"},
                        {"serial", "1234\n"}};

// The name lambda turns each title into the test name, so titles must stay unique and valid
// identifiers. In OddBytes the 17 manufacturer bytes lose ESC, NUL, DEL, the C1 pair C2 85 and CR
// LF; C3 A9 becomes the single byte E9 and the stray FF becomes '?', giving "[2JMod\xe9m?". The
// 500-byte product is cut to 64 'P', and "serial/x" turns serial into a directory, so no ",
// serial" part appears.
INSTANTIATE_TEST_SUITE_P(
    FakeTrees, UsbDescriptionTest,
    ::testing::Values(
        DescriptionCase{"UsbSerialWithAllThree", "ttyUSB0", Layout::kUsb, kE220,
                        "HUAWEI Technologies HUAWEI Mobile, serial 1234"},
        DescriptionCase{"AcmWithoutSerial",
                        "ttyACM0",
                        Layout::kUsb,
                        {{"idVendor", "1546\n"},
                         {"idProduct", "01a7\n"},
                         {"manufacturer", "u-blox AG - www.u-blox.com\n"},
                         {"product", "u-blox 7 - GPS/GNSS Receiver\n"}},
                        "u-blox AG - www.u-blox.com u-blox 7 - GPS/GNSS Receiver"},
        DescriptionCase{
            "NoMakerStringGivesTheIds",
            "ttyUSB1",
            Layout::kUsb,
            {{"idVendor", "1a86\n"}, {"idProduct", "7523\n"}, {"product", "USB Serial\n"}},
            "1a86:7523 USB Serial"},
        DescriptionCase{"NoStringsAndOddIds",
                        "ttyUSB2",
                        Layout::kUsb,
                        {{"idVendor", "12d1\n"}, {"idProduct", "10;rm\n"}, {"serial", "\n"}},
                        ""},
        // Controls (C0, DEL, C1 as UTF-8) go, invalid UTF-8 becomes '?', UTF-8 becomes
        // Windows-1252, a part is cut at 64 characters and a file that is not one is skipped.
        DescriptionCase{
            "OddBytes",
            "ttyACM1",
            Layout::kUsb,
            {{"idVendor", "0000\n"},
             {"manufacturer", std::string("\x1b[2JMod\0\x7f\xc2\x85\xc3\xa9m\r\n\xff", 17)},
             {"product", std::string(500, 'P')},
             {"serial/x", "not a file"}},
            "[2JMod\xe9m? " + std::string(64, 'P')},
        DescriptionCase{"NotUsb", "ttyS0", Layout::kPlatform, {}, ""},
        DescriptionCase{"DanglingDeviceLink", "ttyUSB3", Layout::kDanglingLink, {}, ""},
        DescriptionCase{"NoSysfsEntry", "5", Layout::kNoSysEntry, {}, ""}),
    [](const auto& p) { return std::string(p.param.title); });

}  // namespace
}  // namespace tavorel::platform
