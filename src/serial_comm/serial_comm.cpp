/*
 * Turns the system's port list into numbered devices and runs one port. Open finds the device for
 * number_, opens it, applies the line settings and watches its descriptor through the
 * environment's event source. OnReadable hands each received block to the attached data processor.
 * No-port, open, settings and short-write failures go to OnCommError. A failed read or write
 * closes the port and is reported as a lost device, first to the processor and then to
 * OnCommError. Changes to the port list or the port number refill the linked pickers, and the
 * shared alive_ flag lets a running frame notice that a handler destroyed the component.
 */
#include "serial_comm/serial_comm.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>

#include "platform/port_registry.h"
#include "platform/port_trouble.h"
#include "platform/text.h"
#include "platform/usb_description.h"
#include "serial_comm/data_processor.h"
#include "serial_comm/port_picker.h"

namespace tavorel::serial_comm {
namespace {

// Blocks per wake-up, so one burst cannot hold the main thread.
constexpr int kReadsPerWakeUp = 16;
// With kReadsPerWakeUp, at most 16 × 4096 = 65536 bytes are read per wake-up into a block on
// OnReadable's stack.
constexpr std::size_t kReadBlock = 4096;

// 3 for "COM3" (letters in any case); nothing for other names or numbers out of range.
std::optional<std::uint16_t> ComNumber(const std::string& name) {
  // Example: " com12 " trims and upper-cases to "COM12", which gives 12. "COM0" and "COM70000"
  // give nothing. The length limit of 8 keeps the number to five digits, so n cannot overflow.
  const std::string upper = platform::UpperCaseAscii(platform::Trim(name));
  if (upper.size() < 4 || upper.size() > 8 || upper.compare(0, 3, "COM") != 0) return {};
  unsigned long n = 0;
  for (std::size_t i = 3; i < upper.size(); ++i) {
    if (upper[i] < '0' || upper[i] > '9') return {};
    n = n * 10 + static_cast<unsigned long>(upper[i] - '0');
  }
  if (n == 0 || n > 0xFFFF) return {};
  return static_cast<std::uint16_t>(n);
}

platform::LineSettings LineSettingsOf(const TCommSettings& s) {
  platform::LineSettings line;
  line.baudRate = s.baudRate;
  line.dataBits = s.dataBits;
  line.parity = s.parity;
  line.stopBits = s.stopBits;
  // Hardware protocol: RTS follows the handshake and output obeys CTS. Software protocol turns on
  // XON/XOFF. Any other protocol leaves both off.
  if (s.protocol == spHardware) {
    line.rts = platform::LineControl::kHandshake;
    line.outCtsFlow = true;
  }
  line.xonXoff = s.protocol == spSoftware;
  return line;
}

}  // namespace

std::vector<TCommDevice> EnumerateCommDevices() {
  std::vector<TCommDevice> devices;
  std::set<std::uint16_t> taken;
  std::vector<const platform::PortEntry*> others;
  const std::vector<platform::PortEntry> ports = platform::ListPorts();
  for (const platform::PortEntry& port : ports) {
    const auto number = ComNumber(port.name);
    // The first port with a given COM number keeps that number. Non-COM names and repeated numbers
    // get the free numbers from kFirstOtherNumber upward, and ports left over once no number up to
    // 0xFFFF is free are not listed.
    if (number && taken.insert(*number).second) {
      devices.push_back({*number, port.name, port.device, platform::UsbDescription(port.device)});
    } else {
      others.push_back(&port);
    }
  }
  std::uint32_t next = TSerialComm::kFirstOtherNumber;
  for (const platform::PortEntry* port : others) {
    while (next <= 0xFFFF && taken.count(static_cast<std::uint16_t>(next)) != 0) ++next;
    if (next > 0xFFFF) break;
    taken.insert(static_cast<std::uint16_t>(next));
    devices.push_back({static_cast<std::uint16_t>(next), port->name, port->device,
                       platform::UsbDescription(port->device)});
  }
  std::stable_sort(devices.begin(), devices.end(),
                   [](const TCommDevice& a, const TCommDevice& b) { return a.number < b.number; });
  return devices;
}

TSerialComm::TSerialComm(const CommEnvironment& env)
    : env_(env), devices_(EnumerateCommDevices()) {}

TSerialComm::~TSerialComm() {
  *alive_ = false;
  Close();
  if (processor_ != nullptr) processor_->AttachTo(nullptr);
  // Pickers are unlinked directly rather than through SetComm, which would edit pickers_ during
  // this loop and refill from a dying component.
  for (TPortPicker* picker : pickers_) picker->comm_ = nullptr;
}

void TSerialComm::SetActive(bool active) {
  if (active == active_) return;
  if (active) {
    Open();
  } else {
    Close();
  }
}

void TSerialComm::SetComPortNo(std::uint16_t number) {
  // Close does nothing when the port is inactive. The port is reopened only if it was open, a
  // failed reopen is reported through OnCommError, and the pickers are refilled either way.
  const bool wasActive = active_;
  Close();
  number_ = number;
  if (wasActive) Open();
  NotifyPickers();
}

std::string TSerialComm::ComName() const {
  for (const TCommDevice& d : devices_) {
    if (d.number == number_) return d.name;
  }
  // A number missing from the list gives a "COM" name built from the number, which Open then looks
  // up with DeviceForPort.
  return "COM" + std::to_string(number_);
}

void TSerialComm::Update() {
  devices_ = EnumerateCommDevices();
  NotifyPickers();
}

void TSerialComm::SetSettings(const TCommSettings& settings) {
  settings_ = settings;
  // While the port is inactive the settings are only stored, and Open applies them.
  if (active_ && !ApplySettings()) {
    Error(ceLineSettings, port_.LastError(),
          ComName() + ": line settings refused: " + port_.LastErrorText());
  }
}

void TSerialComm::SetDataProcessor(TCustomDataProcessor* processor) {
  if (processor == processor_) return;
  if (processor_ != nullptr) processor_->AttachTo(nullptr);
  processor_ = processor;
  if (processor_ != nullptr) processor_->AttachTo(this);
}

bool TSerialComm::ApplySettings() {
  platform::Timeouts timeouts;  // reads return at once with what is waiting
  timeouts.writeTotalConstant = settings_.writeTimeoutMs;
  return port_.ApplyLineSettings(LineSettingsOf(settings_)) && port_.ApplyTimeouts(timeouts) &&
         port_.SetQueueSizes(settings_.inputBufferSize, settings_.outputBufferSize);
}

bool TSerialComm::Open() {
  const std::string name = ComName();
  std::optional<std::string> device;
  for (const TCommDevice& d : devices_) {
    if (d.number == number_) device = d.device;
  }
  if (!device) device = platform::DeviceForPort(name);  // listed since the last Update
  if (!device) {
    Error(ceNoPort, ENOENT, name + ": no such port");
    return false;
  }
  if (!port_.Open(*device)) {
    Error(ceOpen, port_.LastError(),
          name + " (" + *device + "): " + platform::ExplainOpenFailure(*device, port_.LastError()));
    return false;
  }
  if (!ApplySettings()) {
    const int error = port_.LastError();
    const std::string text = port_.LastErrorText();
    // Close would return early because active_ is still false, so the half-opened port is closed
    // here, after its error and text were taken.
    port_.Close();
    Error(ceLineSettings, error, name + ": line settings refused: " + text);
    return false;
  }
  // The callback captures this. Close resets watch_ before it closes the port.
  watch_ = env_.events.WatchReadable(port_.NativeHandle(), [this] { OnReadable(); });
  active_ = true;
  if (processor_ != nullptr) processor_->DeviceOpened();
  return true;
}

void TSerialComm::Close() {
  if (!active_) return;
  watch_.reset();
  port_.Close();
  active_ = false;
  if (processor_ != nullptr) processor_->DeviceClosed();
}

bool TSerialComm::SendBytes(std::string_view bytes) {
  if (!active_) return false;
  std::size_t written = 0;
  if (!port_.Write(bytes.data(), bytes.size(), written)) {
    Lost(port_.LastError());
    return false;
  }
  // A short write leaves the port open and is reported as a timeout with ETIMEDOUT.
  if (written < bytes.size()) {
    Error(ceWrite, ETIMEDOUT,
          ComName() + ": write timed out after " + std::to_string(written) + " of " +
              std::to_string(bytes.size()) + " bytes");
    return false;
  }
  return true;
}

void TSerialComm::OnReadable() {
  const std::shared_ptr<bool> alive = alive_;  // a handler may destroy this component
  char block[kReadBlock];
  // The loop stops after kReadsPerWakeUp blocks, when nothing is waiting or nothing is read, or
  // once a handler has closed the port.
  for (int round = 0; round < kReadsPerWakeUp && active_; ++round) {
    std::size_t waiting = 0;
    if (!port_.BytesWaiting(waiting)) return Lost(port_.LastError());
    if (waiting == 0) return;
    std::size_t got = 0;
    if (!port_.Read(block, std::min(waiting, sizeof block), got)) return Lost(port_.LastError());
    if (got == 0) return;
    if (processor_ != nullptr) processor_->DoProcessing(block, got);
    if (!*alive) return;
  }
}

void TSerialComm::Lost(int error) {
  const std::string message =
      ComName() + ": the port went away (" + platform::SystemErrorText(error) + ")";
  const std::shared_ptr<bool> alive = alive_;  // the notices below may end this component
  // Closing first means the processor gets DeviceClosed before DeviceLost.
  Close();
  if (!*alive) return;
  if (processor_ != nullptr) processor_->DeviceLost(message);
  if (!*alive) return;
  if (OnCommError) OnCommError(*this, ceDeviceLost, error, message);
}

void TSerialComm::Error(TCommError code, int error, const std::string& message) {
  if (OnCommError) OnCommError(*this, code, error, message);
}

void TSerialComm::NotifyPickers() {
  // A copy is walked because Refill runs OnChange, which may unlink pickers. Each picker is
  // refilled only if it is still linked.
  const std::vector<TPortPicker*> pickers = pickers_;  // a picker may unlink inside
  for (TPortPicker* picker : pickers) {
    if (std::find(pickers_.begin(), pickers_.end(), picker) != pickers_.end()) picker->Refill();
  }
}

}  // namespace tavorel::serial_comm
