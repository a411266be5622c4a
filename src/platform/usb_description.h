#pragma once
// Who made the USB device behind a serial port, as its own descriptors say, so the operator can
// tell the modem from the GPS dongle: "HUAWEI Technologies HUAWEI Mobile, serial 1234".

#include <string>

#include "platform/port_registry.h"

namespace tavorel::platform {

// Maker, model and serial number of the USB device behind `devicePath` ("/dev/ttyUSB0"), read
// from sysfs (the tty's `device` link, up to the USB device's `manufacturer`, `product` and
// `serial`), in Windows-1252. A missing maker is given as the vendor and product ids, as udev
// does ("1a86:7523 USB Serial"); any other missing part is left out. Empty for a device that is
// not on USB or not a tty of `roots`. Reads a few hundred bytes at most; control characters and
// invalid UTF-8 in the device's strings never get through.
std::string UsbDescription(const std::string& devicePath, const DeviceRoots& roots);
// The same under DefaultDeviceRoots().
std::string UsbDescription(const std::string& devicePath);

}  // namespace tavorel::platform
