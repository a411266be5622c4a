// Raw port access on the caller's thread, and the hand-over of received text to OnReceive and
// the response dispatcher.
#include "direct_driver/com_thread.h"
#include "direct_driver/direct_gsm.h"

namespace tavorel::direct_driver {

unsigned TDirectGsm::SendString(const std::string& str) {
  const auto link = OpenLinkOrThrow();
  return SendBytes(*link, str, str);
}

unsigned TDirectGsm::SendBytes(TComThread& link, const std::string& str, const std::string& shown,
                               bool whole) {
  const std::size_t size = whole ? str.size() : std::min(str.find('\0'), str.size());
  std::size_t written = 0;
  if (!link.Device().Write(str.data(), size, written)) RaiseNotOpen();
  if (written > 0 && OnSend) OnSend(*this, shown.substr(0, written));
  return static_cast<unsigned>(written);
}

std::string TDirectGsm::ReadString() {
  std::string text = ReadBuffer();
  if (!text.empty()) {
    AppendReadBuffer(text);
    ProcessReadBuffer();
  }
  return text;
}

std::string TDirectGsm::ReadBuffer() {
  const auto link = OpenLinkOrThrow();
  Sleep(50);
  std::string text;
  if (!ReadSome(*link, text)) link->MarkDeviceFailed();
  return text;
}

bool TDirectGsm::ClearInputBuffer() {
  const auto link = CurrentLink();
  return link && link->Device().Purge(platform::kPurgeRx);
}

void TDirectGsm::AppendReadBuffer(const std::string& text) {
  std::lock_guard lock(FReadBufferMutex);
  FReadBuffer += text;
}

void TDirectGsm::ProcessReadBuffer() {
  const auto link = CurrentLink();
  if (!link) return;
  // Dispatches run one at a time, like transactions (and inside them on the same thread).
  LockTransactions(*link);
  const THeldLock transactions(FTransactionMutex);
  std::string text;
  {
    std::lock_guard lock(FReadBufferMutex);
    text.swap(FReadBuffer);
  }
  if (text.empty()) return;
  if (OnReceive) OnReceive(*this, text);
  DispatchResponses(*link, text);
}

}  // namespace tavorel::direct_driver
