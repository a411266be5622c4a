// The port picker: entries from the component, the selection follows the port number, and
// only the operator's pick changes the port.

#include "serial_comm/port_picker.h"

#include <gtest/gtest.h>

#include "serial_fixture.h"
#include "support/fake_sysfs.h"

namespace tavorel::serial_comm {
namespace {

// COM3 and COM7 are enumerated and port 7 is chosen before the picker is attached, so the picker
// starts with COM7 selected. OnChange counts the picker's change notifications.
class PortPickerTest : public test::SerialFixture {
 protected:
  void SetUp() override {
    com3_ = map_.AddVirtualPort("COM3");
    com7_ = map_.AddVirtualPort("COM7");
    comm_.Update();
    comm_.SetComPortNo(7);
    picker_.OnChange = [this](TPortPicker&) { ++changes_; };
    picker_.SetComm(&comm_);
  }

  std::unique_ptr<platform::VirtualPort> com3_;
  std::unique_ptr<platform::VirtualPort> com7_;
  TPortPicker picker_;
  int changes_ = 0;
};

// Entries are "COMn (device path)", in the order of the port numbers, and the selection is the
// entry of the current port.
TEST_F(PortPickerTest, ListsTheEnumeratedPortsWithTheirDevicesAndShowsTheCurrentOne) {
  ASSERT_EQ(picker_.Count(), 2);
  EXPECT_EQ(picker_.ItemText(0), "COM3 (" + com3_->DevicePath() + ")");
  EXPECT_EQ(picker_.ItemIndex(), 1);
  EXPECT_EQ(picker_.Text(), "COM7 (" + com7_->DevicePath() + ")");
}

// A USB device says who made it in the list; the port text the settings keep leaves that out.
TEST_F(PortPickerTest, UsbDevicesShowTheirMakerModelAndSerialNumber) {
  // A fake USB tty under the fake sysfs root is numbered COM1, so it comes first. Its maker, model
  // and serial number appear in the entry, while its vendor id does not.
  test::AddFakeUsbTty(noDevices_.Root(), "ttyUSB0",
                      {{"idVendor", "12d1\n"},
                       {"manufacturer", "HUAWEI Technologies\n"},
                       {"product", "HUAWEI Mobile\n"},
                       {"serial", "1234\n"}});
  comm_.Update();
  ASSERT_EQ(picker_.Count(), 3);
  const std::string usb = (noDevices_.Root() / "dev" / "ttyUSB0").string();
  EXPECT_EQ(picker_.ItemText(0),
            "COM1 (" + usb + ", HUAWEI Technologies HUAWEI Mobile, serial 1234)");
  EXPECT_EQ(picker_.ItemText(1), "COM3 (" + com3_->DevicePath() + ")");  // not on USB
  picker_.Pick(0);
  EXPECT_EQ(comm_.ComPortNo(), 1);
  EXPECT_EQ(picker_.Text(), picker_.ItemText(0));
  // PortText drops the USB description and keeps only the name and device path. With nothing
  // selected it is empty.
  EXPECT_EQ(picker_.PortText(), "COM1 (" + usb + ")");
  picker_.SetItemIndex(-1);
  EXPECT_EQ(picker_.PortText(), "");
}

// Selecting from code leaves the port number at 7. An index outside the list selects nothing and
// gives an empty Text.
TEST_F(PortPickerTest, SelectingFromCodeOnlySelects) {
  picker_.SetItemIndex(0);
  EXPECT_EQ(picker_.ItemIndex(), 0);
  EXPECT_EQ(comm_.ComPortNo(), 7);
  picker_.SetItemIndex(5);  // outside the list: nothing selected
  EXPECT_EQ(picker_.ItemIndex(), -1);
  EXPECT_EQ(picker_.Text(), "");
}

// Only Pick sets the port. A new port after Update raises OnChange and refills the list, and the
// selection follows the port number, including to -1 when no listed port has it.
TEST_F(PortPickerTest, PickingSetsThePortAndTheComponentsChangesRefillIt) {
  picker_.Pick(0);
  EXPECT_EQ(comm_.ComPortNo(), 3);
  EXPECT_EQ(picker_.ItemIndex(), 0);
  auto com9 = map_.AddVirtualPort("COM9");
  const int before = changes_;
  comm_.Update();
  EXPECT_GT(changes_, before);
  EXPECT_EQ(picker_.Count(), 3);
  EXPECT_EQ(picker_.ItemIndex(), 0);
  comm_.SetComPortNo(9);
  EXPECT_EQ(picker_.ItemIndex(), 2);
  comm_.SetComPortNo(55);  // no listed port has it
  EXPECT_EQ(picker_.ItemIndex(), -1);
}

// With reset on, refilling after Update leaves no entry selected, though port 7 is still in the
// list.
TEST_F(PortPickerTest, ResetOnChangedLeavesNothingSelected) {
  picker_.SetResetOnChanged(true);
  comm_.Update();
  EXPECT_EQ(picker_.ItemIndex(), -1);
}

// Two pickers are attached to a component that is destroyed at the end of the block. This one must
// drop its pointer to it and refill to an empty list.
TEST_F(PortPickerTest, OutlivingItsComponentIsSafe) {
  {
    TSerialComm shortLived(loop_.env);
    TPortPicker other;
    other.SetComm(&shortLived);
    picker_.SetComm(&shortLived);
  }
  EXPECT_EQ(picker_.Comm(), nullptr);
  picker_.Refill();
  EXPECT_EQ(picker_.Count(), 0);
}

}  // namespace
}  // namespace tavorel::serial_comm
