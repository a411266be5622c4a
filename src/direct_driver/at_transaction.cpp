// AT transactions: the reader paused, what waited drained and dispatched, the command sent and
// the reply collected byte by byte up to its final result line.
#include "direct_driver/at_reply.h"
#include "direct_driver/com_thread.h"
#include "direct_driver/direct_gsm.h"
#include "direct_driver/transaction_scope.h"
#include "platform/text.h"

namespace tavorel::direct_driver {
namespace {

// How long one wait in the system for the next byte lasts at most: the longest a closed link
// or a passed time-out goes unnoticed.
constexpr std::chrono::milliseconds kPollSlice{20};
// A reply longer than this is not one: what came is dispatched and the wait ends.
constexpr std::size_t kMaxReplyBytes = std::size_t{1} << 20;
// The most one read takes from the port while a reply is collected.
constexpr std::size_t kReadChunk = 4096;
// How long one try for the transaction lock lasts before the main thread is served again.
constexpr std::chrono::milliseconds kLockSlice{5};

void Mask(std::string& text, const std::string& secret) {
  if (secret.empty()) return;
  for (std::size_t at = text.find(secret); at != std::string::npos;
       at = text.find(secret, at + secret.size())) {
    // The quotes around it stay.
    text.replace(at + 1, secret.size() - 2, secret.size() - 2, '*');
  }
}

}  // namespace

void TDirectGsm::LockTransactions(const TComThread& link) {
  while (!FTransactionMutex.TryLockFor(kLockSlice)) {
    if (link.StopRequested()) RaiseNotOpen();
    ServeMainThread();
  }
}

bool TDirectGsm::IsOk(const Reply& reply) {
  return platform::SameTextAscii(reply.finalLine, "OK");
}

int TDirectGsm::ExecuteATCommand(const std::string& strAT, std::vector<std::string>* ResultList,
                                 int timeOutSeconds, char CommandTerminator) {
  const Reply reply = RunTransaction(strAT + CommandTerminator, timeOutSeconds);
  if (ResultList == nullptr) return 0;
  ResultList->clear();
  return SplitLines(reply.text, *ResultList);
}

bool TDirectGsm::ExecuteATCommand(const std::string& strAT, char CommandTerminator) {
  return IsOk(RunTransaction(strAT + CommandTerminator, 15));
}

TDirectGsm::Reply TDirectGsm::RunTransaction(const std::string& command, int timeOutSeconds,
                                             const std::string& secret) {
  const auto link = OpenLinkOrThrow();
  TransactionScope scope(*this, *link);
  // Unsolicited text that came before the command is not taken for its reply.
  Sleep(50);
  std::string waiting;
  if (!ReadSome(*link, waiting)) link->MarkDeviceFailed();
  if (!waiting.empty()) {
    AppendReadBuffer(waiting);
    ProcessReadBuffer();
  }
  std::string shown = command;
  Mask(shown, secret);
  SendBytes(*link, command, shown);
  Sleep(50);
  return ReadUntil(*link, "OK", "ERROR", timeOutSeconds, secret);
}

TDirectGsm::Reply TDirectGsm::RunSend(const std::string& command, int commandPause,
                                      const std::string& body, int bodyPause) {
  const auto link = OpenLinkOrThrow();
  TransactionScope scope(*this, *link);
  SendBytes(*link, command, command);
  Sleep(commandPause);
  // A body sent before the prompt would be read as a command line; a command refused gets no
  // body. What came meanwhile is dispatched with the answer, once the modem takes commands
  // again.
  std::string beforeBody;
  const Prompt prompt = AwaitPrompt(*link, beforeBody);
  AppendReadBuffer(beforeBody);
  if (prompt == Prompt::kRefused) {
    ProcessReadBuffer();
    return {};
  }
  SendBytes(*link, body, body, true);
  Sleep(bodyPause);
  // A send is confirmed by "+CMGS: <mr>" before its OK. An OK without it answered one of the
  // lines sent before (late on a slow line): the send's own answer is still to come.
  constexpr int kLateAnswersAtMost = 4;
  Reply reply = ReadUntil(*link, "OK", "ERROR", 15, {});
  for (int late = 0;
       late < kLateAnswersAtMost && IsOk(reply) && reply.text.find("+CMGS:") == std::string::npos;
       ++late) {
    reply = ReadUntil(*link, "OK", "ERROR", 15, {});
  }
  if (IsOk(reply) && reply.text.find("+CMGS:") == std::string::npos) return {};
  return reply;
}

// The "\r\n> " prompt of AT+CMGS, or its refusal, within 15 s; `seen` gets what came.
TDirectGsm::Prompt TDirectGsm::AwaitPrompt(TComThread& link, std::string& seen) {
  constexpr std::uint64_t kPromptWaitMs = 15000;
  const std::uint64_t start = FTimeSource.TickCount();
  for (;;) {
    if (link.StopRequested() || !link.Device().IsOpen()) return Prompt::kRefused;
    std::string bytes;
    if (!ReadSome(link, bytes)) {
      link.MarkDeviceFailed();
      return Prompt::kRefused;
    }
    if (!bytes.empty()) {
      seen += bytes;
      if (seen.find("> ") != std::string::npos) return Prompt::kGiven;
      if (seen.find("ERROR") != std::string::npos) return Prompt::kRefused;
      continue;
    }
    const std::uint64_t elapsed = FTimeSource.TickCount() - start;
    if (elapsed > kPromptWaitMs) return Prompt::kNotSeen;
    link.Device().WaitReadable(
        std::min(kPollSlice, std::chrono::milliseconds(kPromptWaitMs - elapsed + 1)));
  }
}

TDirectGsm::Reply TDirectGsm::ReadUntil(TComThread& link, const std::string& text1,
                                        const std::string& text2, int timeOutSeconds,
                                        const std::string& secret) {
  Reply reply;
  if (text1.empty()) return reply;
  const std::string& second = text2.empty() ? text1 : text2;
  const std::uint64_t start = FTimeSource.TickCount();
  const auto limit = static_cast<std::uint64_t>(timeOutSeconds) * 1000;
  std::string collected;
  std::size_t lineStart = 0;
  // Bytes read but not yet looked at: read in one go as they come, looked at one by one.
  std::string pending;
  std::size_t next = 0;
  const auto dispatch = [&](std::string text) {
    Mask(text, secret);
    AppendReadBuffer(text);
    ProcessReadBuffer();
  };
  // What came so far (a time-out, a reply too long, a line that failed) goes to the dispatcher.
  const auto giveUp = [&] {
    dispatch(collected + pending.substr(next));
    return reply;
  };
  for (;;) {
    if (link.StopRequested() || !link.Device().IsOpen()) return reply;
    const std::uint64_t elapsed = FTimeSource.TickCount() - start;
    if (timeOutSeconds > 0 && elapsed > limit) return giveUp();
    if (next == pending.size()) {
      pending.clear();
      next = 0;
      if (!ReadSome(link, pending, kReadChunk)) {
        link.MarkDeviceFailed();
        return giveUp();
      }
      if (pending.empty()) {
        auto wait = kPollSlice;
        if (timeOutSeconds > 0)
          wait = std::min(wait, std::chrono::milliseconds(limit - elapsed + 1));
        link.Device().WaitReadable(wait);
        continue;
      }
    }
    const char c = pending[next++];
    collected += c;
    if (c == '\n') {
      // A final result is a whole line ending in CR LF.
      const bool crLf =
          collected.size() >= lineStart + 2 && collected[collected.size() - 2] == '\r';
      const std::size_t lineEnd = collected.size() - (crLf ? 2 : 1);
      const std::string_view line(collected.data() + lineStart, lineEnd - lineStart);
      lineStart = collected.size();
      if (crLf && IsFinalResultLine(line, text1, second)) {
        reply.finalLine = platform::Trim(line);
        Mask(collected, secret);
        reply.text = collected;
        dispatch(collected);
        // What followed the reply in the same read (an unsolicited line) is dispatched after it.
        if (next < pending.size()) dispatch(pending.substr(next));
        return reply;
      }
    }
    const auto longest = static_cast<std::size_t>(FMaxLineLength.load());
    if ((longest > 0 && collected.size() >= longest) || collected.size() >= kMaxReplyBytes) {
      return giveUp();
    }
  }
}

bool TDirectGsm::ReadSome(TComThread& link, std::string& bytes, std::size_t most) {
  std::size_t count = 0;
  if (!link.Device().BytesWaiting(count)) return false;
  if (count == 0) return true;
  bytes.resize(std::min(count, most));
  std::size_t got = 0;
  const bool ok = link.Device().Read(bytes.data(), bytes.size(), got);
  bytes.resize(got);
  return ok;
}

}  // namespace tavorel::direct_driver
