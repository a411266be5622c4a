#pragma once
// TSerialComm: the serial port component the script driver sits on. It opens a port of the
// platform's registry by number (3 = COM3) with the platform's exclusive open, watches its
// descriptor on the main thread's event loop and hands every block received to its data
// processor there, in arrival order. It writes for the processor, reports opened and closed
// ports to it, and a port that goes away (device unplugged, modem gone) is closed with a
// notice. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial_port.h"
#include "serial_comm/event_source.h"

namespace tavorel::serial_comm {

class TCustomDataProcessor;
class TPortPicker;

enum TStreamProtocol { spNone, spSoftware, spHardware };

enum TCommError {
  ceNoPort,        // no port with this number is present
  ceOpen,          // the device would not open (busy, no access, ...)
  ceLineSettings,  // the device refused the line settings
  ceWrite,         // a write failed or timed out
  ceDeviceLost,    // the open device went away
};

struct TCommSettings {
  std::uint32_t baudRate = 115200;
  int dataBits = 8;
  platform::Parity parity = platform::Parity::kNone;
  platform::StopBits stopBits = platform::StopBits::kOne;
  TStreamProtocol protocol = spNone;
  std::uint32_t inputBufferSize = 4096;
  std::uint32_t outputBufferSize = 4096;
  std::uint32_t writeTimeoutMs = 100;  // 0: a write waits until everything went out
};

// A port as enumerated: ports named COMn carry the number n; ports named otherwise (a
// device's own name in the port map) carry numbers from 1000 up, in list order.
struct TCommDevice {
  std::uint16_t number = 0;
  std::string name;
  std::string device;
  std::string description;  // the USB device's maker, model and serial number, when known
};

class TSerialComm {
 public:
  static constexpr std::uint16_t kFirstOtherNumber = 1000;

  explicit TSerialComm(const CommEnvironment& env);
  ~TSerialComm();
  TSerialComm(const TSerialComm&) = delete;
  TSerialComm& operator=(const TSerialComm&) = delete;

  // Opens or closes the port. A port that does not open stays inactive and raises
  // OnCommError.
  bool Active() const { return active_; }
  void SetActive(bool active);

  // Setting the number closes an open port, stores the number, reopens the port if it was
  // open and tells the linked pickers.
  std::uint16_t ComPortNo() const { return number_; }
  void SetComPortNo(std::uint16_t number);
  // The name of the enumerated port with the current number, else "COM" and the number.
  std::string ComName() const;
  // Enumerates the ports again and tells the linked pickers.
  void Update();
  const std::vector<TCommDevice>& Devices() const { return devices_; }

  const TCommSettings& Settings() const { return settings_; }
  // Applied at once to an open port (a refusal raises OnCommError), else at the next open.
  void SetSettings(const TCommSettings& settings);
  std::uint32_t BaudRate() const { return settings_.baudRate; }

  // The data processor (not owned) and the chain behind it.
  TCustomDataProcessor* DataProcessor() const { return processor_; }
  void SetDataProcessor(TCustomDataProcessor* processor);

  // Writes the bytes; false (with OnCommError) when they did not all go out.
  bool SendBytes(std::string_view bytes);

  std::function<void(TSerialComm& com, TCommError commCode, int sysError,
                     const std::string& message)>
      OnCommError;

 private:
  friend class TPortPicker;

  bool Open();
  void Close();
  void OnReadable();
  void Lost(int error);
  bool ApplySettings();
  void Error(TCommError code, int error, const std::string& message);
  void NotifyPickers();

  CommEnvironment env_;
  platform::SerialPort port_;
  std::unique_ptr<ReadWatch> watch_;
  bool active_ = false;
  std::uint16_t number_ = 1;
  std::vector<TCommDevice> devices_;
  TCommSettings settings_;
  TCustomDataProcessor* processor_ = nullptr;
  std::vector<TPortPicker*> pickers_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The ports as the registry lists them now, numbered as TCommDevice says.
std::vector<TCommDevice> EnumerateCommDevices();

}  // namespace tavorel::serial_comm
