#pragma once
// TPortPicker: the model of the port drop-down list. It lists the ports its serial component
// enumerated ("COM7 (/dev/pts/5)", "COM3 (/dev/ttyUSB0, HUAWEI Technologies HUAWEI Mobile,
// serial 1234)" for a USB device that says who made it), refills itself whenever the component
// reports a change (showing the port with the current number), and the operator's pick sets the
// component's port number. Selecting an entry from code has no other effect. Main thread only.

#include <functional>
#include <string>
#include <vector>

#include "serial_comm/serial_comm.h"

namespace tavorel::serial_comm {

class TPortPicker {
 public:
  TPortPicker() = default;
  ~TPortPicker();
  TPortPicker(const TPortPicker&) = delete;
  TPortPicker& operator=(const TPortPicker&) = delete;

  // Links the picker to a component (or to none) and refills it.
  void SetComm(TSerialComm* comm);
  TSerialComm* Comm() const { return comm_; }
  // True: a refill leaves nothing selected instead of the port with the current number.
  bool ResetOnChanged() const { return resetOnChanged_; }
  void SetResetOnChanged(bool reset) { resetOnChanged_ = reset; }

  int Count() const { return static_cast<int>(items_.size()); }
  const TCommDevice& Device(int index) const { return items_.at(static_cast<std::size_t>(index)); }
  // The entry as listed: port, device and, when known, the USB device's description.
  std::string ItemText(int index) const;
  // The port and its device alone ("COM3 (/dev/ttyUSB0)"): what the settings keep, so a
  // description that comes and goes with the device does not change them.
  std::string ItemPortText(int index) const;
  // -1: nothing selected. An index outside the list selects nothing.
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int index);
  // The text shown: the selected entry's, or nothing.
  std::string Text() const;
  // The selected entry's ItemPortText, or nothing.
  std::string PortText() const;
  // The operator picked an entry: it is selected and becomes the component's port.
  void Pick(int index);
  // Reads the component's ports again (the component calls it on every change).
  void Refill();

  // The entries or the selection changed.
  std::function<void(TPortPicker& sender)> OnChange;

 private:
  friend class TSerialComm;
  void Changed();

  TSerialComm* comm_ = nullptr;
  bool resetOnChanged_ = false;
  std::vector<TCommDevice> items_;
  int itemIndex_ = -1;
};

}  // namespace tavorel::serial_comm
