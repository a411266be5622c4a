// Virtual ports as later tests use them: registered under a port name, spoken to from the
// master side, and the two ways a port goes away.
#include "platform/virtual_port.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/port_registry.h"
#include "platform/serial_port.h"
#include "support/temp_port_map.h"
#include "support/virtual_serial.h"

namespace tavorel::platform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Scans ListPorts for an exact, case-sensitive name match.
bool Listed(const std::string& name) {
  for (const PortEntry& port : ListPorts()) {
    if (port.name == name) return true;
  }
  return false;
}

// DeviceForPort finds the port from " com7\t", so lookups ignore surrounding whitespace and letter
// case, while ListPorts reports the name as registered.
TEST(VirtualPort, RegistersItsSlaveUnderTheName) {
  test::TempPortMap map;
  const auto modem = map.AddVirtualPort("COM7");
  EXPECT_EQ(fs::read_symlink(modem->LinkPath()), modem->DevicePath());
  EXPECT_EQ(modem->LinkPath(), map.Dir() / "COM7");
  EXPECT_EQ(DeviceForPort(" com7\t"), modem->DevicePath());
  ASSERT_TRUE(Listed("COM7"));
}

// A stale link to a missing pts device is replaced rather than kept or refused, and the "new/dir"
// directories that were never made beforehand are created by the constructor.
TEST(VirtualPort, CreatesTheMapDirectoryAndReplacesAStaleLink) {
  test::TempPortMap map;
  const fs::path dir = map.Dir() / "nested" / "ports";
  fs::create_directories(dir);
  fs::create_symlink("/dev/pts/does-not-exist", dir / "COM3");
  VirtualPort modem(dir, "COM3");
  EXPECT_EQ(fs::read_symlink(dir / "COM3"), modem.DevicePath());
  VirtualPort fresh(map.Dir() / "new" / "dir", "COM4");
  EXPECT_TRUE(fs::is_symlink(fresh.LinkPath()));
}

// ReadUntil returns everything read so far, not just up to the marker: the marker "AT\r" is found,
// yet "AT\rATI\r" comes back. With nothing arriving before the deadline it returns an empty string
// rather than failing.
TEST(VirtualPort, BothSidesTalkAndReadUntilReturnsEverything) {
  test::TempPortMap map;
  const auto modem = map.AddVirtualPort("COM7");
  SerialPort port;
  ASSERT_TRUE(port.Open(modem->DevicePath())) << port.LastErrorText();
  std::size_t written = 0;
  ASSERT_TRUE(port.Write("AT\rATI\r", 7, written));
  EXPECT_EQ(modem->ReadUntil("AT\r", 2s), "AT\rATI\r");  // all read, past the marker too
  modem->Write("\r\nOK\r\n");
  EXPECT_EQ(test::ReadWithin(port, 6), "\r\nOK\r\n");
  EXPECT_EQ(modem->ReadUntil("never", 20ms), "");  // time is up: what came, nothing here
}

// Bytes the modem writes before any open are kept for the first opener. The second round opens the
// device anew, and the line still carries traffic both ways.
TEST(VirtualPort, LineSurvivesTheDriverReopening) {
  test::TempPortMap map;
  const auto modem = map.AddVirtualPort("COM7");
  modem->Write("RING\r\n");  // said before anyone opened: kept for the opener
  for (int round = 0; round < 2; ++round) {
    SerialPort port;
    ASSERT_TRUE(port.Open(modem->DevicePath())) << port.LastErrorText();
    if (round == 0) {
      EXPECT_EQ(test::ReadWithin(port, 6), "RING\r\n");
    }
    std::size_t written = 0;
    ASSERT_TRUE(port.Write("AT\r", 3, written));
    EXPECT_EQ(modem->ReadUntil("\r", 2s), "AT\r");
    modem->Write("OK\r\n");
    EXPECT_EQ(test::ReadWithin(port, 4), "OK\r\n");
  }
}

// Once the master closes, reads on the slave fail with EIO, the device node and its registration
// both disappear, ReadAvailable gives an empty string, and a later Write throws std::system_error.
TEST(VirtualPort, ModemGoneHangsUpTheDriverAndTheDeviceVanishes) {
  test::TempPortMap map;
  const auto modem = map.AddVirtualPort("COM7");
  SerialPort port;
  ASSERT_TRUE(port.Open(modem->DevicePath())) << port.LastErrorText();
  modem->CloseMaster();
  std::size_t count = 0;
  EXPECT_FALSE(port.BytesWaiting(count));
  EXPECT_EQ(port.LastErrorText(), SystemErrorText(EIO));
  // Linux removes /dev/pts/N with its master, so the port also leaves the list.
  EXPECT_FALSE(fs::exists(modem->DevicePath()));
  EXPECT_FALSE(Listed("COM7"));
  EXPECT_EQ(DeviceForPort("COM7"), std::nullopt);
  EXPECT_EQ(modem->ReadAvailable(), "");
  EXPECT_THROW(modem->Write("OK\r\n"), std::system_error);
}

// Unregister removes only the link, and the open line keeps working. symlink_status is checked so
// that a dangling link would still count as present. A second Unregister does not throw.
TEST(VirtualPort, UnregisteredPortLeavesTheListButTheLineStillWorks) {
  test::TempPortMap map;
  const auto modem = map.AddVirtualPort("COM7");
  SerialPort port;
  ASSERT_TRUE(port.Open(modem->DevicePath()));
  modem->Unregister();
  EXPECT_FALSE(fs::exists(fs::symlink_status(modem->LinkPath())));
  EXPECT_FALSE(Listed("COM7"));
  EXPECT_EQ(DeviceForPort("COM7"), std::nullopt);
  modem->Write("OK\r\n");
  EXPECT_EQ(test::ReadWithin(port, 4), "OK\r\n");
  modem->Unregister();  // twice is fine
}

// Registering COM7 a second time takes over the link. Destroying the first port then leaves that
// link alone, because it now points at the second device, while destroying the second removes it.
TEST(VirtualPort, DestructorRemovesOnlyItsOwnLink) {
  test::TempPortMap map;
  auto first = map.AddVirtualPort("COM7");
  auto second = map.AddVirtualPort("COM7");  // takes the name over
  first.reset();
  EXPECT_EQ(DeviceForPort("COM7"), second->DevicePath());
  const fs::path link = second->LinkPath();
  second.reset();
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

}  // namespace
}  // namespace tavorel::platform
