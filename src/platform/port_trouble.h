#pragma once
// What to tell the operator when a serial device cannot be opened: the system's text, and for
// the two usual causes on Linux (no permission, another program holding the device) what to do.

#include <string>

namespace tavorel::platform {

// The system's text for `error` (from opening `devicePath`), followed for the usual causes by
// the way out, for example
//   "Permission denied (add yourself to the dialout group: sudo usermod -aG dialout $USER, then
//    log in again)"
//   "Device or resource busy (in use by minicom (pid 4242))"
// When ModemManager holds the device, or may hold it unseen, the udev rule that makes it leave
// the device alone is named too.
std::string ExplainOpenFailure(const std::string& devicePath, int error);

// " (in use by minicom (pid 4242))" when other programs are seen holding `devicePath`, else
// empty: for lists of ports. Opens nothing.
std::string BusyNote(const std::string& devicePath);

}  // namespace tavorel::platform
