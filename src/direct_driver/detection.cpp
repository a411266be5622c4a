// The modem search: every present port, each line speed from the highest down, an AT probe
// and a few looks for its OK. It opens its own device for each port and leaves none open.
#include <cerrno>

#include "direct_driver/direct_gsm.h"
#include "platform/port_holder.h"
#include "platform/port_registry.h"
#include "platform/port_trouble.h"

namespace tavorel::direct_driver {
namespace {

// The probe ends in a carriage return only, and sizeof minus one leaves the array's closing NUL
// off the wire.
constexpr char kProbe[] = "AT+CRC=1\r";
constexpr std::uint32_t kDetectQueueSize = 4096;

// Both queues are purged before the close so that the probe and any answer still buffered do not
// outlive this device.
void CloseDevice(TCommDevice& device) {
  device.Purge(platform::kPurgeRx | platform::kPurgeTx);
  device.Close();
}

}  // namespace

// The name is what gets opened and reported to OnDetectSkip. The port is what OnDetect sees and
// what the numbered search returns.
struct TDirectGsm::DetectCandidate {
  std::string name;
  TCommPort port;
};

// Candidates are the present COM ports from startPort (at least COM1) up to COM254, each probed
// with 5 looks for OK. With spCustom the list stays empty and the search fails with pPort still
// spNone.
bool TDirectGsm::DetectGSM(TCommPort startPort, TBaudRate startBaudRate, TBaudRate endBaudRate,
                           TCommPort& pPort, TBaudRate& pBaudRate) {
  pPort = spNone;
  std::vector<DetectCandidate> candidates;
  if (startPort != spCustom) {
    const TCommPortSet present = GetExistingCommPorts();
    for (int number = std::max(ComNumber(startPort), 1); number <= ComNumber(spCOM254); ++number) {
      if (present.Contains(ComPort(number))) {
        candidates.push_back({CommPortToString(ComPort(number)), ComPort(number)});
      }
    }
  }
  std::size_t found = 0;
  if (!DetectOver(candidates, startBaudRate, endBaudRate, 5, found, pBaudRate)) return false;
  pPort = candidates[found].port;
  return true;
}

bool TDirectGsm::DetectGSM(TBaudRate startBaudRate, TBaudRate endBaudRate, TCommPort& pPort,
                           TBaudRate& pBaudRate) {
  return DetectGSM(spCOM1, startBaudRate, endBaudRate, pPort, pBaudRate);
}

bool TDirectGsm::DetectGSM(TCommPort& pPort, TBaudRate& pBaudRate) {
  return DetectGSM(spCOM1, br000075, br921600, pPort, pBaudRate);
}

// This form searches every port name the system lists, including ones with no COM number, and
// gives each rate only 3 looks. On failure pPort stays empty.
bool TDirectGsm::DetectGSM(TBaudRate startBaudRate, TBaudRate endBaudRate, std::string& pPort,
                           TBaudRate& pBaudRate) {
  pPort.clear();
  std::vector<std::string> names;
  GetExistingCommPortNames(names);
  std::vector<DetectCandidate> candidates;
  for (const auto& name : names) candidates.push_back({name, StringToCommPort(name)});
  std::size_t found = 0;
  if (!DetectOver(candidates, startBaudRate, endBaudRate, 3, found, pBaudRate)) return false;
  pPort = candidates[found].name;
  return true;
}

bool TDirectGsm::DetectGSM(std::string& pPort, TBaudRate& pBaudRate) {
  return DetectGSM(br000075, br921600, pPort, pBaudRate);
}

// The first port and rate that answer OK win, and `found` indexes `candidates`. OnDetect may set
// its flag before each rate to stop the whole search. If startBaudRate is above endBaudRate, no
// rate is tried and every port is just opened and closed.
bool TDirectGsm::DetectOver(const std::vector<DetectCandidate>& candidates, TBaudRate startBaudRate,
                            TBaudRate endBaudRate, int attempts, std::size_t& found,
                            TBaudRate& rate) {
  FCancelDetect.store(false);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const DetectCandidate& candidate = candidates[i];
    const auto path = platform::DeviceForPort(candidate.name);
    const auto device = MakeDevice();
    // A port another program holds cannot be opened, so it is never probed.
    if (!path || !device->Open(*path)) {
      if (OnDetectSkip) OnDetectSkip(*this, candidate.name, WhyNotOpened(path, *device));
      continue;
    }
    // Rates go from the fastest down, one enum step at a time. With the defaults, br921600 is
    // tried first and br000075 last.
    for (int r = endBaudRate; r >= startBaudRate; --r) {
      const auto baud = static_cast<TBaudRate>(r);
      if (OnDetect) {
        bool cancel = FCancelDetect.load();
        OnDetect(*this, candidate.port, baud, cancel);
        FCancelDetect.store(cancel);
      }
      if (FCancelDetect.load()) {
        CloseDevice(*device);
        return false;
      }
      if (ProbeRate(*device, baud, attempts)) {
        found = i;
        rate = baud;
        CloseDevice(*device);
        Sleep(50);
        return true;
      }
    }
    // No rate answered on this port, so it is closed before the next one is opened.
    Sleep(50);
    ServeMainThread();
    CloseDevice(*device);
  }
  return false;
}

// The port is reconfigured for `rate`, the probe is written once, and the input is checked up to
// `attempts` times, 500 ms apart. With 5 attempts a silent rate costs about 2.6 s.
bool TDirectGsm::ProbeRate(TCommDevice& device, TBaudRate rate, int attempts) {
  device.SetQueueSizes(kDetectQueueSize, kDetectQueueSize);
  ApplyDefaultTimeouts(device);
  Sleep(50);
  if (!ApplyPortSettings(device, rate)) return false;
  Sleep(50);
  std::size_t count = 0;
  std::size_t written = 0;
  const std::size_t size = sizeof kProbe - 1;
  // A failed status query before the write shows the device is already unusable, so the rate is
  // abandoned.
  if (!device.BytesWaiting(count) || !device.Write(kProbe, size, written) || written != size) {
    return false;
  }
  Sleep(50);
  for (int attempt = 0; attempt < attempts; ++attempt) {
    // A failed status query uses up an attempt at once, with no pause and no main-thread service.
    if (!device.BytesWaiting(count)) continue;
    if (count > 0) {
      std::string answer(count, '\0');
      std::size_t got = 0;
      // Only this one read counts: an OK split over two reads is not recognised.
      if (device.Read(answer.data(), count, got) &&
          answer.substr(0, got).find("OK") != std::string::npos) {
        return true;
      }
    }
    ServeMainThread();
    Sleep(500);
  }
  return false;
}

// When the device reports EBUSY, the programs holding the port are named if they can be found.
std::string TDirectGsm::WhyNotOpened(const std::optional<std::string>& path,
                                     const TCommDevice& device) const {
  if (!path) return "not found";
  if (device.LastError() == EBUSY) {
    if (const auto holders = platform::FindPortHolders(*path); !holders.empty()) {
      return "in use by " + platform::DescribeHolders(holders);
    }
    return "in use (" + device.LastErrorText() + ")";
  }
  return platform::ExplainOpenFailure(*path, device.LastError());
}

}  // namespace tavorel::direct_driver
