// TCustomATProcessor: sending, waiting, section runs, the reply cache and the command queue.

#include "platform/clock.h"
#include "platform/main_thread.h"
#include "script_driver/at_processor.h"

namespace tavorel::script_driver {

template <typename Fn>
auto TCustomATProcessor::OnMainThread(Fn run) -> decltype(run()) {
  platform::MainThread& main = Environment().mainThread;
  // The result must be default-constructible: off the main thread it is built empty, filled by the
  // invoked lambda and copied out once InvokeAndWait returns.
  if (main.IsMainThread()) return run();
  decltype(run()) result{};
  main.InvokeAndWait([&] { result = run(); });
  return result;
}

bool TCustomATProcessor::SendCommand(const std::string& text) {
  // Returns false with no state change; SendAndWait ignores this result, and its WaitReply then
  // decides the outcome.
  if (text.empty() || !DeviceReady()) return false;
  // The event and flag are reset before sending, so a signal left over from an earlier reply
  // cannot satisfy this wait.
  hReplyEvent.Reset();
  fWaitFailed = false;
  SendBytes(text);
  LogText(2, "send:" + text);
  ArmTimeout(fTimeOut);
  fATState = atWaitReply;
  // Every send expects id 0 first; callers that expect another reply call SetExpectedReply after
  // this.
  SetExpectedReply(0);
  ClearReply();
  return true;
}

bool TCustomATProcessor::WaitReply(SyncEvent* event, std::uint32_t ms) {
  return OnMainThread([&] {
    SyncEvent& awaited = event != nullptr ? *event : hReplyEvent;
    platform::Clock& clock = Environment().clock;
    // A zero ms means fTimeOut. Example: with 7000 ms the deadline is 7000 ticks away, about 140
    // slices of 50 ms.
    const std::uint64_t deadline = clock.TickCount() + (ms != 0 ? ms : fTimeOut);
    while (clock.TickCount() < deadline && DeviceReady()) {
      // TryTake consumes the event. fWaitFailed applies only to the reply event, so a
      // caller-supplied event counts as success whenever it is taken.
      if (awaited.TryTake()) return !(&awaited == &hReplyEvent && fWaitFailed);
      // Nothing on this thread sets the event while it sleeps: the slice is a pause, then
      // the main thread's pending work (received bytes, the reply timer) runs.
      clock.SleepFor(kWaitSlice);
      Environment().mainThread.ProcessPending();
    }
    return false;
  });
}

bool TCustomATProcessor::SendAndWait(const std::string& text) {
  return OnMainThread([&] {
    SendCommand(text);
    const bool ok = WaitReply();
    // A failed wait clears fReplyLast, so no earlier reply is read as this one's.
    if (!ok) fReplyLast.Clear();
    return ok;
  });
}

std::string TCustomATProcessor::CmdSendAndWaitResult(const std::string& sAT) {
  return OnMainThread([&] {
    const std::optional<std::string> text = ExpandMacros(sAT);
    if (text) SendCommand(*text);
    // A refused expansion sends nothing and gives "", just like a failed wait.
    if (!text || !WaitReply()) {
      fReplyLast.Clear();
      return std::string();
    }
    return fReplyLast.sData;
  });
}

std::optional<std::vector<TCustomATProcessor::QueueLine>> TCustomATProcessor::ExpandSection(
    int id) {
  std::vector<QueueLine> lines;
  for (int line = 1;; ++line) {
    const int position = Driver().FindCommand(id, line);
    if (position < 0) return lines;
    const TATCommand& command = Driver().GetCommands(position);
    std::optional<std::string> text = ExpandMacros(command.fCommand);
    // One refused line refuses the whole section, and nothing is returned.
    if (!text) return std::nullopt;
    lines.push_back({std::move(*text), position, command.idExpectedReply});
  }
}

int TCustomATProcessor::CachedReplyIndex(const std::string& command) const {
  // An exact match on the command text as written, before macro expansion.
  for (std::size_t i = 0; i < slCashCommands.size(); ++i) {
    if (slCashCommands[i] == command) return static_cast<int>(i);
  }
  return -1;
}

bool TCustomATProcessor::RunSection(int id) {
  return OnMainThread([&] {
    // Every line is filled in before the first is sent: a refused value sends nothing.
    if (!DeviceReady() || !ExpandSection(id)) {
      fReplyLast.Clear();
      return false;
    }
    bool ok = false;
    for (int line = 1;; ++line) {
      const int position = Driver().FindCommand(id, line);
      if (!DeviceReady() || position < 0) break;
      const TATCommand command = Driver().GetCommands(position);  // handlers may change drivers
      LogText(1, "cmd: " + command.fCommand);
      // The cache is keyed on unexpanded text, so a line whose macros now expand differently still
      // replays the reply stored for that text.
      const int cached = fCashReply ? CachedReplyIndex(command.fCommand) : -1;
      if (cached < 0) {
        const std::optional<std::string> text = ExpandMacros(command.fCommand);
        if (!text) {
          fReplyLast.Clear();
          return false;
        }
        SendCommand(*text);
      } else {
        // A cached line sends nothing; the current reply is cleared and the stored bytes are
        // replayed instead.
        ClearReply();
      }
      // Called after SendCommand, which has just set the expected id to 0.
      SetExpectedReply(command.idExpectedReply);
      // A replayed reply that completes nothing has no response to judge: it failed.
      ok = cached < 0 ? WaitReply() : ParseReply(slCashReplies[static_cast<std::size_t>(cached)]);
      if (ok) {
        fReplyLast.idDriverCmd = position;
        // A reply that completed can still fail the line when it is of the error class.
        ok = !IsErrorReply(fReplyLast);
      } else {
        fReplyLast.Clear();
      }
      // Only freshly received, non-empty replies are stored; error replies are stored too, while a
      // failed wait has already cleared fReplyLast.
      if (fCashReply && cached < 0 && !fReplyLast.sData.empty()) {
        slCashCommands.push_back(command.fCommand);
        slCashReplies.push_back(fReplyLast.sData);
      }
      if (!ok) return false;
    }
    return ok;
  });
}

bool TCustomATProcessor::SendSectionNoWait(int id) {
  if (!DeviceReady()) return false;
  const std::optional<std::vector<QueueLine>> lines = ExpandSection(id);
  if (!lines) return false;
  bool sent = false;
  for (const QueueLine& line : *lines) {
    if (!DeviceReady()) break;
    // SendCommand is called first in the expression, so every line is sent whatever came before.
    // Nothing waits, so each send overwrites the state of the previous one.
    sent = SendCommand(line.text) || sent;
  }
  return sent;
}

void TCustomATProcessor::SetReplyCache(bool on) {
  // Turning the cache on or off also empties it.
  slCashCommands.clear();
  slCashReplies.clear();
  fCashReply = on;
}

void TCustomATProcessor::ClearQueue() {
  slCommands.clear();
  fCommandIndex = -1;
}

bool TCustomATProcessor::QueueSection(int id) {
  std::optional<std::vector<QueueLine>> lines = ExpandSection(id);
  if (!lines) return false;
  for (QueueLine& line : *lines) slCommands.push_back(std::move(line));
  return true;
}

void TCustomATProcessor::QueueRaw(const std::string& text) {
  slCommands.push_back({text, -1, 0});
}

void TCustomATProcessor::StartQueue() {
  // With index 0, QueueNext's first check does not call HandleReplyOk, so the first line is sent
  // at once.
  fCommandIndex = 0;
  QueueNext();
}

void TCustomATProcessor::QueueNext() {
  const auto count = [this] { return static_cast<int>(slCommands.size()); };
  // When called for a reply, the index points past the answered line. A false from HandleReplyOk
  // steps it back so that line is resent; otherwise the next line goes out.
  if (fCommandIndex > 0 && fCommandIndex <= count() && !HandleReplyOk()) --fCommandIndex;
  // An empty line cannot be sent, so it would never be answered: it is passed over.
  while (fCommandIndex >= 0 && fCommandIndex < count() &&
         slCommands[static_cast<std::size_t>(fCommandIndex)].text.empty()) {
    LogText(1, "Empty queue line passed over");
    ++fCommandIndex;
  }
  if (fCommandIndex >= 0 && fCommandIndex < count() && DeviceReady()) {
    const QueueLine line = slCommands[static_cast<std::size_t>(fCommandIndex)];
    SendCommand(line.text);
    // Called after SendCommand, which set 0: raw lines keep 0, driver lines get their stored
    // expected reply.
    SetExpectedReply(line.driverLine < 0 ? 0 : line.expectedReply);
    // This replaces SendCommand's atWaitReply, so HandleReply sends the expected reply on to
    // QueueNext.
    fATState = atQWaitReply;
    ++fCommandIndex;
  } else {
    // Reached when the queue runs past its end, when the device is not ready, or when StartQueue
    // was never called (index -1).
    fATState = atIdle;
    QueueFinished();
  }
}

void TCustomATProcessor::QueueFinished() {
  LogText(1, "Queue finished");
}

}  // namespace tavorel::script_driver
