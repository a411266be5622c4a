#pragma once
// A simulated GSM modem answering on the master side of a virtual port: one thread reads what
// the terminal sends, runs the dialogue and writes the answers. Tests and the running tool drive
// the world around it (incoming messages, calls, USSD, status reports, signal and battery) and
// its faults (silence, slow or byte-by-byte answers, forced errors, going away) through this
// class; every call runs on the modem's thread, so answers and events never interleave.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model_profile.h"
#include "outcome.h"
#include "settings.h"
#include "sms_pdu.h"
#include "world.h"

namespace tavorel::platform {
class Clock;
class VirtualPort;
}  // namespace tavorel::platform

namespace tavorel::modemsim {

struct ModemOptions {
  ModelProfile profile = GenericProfile();
  std::string pin;                    // non-empty: the SIM asks for it at start
  std::filesystem::path storageFile;  // non-empty: messages kept there across runs
  platform::Clock* clock = nullptr;   // null: the system clock
  // Non-zero: the modem's fixed line speed (bits/s). A terminal that set another speed on the
  // port hears noise and is not understood, as with a real modem at the wrong speed.
  unsigned lineSpeed = 0;
};

// Where an incoming message goes: as +CNMI says, or forced.
enum class Route { AsConfigured, Store, Direct };

struct DeliveryResult {
  std::vector<int> indexes;  // storage indexes of the parts stored
  int parts = 0;
  std::string error;  // empty on success ("storage full", a PDU error, ...)
};

struct ReplyTiming {
  enum class Mode { Normal, Slow, ByteByByte };
  Mode mode = Mode::Normal;
  std::chrono::milliseconds delay{0};  // before the answer (Slow) or after each byte
};

class Modem {
 public:
  Modem(platform::VirtualPort& port, ModemOptions options);
  ~Modem();
  Modem(const Modem&) = delete;
  Modem& operator=(const Modem&) = delete;

  // ---- the world
  DeliveryResult DeliverSms(const IncomingSms& sms, Route route = Route::AsConfigured);
  // Starts a call and rings once; `number` empty means the caller withheld it.
  void IncomingCall(const std::string& number);
  void Ring();          // one more ring of the ringing call
  void RemoteHangUp();  // "NO CARRIER" for a ringing or active call
  void NetworkUssd(const std::string& text, int status = 0);  // network-initiated +CUSD
  void SetUssdReply(const std::string& text);                 // the answer to AT+CUSD=1,...
  DeliveryResult DeliverStatusReport(const StatusReportSpec& report);
  void SetSignal(int rssi, int ber = 99);
  void SetBattery(int status, int level);
  // Puts the SIM in its PIN state again (as after a power cycle) with this PIN.
  void RequirePin(const std::string& pin);

  // ---- faults
  void SetSilent(bool silent);  // reads everything, answers nothing
  void SetReplyTiming(ReplyTiming timing);
  void FailCommand(const std::string& command, Outcome outcome);  // "+CMGS", CMS 500
  void ClearFailures();
  // Closes the master side after `afterBytes` bytes of the answer to `command` ("" = the next
  // answer of any command): the modem went away mid-reply.
  void GoAwayDuring(const std::string& command, std::size_t afterBytes);
  void GoAwayNow();
  bool SetQuirk(const std::string& name, bool on);
  void SetLineSpeed(unsigned bitsPerSecond);  // 0: any speed

  // ---- inspection
  std::vector<SentSms> Sent();
  Settings CurrentSettings();
  // Runs `fn` on the modem thread with the world, for anything the calls above do not cover.
  void WithWorld(const std::function<void(World&)>& fn);
  bool Gone();
  // Command lines and message bodies the modem has taken in so far.
  std::size_t LinesHandled();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavorel::modemsim
