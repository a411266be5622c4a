/*
 * Keeps processors in a doubly linked chain that hangs off a serial component. The head is the
 * component's DataProcessor, each link passes blocks and port notices on to fNext, and AttachTo
 * keeps every link's fComm the same as the head's. Links are not owned, so SetDataProcessor and
 * the destructor rewire both neighbours and the component's head pointer.
 */
#include "serial_comm/data_processor.h"

#include <cstdio>
#include <vector>

#include "serial_comm/comm_log_file.h"
#include "serial_comm/serial_comm.h"

namespace tavorel::serial_comm {

TCustomDataProcessor::TCustomDataProcessor(const CommEnvironment& env)
    : fEnv(env), fTimer(env.events.CreateTimer([this] { TimeoutElapsed(); })) {}

TCustomDataProcessor::~TCustomDataProcessor() {
  // A middle link is bypassed by its predecessor; a head link hands the component's head pointer
  // to its successor.
  if (fPrevious != nullptr) {
    fPrevious->fNext = fNext;
  } else if (fComm != nullptr && fComm->DataProcessor() == this) {
    fComm->SetDataProcessor(fNext);
  }
  if (fNext != nullptr) fNext->fPrevious = fPrevious;
}

void TCustomDataProcessor::SetDataProcessor(TCustomDataProcessor* next) {
  if (next == fNext || next == this) return;
  if (fNext != nullptr) {
    // The detached tail stops pointing back here and leaves the component through
    // AttachTo(nullptr).
    fNext->fPrevious = nullptr;
    fNext->AttachTo(nullptr);
  }
  fNext = next;
  if (fNext == nullptr) return;
  // A processor that already follows another is taken from it, so each link keeps a single
  // predecessor.
  if (fNext->fPrevious != nullptr) fNext->fPrevious->fNext = nullptr;
  fNext->fPrevious = this;
  fNext->AttachTo(fComm);
}

void TCustomDataProcessor::AttachTo(TSerialComm* comm) {
  // The walk stops at the first link already on `comm`, which also ends it if the chain loops back
  // to a link set earlier in this walk.
  for (TCustomDataProcessor* p = this; p != nullptr && p->fComm != comm; p = p->fNext) {
    p->fComm = comm;
  }
}

bool TCustomDataProcessor::DeviceReady() const {
  return fComm != nullptr && fComm->Active();
}

void TCustomDataProcessor::SendBytes(std::string_view bytes) {
  if (bytes.empty() || !DeviceReady()) return;
  if (fComm->SendBytes(bytes) && OnDataSend) OnDataSend(*this, bytes);
}

void TCustomDataProcessor::ArmTimeout(std::uint32_t ms) {
  fTimer->Stop();
  if (ms != 0) fTimer->Start(std::chrono::milliseconds(ms));
}

void TCustomDataProcessor::LogText(int level, std::string_view text) const {
  if (fLog == nullptr) return;
  std::string entry = fLogPrefix;
  entry += text;
  fLog->Add(level, entry);
}

void TCustomDataProcessor::LogFmt(int level, const char* format, ...) const {
  if (fLog == nullptr) return;
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  // A first pass without a buffer measures the text, and va_copy keeps a second argument list
  // because this pass uses up `args`; a negative size logs an empty entry.
  const int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::vector<char> text(size > 0 ? static_cast<std::size_t>(size) + 1 : 1, '\0');
  if (size > 0) std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  LogText(level, std::string_view(text.data(), size > 0 ? static_cast<std::size_t>(size) : 0));
}

void TCustomDataProcessor::DoProcessing(const char* data, std::size_t len) {
  if (fNext != nullptr) fNext->DoProcessing(data, len);
}

void TCustomDataProcessor::DeviceOpened() {
  LogText(2, "Device opened: " + (fComm != nullptr ? fComm->ComName() : std::string()));
  if (fNext != nullptr) fNext->DeviceOpened();
}

void TCustomDataProcessor::DeviceClosed() {
  LogText(2, "Device closed: " + (fComm != nullptr ? fComm->ComName() : std::string()));
  if (fNext != nullptr) fNext->DeviceClosed();
}

void TCustomDataProcessor::TimeoutElapsed() {}

void TCustomDataProcessor::DeviceLost(const std::string& message) {
  LogText(0, message);
  if (OnFatalError) OnFatalError(*this, message);
  if (fNext != nullptr) fNext->DeviceLost(message);
}

}  // namespace tavorel::serial_comm
