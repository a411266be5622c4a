// tavorel-gsm over the direct driver (TDirectGsm).
#include <algorithm>
#include <charconv>

#include "direct_driver/direct_gsm.h"
#include "gsm_backend.h"
#include "platform/text.h"

namespace tavorel::gsm_tool {
namespace {

using namespace direct_driver;

// The console's event list settings of the driver (a poll every second).
constexpr int kConsoleDelay = 1000;

// The modem's 8-bit text (Windows-1252) as UTF-8.
std::string Utf8(const std::string& wire) {
  // The conversion has two steps: the 8-bit wire text is widened to UTF-16 first, then encoded as
  // UTF-8.
  return platform::Utf16ToUtf8(platform::AnsiToWide(wire));
}

// "+CSQ: 21,99" answers 21; 99 (unknown) and anything else none.
std::optional<int> SignalOf(const std::string& info) {
  // The caller passes InfoText's result, so the "+CSQ:" prefix is already gone. Without a comma,
  // npos makes substr keep the whole string. "99,99" parses as 99 but falls outside 0..31, so it
  // gives none.
  int rssi = 0;
  const auto comma = info.find(',');
  const std::string first = platform::Trim(info.substr(0, comma));
  const auto [end, error] = std::from_chars(first.data(), first.data() + first.size(), rssi);
  if (error != std::errc() || end != first.data() + first.size() || rssi < 0 || rssi > 31) {
    return std::nullopt;
  }
  return rssi;
}

// One TDirectGsm serves this backend for its whole life. Connect, or Watch through it, opens the
// port that At and Identify then talk through.
class DirectBackend final : public GsmBackend {
 public:
  explicit DirectBackend(platform::Clock& clock) : gsm_(clock) {}

  void Connect(const ConnectOptions& options) override {
    Open(options);
    if (!options.pin.empty()) EnterPinIfAsked(options.pin);
  }

  Identity Identify() override {
    Identity identity;
    identity.manufacturer = InfoText("AT+CGMI");
    identity.model = InfoText("AT+CGMM");
    identity.revision = InfoText("AT+CGMR");
    identity.imei = InfoText("AT+CGSN");
    identity.imsi = InfoText("AT+CIMI");
    // The signal is parsed only when AT+CSQ ended in OK. Otherwise identity.signal stays empty.
    if (const auto quality = InfoText("AT+CSQ")) identity.signal = SignalOf(*quality);
    identity.capabilities = gsm_.TestGSMModemCapabilities();
    // Each probe whose flag bit is set in the capability word adds its command, in
    // kCapabilityProbes order.
    for (const TCapabilityProbe& probe : kCapabilityProbes) {
      if (identity.capabilities & probe.flag) identity.acceptedProbes.emplace_back(probe.command);
    }
    return identity;
  }

  AtReply At(const std::string& command) override {
    AtReply reply;
    const int count = gsm_.ExecuteATCommand(command, &reply.lines, 15);
    reply.answered = count > 0;
    // The && keeps back() from being read when nothing was answered. The test ignores ASCII case
    // and runs before the echo is removed and before the conversion.
    reply.ok = reply.answered && platform::SameTextAscii(reply.lines.back(), "OK");
    // The echo is dropped only when the first line equals the command exactly.
    if (!reply.lines.empty() && reply.lines.front() == command) {
      reply.lines.erase(reply.lines.begin());  // the echo
    }
    // Conversion comes last, so the echo and OK tests above compare raw wire bytes.
    for (auto& line : reply.lines) line = Utf8(line);
    return reply;
  }

  void Watch(const ConnectOptions& options, const LineSink& events, const StopWait& stop) override {
    // The handlers and the delay are set before Connect, so the connect event and the PIN exchange
    // already reach `events`.
    WatchEvents(events);
    gsm_.SetDelay(kConsoleDelay);
    Connect(options);
    gsm_.InitGSMModem();
    // The loop body is empty because stop itself waits up to 200 ms. The loop never spins, and it
    // ends on the first true.
    while (!stop(std::chrono::milliseconds(200))) {
    }
    gsm_.Close();
  }

  DetectResult Detect(const DetectRequest& request, const LineSink& tries) override {
    gsm_.OnDetect = [&tries](TDirectGsm& gsm, TCommPort port, TBaudRate rate, bool&) {
      // Custom port names have no COMn form, so they are shown as "(not COMn)".
      const std::string name = port == spCustom ? "(not COMn)" : gsm.CommPortToString(port);
      tries("Detecting - Port: " + name + " BaudRate: " + std::to_string(gsm.BaudRateToInt(rate)));
    };
    gsm_.OnDetectSkip = [&tries](TDirectGsm&, const std::string& port, const std::string& why) {
      tries(Utf8("Skipped - Port: " + port + " (" + why + ")"));
    };
    // The default sweep covers every rate from br000075 to br921600. With --speed, both ends
    // become that one rate, so only it is tried.
    TBaudRate low = br000075;
    TBaudRate high = br921600;
    if (request.speed) {
      low = high = SelectSpeed(*request.speed);
    }
    DetectResult result;
    // rate is handed to DetectGSM to fill. result.speed is read from it even when no port was
    // found.
    TBaudRate rate = low;
    if (request.startPort) {
      const TCommPort start = gsm_.StringToCommPort(*request.startPort);
      // A custom port name cannot start a COMn-upward search.
      if (start == spCustom) throw UsageError("detect --port takes a name from COM1 to COM254");
      TCommPort found = spNone;
      if (gsm_.DetectGSM(start, low, high, found, rate)) result.port = gsm_.CommPortToString(found);
    } else {
      std::string found;
      // This overload reports the port as wire text, hence the Utf8 call. The other overload gives
      // a TCommPort, which is named through CommPortToString.
      if (gsm_.DetectGSM(low, high, found, rate)) result.port = Utf8(found);
    }
    result.speed = gsm_.BaudRateToInt(rate);
    return result;
  }

 private:
  TBaudRate SelectSpeed(int speed) {
    if (speed <= 0) throw UsageError("--speed takes a positive number of bits per second");
    // A speed with no enum value comes back as brCustom, and the number itself is then stored as
    // the custom rate.
    const TBaudRate rate = gsm_.IntToBaudRate(speed);
    if (rate == brCustom) gsm_.SetCustomBaudRate(speed);
    return rate;
  }

  void Open(const ConnectOptions& options) {
    const TCommPort port = gsm_.StringToCommPort(options.port);
    // A name that is not COMn is stored as the custom port name before SetPort(spCustom) selects
    // it.
    if (port == spCustom) gsm_.SetCustomPortName(options.port);
    gsm_.SetPort(port);
    gsm_.SetBaudRate(SelectSpeed(options.speed));
    bool opened = false;
    try {
      // Both a driver exception and a false return become UsageError, so an unopenable port gives
      // exit status 2.
      opened = gsm_.Open(true);
    } catch (const EDirectGsmException& error) {
      throw UsageError(error.what());
    }
    if (!opened) throw UsageError(options.port + " is not a port of this machine");
  }

  void EnterPinIfAsked(const std::string& pin) {
    // The PIN is checked before any command, so a malformed one never reaches the modem.
    // SimAsksForPin goes through this object's own At.
    CheckPin(pin);
    if (SimAsksForPin(*this) && !gsm_.EnterPIN(pin))
      throw ModemRefusal("the modem refused the PIN");
  }

  // The information text of a command's reply: without echo and final result, a "+CGMI: "
  // style prefix taken off, lines joined by LF; none when the modem refused.
  std::optional<std::string> InfoText(const std::string& command) {
    AtReply reply = At(command);
    if (!reply.ok) return std::nullopt;
    // Removing the last line is sound only because ok guarantees it was "OK".
    reply.lines.pop_back();
    // For example, "AT+CSQ" gives the prefix "+CSQ:", so "+CSQ: 21,99" becomes "21,99". Lines
    // without the prefix are kept as they are, and an OK with no other lines gives "".
    const std::string prefix = command.substr(2) + ":";
    std::string text;
    for (std::string line : reply.lines) {
      if (line.size() >= prefix.size() &&
          platform::SameTextAscii(line.substr(0, prefix.size()), prefix)) {
        line = platform::Trim(line.substr(prefix.size()));
      }
      if (!text.empty()) text += '\n';
      text += line;
    }
    return text;  // At gave UTF-8 already
  }

  // The console's event list lines (without the time stamp), in UTF-8.
  void WatchEvents(const LineSink& sink) {
    // Each handler holds its own copy of events, and with it a copy of sink, so the handlers stay
    // usable after this call returns.
    const auto events = [sink](const std::string& wire) { sink(Utf8(wire)); };
    gsm_.OnConnect = [events](TDirectGsm& gsm, TCommPort port) {
      events("Connected to port " + gsm.CommPortToString(port));
    };
    gsm_.OnDisconnect = [events](TDirectGsm& gsm, TCommPort port) {
      events("Disconnected from " + gsm.CommPortToString(port));
    };
    gsm_.OnFault = [events](TDirectGsm& gsm, TCommPort port) {
      events("Faulted: " + gsm.CommPortToString(port));
    };
    gsm_.OnReceive = [events](TDirectGsm&, const std::string& buffer) { events(buffer); };
    gsm_.OnSend = [events](TDirectGsm&, const std::string& buffer) { events("Send: " + buffer); };
    gsm_.OnRing = [events](TDirectGsm&, const std::string& number) {
      events("RING EVENT: " + number);
    };
    gsm_.OnError = [events](TDirectGsm&, const std::string& buffer) {
      events("----Error----- " + buffer);
    };
    gsm_.OnNewMessage = [events](TDirectGsm&, const std::string& location, int) {
      events("SMS received: " + location);
    };
    gsm_.OnReadMessage = [sink](TDirectGsm&, const std::u16string& text, const std::string& number,
                                const std::string&, double, int, int, int) {
      // Only the 8-bit header goes through Utf8. The message text is already UTF-16 and is
      // converted on its own.
      sink(Utf8("Sender: " + number + " Msg.:") + platform::Utf16ToUtf8(text));
    };
  }

  // Handlers installed by Watch or Detect stay attached to this object afterwards.
  TDirectGsm gsm_;
};

}  // namespace

std::unique_ptr<GsmBackend> MakeDirectBackend(platform::Clock& clock) {
  return std::make_unique<DirectBackend>(clock);
}

}  // namespace tavorel::gsm_tool
