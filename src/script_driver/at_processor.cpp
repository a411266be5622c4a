// TCustomATProcessor: construction, the driver list, and the received bytes up to the reply
// handlers. The runs (synchronous, queued, no-wait) are in at_processor_runs.cpp.

#include "script_driver/at_processor.h"

#include <stdexcept>

#include "platform/clock.h"
#include "platform/text.h"
#include "script_driver/script_file.h"

namespace tavorel::script_driver {
namespace {

// The driver used while none is selected: the OK line and the ERROR line.
constexpr std::string_view kDefaultDriverScript =
    "HKR, Responses, \"<cr><lf>OK<cr><lf>\",    1, 0, 0\r\n"
    "HKR, Responses, \"<cr><lf>ERROR<cr><lf>\", 1, 3, 0\r\n";

}  // namespace

TCustomATProcessor::TCustomATProcessor(const serial_comm::CommEnvironment& env)
    : TCustomDataProcessor(env), fDefaultDriver(std::make_unique<TCustomATDriver>()) {
  SetLogPrefix("AT: ");
  // This driver is not passed through AddLoadedDriver, so its responses keep the order written
  // above: OK with id 0, then ERROR with id 3.
  fDefaultDriver->LoadFromString(kDefaultDriverScript);
  // fCurrentDriver is set before any other method runs, and Driver() dereferences it without a
  // check.
  fCurrentDriver = fDefaultDriver.get();
}

TCustomATProcessor::~TCustomATProcessor() = default;

// ---- drivers

TCustomATDriver& TCustomATProcessor::GetDriver(int index) {
  if (index < 0 || index >= DriverCount()) {
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  }
  return *fDrivers[static_cast<std::size_t>(index)];
}

void TCustomATProcessor::SetDriverIndex(int index) {
  if (index <= -1) {
    fDriverIndex = -1;
    fCurrentDriver = fDefaultDriver.get();
    return;
  }
  // GetDriver throws before either field changes, so a bad index leaves the current selection as
  // it was.
  TCustomATDriver& driver = GetDriver(index);
  fDriverIndex = index;
  fCurrentDriver = &driver;
}

void TCustomATProcessor::DriversClearAll() {
  // The default driver is selected before the list is freed, so fCurrentDriver never points at a
  // destroyed driver.
  SetDriverIndex(-1);
  fDrivers.clear();
}

TCustomATDriver& TCustomATProcessor::AddDriverFromString(const std::string& aCaption,
                                                         std::string_view aText) {
  auto driver = std::make_unique<TCustomATDriver>();
  driver->SetCaption(aCaption);
  driver->LoadFromString(aText);
  return AddLoadedDriver(std::move(driver));
}

TCustomATDriver& TCustomATProcessor::AddLoadedDriver(std::unique_ptr<TCustomATDriver> driver) {
  for (int i = 0; i < driver->CommandCount(); ++i) {
    // CommandIdOf is virtual: the base gives 0 to every entry, and a subclass can give section
    // names the ids that FindCommand and IndexOfSetting match later.
    driver->GetCommands(i).idCmd = CommandIdOf(driver->GetCommands(i));
  }
  for (int i = 0; i < driver->SettingCount(); ++i) {
    driver->GetSettings(i).idCmd = CommandIdOf(driver->GetSettings(i));
  }
  // IsResponse tries responses in list order, so position decides which response wins. The order
  // of these two calls matters because the second move shifts positions set by the first. A driver
  // with four or fewer responses is left unchanged by the first call, since target 3 must be a
  // valid position in a list other than the one holding it.
  driver->MoveResponsesTo(0, 3);
  driver->MoveResponsesTo(1, 0);
  fDrivers.push_back(std::move(driver));
  return *fDrivers.back();
}

TCustomATDriver& TCustomATProcessor::AddDriverFromFile(const std::string& aCaption,
                                                       const std::filesystem::path& aFilePath) {
  // An unreadable file throws here, before a driver is built, so nothing is added.
  const std::string text = ReadScriptFile(aFilePath);
  auto driver = std::make_unique<TCustomATDriver>();
  driver->SetCaption(aCaption.empty() ? aFilePath.filename().string() : aCaption);
  // A false load throws, and the partly loaded driver is dropped with it.
  if (!driver->LoadFromString(text)) {
    throw ScriptFileError("Cannot load driver script " + aFilePath.string() +
                          ": with its includes it is larger than " +
                          std::to_string(kMaxScriptTextBytes) + " bytes");
  }
  return AddLoadedDriver(std::move(driver));
}

std::int32_t TCustomATProcessor::CommandIdOf(const TATCommand&) {
  return 0;
}

// ---- macros

std::optional<std::string> TCustomATProcessor::ExpandMacros(const std::string& text) {
  return ExpandCommandText(text, {});
}

std::optional<std::string> TCustomATProcessor::ExpandWithValues(
    const std::string& text, std::span<const PlaceholderValue> values) {
  std::string refusal;
  std::optional<std::string> expanded = ExpandCommandText(text, values, &refusal);
  // Only a refusal is logged; a successful expansion says nothing.
  if (!expanded) LogText(0, "Command not sent: " + refusal);
  return expanded;
}

// ---- received bytes

void TCustomATProcessor::DoProcessing(const char* data, std::size_t len) {
  // Bytes are handled only while Active, but the block still goes down the chain below either way.
  if (Active()) {
    fInput.append(data, len);
    // Counts nested DoProcessing calls. A handler that waits inside ProcessByte runs pending work,
    // which can deliver the next block re-entrantly. The inner call appends to fInput and keeps
    // consuming from the shared fInputAt cursor. Example: the outer call holds "AB" and waits on
    // A, the inner call brings "CD" and handles B, C and D; back in the outer loop fInputAt is 4
    // and it stops. Only the outermost exit clears the buffer, and the destructor also runs on an
    // exception.
    struct Depth {
      TCustomATProcessor& p;
      explicit Depth(TCustomATProcessor& processor) : p(processor) { ++p.fInputDepth; }
      ~Depth() {
        if (--p.fInputDepth == 0) {
          p.fInput.clear();
          p.fInputAt = 0;
        }
      }
    } depth(*this);
    while (fInputAt < fInput.size() && Active()) ProcessByte(fInput[fInputAt++]);
  }
  TCustomDataProcessor::DoProcessing(data, len);
}

bool TCustomATProcessor::ProcessByte(char ch) {
  // A byte that completes nothing leaves the partial reply in place for the next byte.
  if (!AddReplyByte(ch)) return false;
  // The error class is judged only while a command is outstanding; when idle, an error reply goes
  // to HandleReply, which ignores it.
  if (fATState != atIdle && IsErrorReply(fReply)) {
    DoError();
  } else {
    HandleReply(fReply);
  }
  ClearReply();
  return true;
}

bool TCustomATProcessor::AddReplyByte(char ch) {
  // The cap is checked before appending: at 65536 bytes the reply and every partial match are
  // discarded, and this byte starts a fresh reply.
  if (fReply.sData.size() >= kMaxReplyBytes) {
    LogText(0, "Reply dropped: " + std::to_string(fReply.sData.size()) +
                   " bytes without a reply the driver knows");
    ClearReply();
    Driver().ResponsesResetState();
  }
  fReply.sData += ch;
  const int position = Driver().IsResponse(ch);
  if (position < 0) return false;
  CompleteReply(position);
  ArmTimeout(0);
  return true;
}

void TCustomATProcessor::CompleteReply(int position) {
  fReply.idResponse = position;
  fReply.flReady = true;
  // The pattern may have begun before the reply was last cleared: then nothing is useful.
  const std::size_t pattern = Driver().GetResponse(position).Len();
  const std::size_t useful = fReply.sData.size() > pattern ? fReply.sData.size() - pattern : 0;
  fReply.sDataUseful = platform::Trim(std::string_view(fReply.sData).substr(0, useful));
  // QueueNext advances fCommandIndex after sending, so the line being answered is at fCommandIndex
  // - 1; outside the queue the result is -1.
  const bool queued = fCommandIndex >= 1 && fCommandIndex <= static_cast<int>(slCommands.size());
  fReply.idDriverCmd =
      queued ? slCommands[static_cast<std::size_t>(fCommandIndex - 1)].driverLine : -1;
}

bool TCustomATProcessor::ParseReply(const std::string& text) {
  ClearReply();
  Driver().ResponsesResetState();  // a replay starts from nothing and leaves nothing behind
  fReply.sData = text;
  for (const char ch : text) {
    const int position = Driver().IsResponse(ch);
    if (position >= 0) {
      CompleteReply(position);
      ArmTimeout(0);
      break;
    }
  }
  // When a response completed, IsResponse has already reset every response; this resets the
  // partial state left after a full replay that matched nothing.
  if (!fReply.flReady) Driver().ResponsesResetState();
  // The replay is stored even when nothing matched, so ReplyLast then holds the text with flReady
  // false.
  fReplyLast.Assign(&fReply);
  ClearReply();
  return fReplyLast.flReady;
}

std::optional<int> TCustomATProcessor::ResponseIdAt(int position) const {
  if (position < 0 || position >= Driver().ResponseCount()) return std::nullopt;
  return Driver().GetResponse(position).Tag;
}

bool TCustomATProcessor::IsErrorReply(const TATReply& reply) {
  return reply.IsError();
}

void TCustomATProcessor::HandleReply(TATReply& reply) {
  // An empty optional never equals an id, so a position outside the list is ignored. Replies that
  // are not the expected id, such as unsolicited lines, fall through here and ProcessByte just
  // clears them.
  if (fATState == atIdle || ResponseIdAt(reply.idResponse) != fExpectedReplyID) return;
  if (fATState == atWaitReply) {
    HandleReplyOk();
  } else if (fATState == atQWaitReply) {
    QueueNext();
  }
}

bool TCustomATProcessor::HandleReplyOk() {
  // The 20 ms pause runs before the reply is stored and the waiter is released.
  Environment().clock.SleepFor(kReplyPause);
  LogText(1, "OK Returned !!! " + fReply.sData);
  fReplyLast.Assign(&fReply);
  ClearReply();
  fATState = atIdle;
  // Set last, after the reply is stored and the state is idle, so a waiter that takes the event
  // sees the finished reply.
  hReplyEvent.Set();
  return true;
}

void TCustomATProcessor::DoError() {
  LogText(1, "ERROR Returned !!! " + fReply.sData);
  fReplyLast.Assign(&fReply);
  ClearReply();
  fATState = atIdle;
  hReplyEvent.Set();
}

void TCustomATProcessor::TimeoutElapsed() {
  ArmTimeout(0);
  LogText(1, "Timeout!!! " + std::to_string(fTimeOut) + " ms \"" + fReply.sData + "\"");
  ClearReply();
  fATState = atIdle;
  // The event is set so the waiter wakes up, and this flag makes WaitReply report failure.
  fWaitFailed = true;
  hReplyEvent.Set();
}

void TCustomATProcessor::DeviceClosed() {
  TCustomDataProcessor::DeviceClosed();
  ArmTimeout(0);
  // With nothing outstanding there is no waiter to fail or wake.
  if (fATState == atIdle) return;
  fATState = atIdle;
  fWaitFailed = true;
  hReplyEvent.Set();
}

void TCustomATProcessor::ClearReply() {
  fReply.Clear();
}

void TCustomATProcessor::SetExpectedReply(int id) {
  fExpectedReplyID = id;
  // Moving the expected response to position 1 puts it ahead of every response except the one at
  // position 0 in IsResponse's list order.
  Driver().MoveResponsesTo(id, 1);
}

}  // namespace tavorel::script_driver
