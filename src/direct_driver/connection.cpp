// Opening and closing the link, the modem's initialisation and capability probe, the message
// format, the message storage and the SIM PIN.
#include <cerrno>

#include "direct_driver/at_reply.h"
#include "direct_driver/com_thread.h"
#include "direct_driver/direct_gsm.h"
#include "direct_driver/reconnect_thread.h"
#include "platform/port_registry.h"
#include "platform/port_trouble.h"
#include "platform/text.h"

namespace tavorel::direct_driver {

TDirectGsm::~TDirectGsm() {
  std::shared_ptr<TReconnectThread> reconnect;
  std::shared_ptr<TComThread> link;
  {
    std::lock_guard lock(FLinkMutex);
    FDestroying = true;
    reconnect = std::move(ReconnectThread);
    link = std::move(ComThread);
    if (link) FRetiredLinks.push_back(link);
  }
  // The reconnect thread first, so it opens nothing new; then the link.
  if (reconnect) {
    reconnect->RequestStop();
    reconnect->WaitForEnd(FMainThread);
  }
  if (link) link->RequestStop();
  WaitForRetiredLinks();
  std::vector<std::shared_ptr<TReconnectThread>> retired;
  {
    std::lock_guard lock(FLinkMutex);
    retired.swap(FRetiredReconnects);
  }
  for (const auto& thread : retired) thread->WaitForEnd(FMainThread);
}

std::shared_ptr<TComThread> TDirectGsm::CurrentLink() const {
  std::lock_guard lock(FLinkMutex);
  return ComThread;
}

std::shared_ptr<TComThread> TDirectGsm::OpenLinkOrThrow() const {
  auto link = CurrentLink();
  if (!link || !link->Device().IsOpen()) RaiseNotOpen();
  return link;
}

void TDirectGsm::RaiseNotOpen() const {
  throw EDirectGsmException(PortName() + " is not open. GSM Modem is not connected.");
}

TCommPort TDirectGsm::IsConnected() const {
  std::lock_guard lock(FLinkMutex);
  return ConnectedTo;
}

bool TDirectGsm::Open(bool skipInit) {
  WaitForRetiredLinks();  // a link that is ending lets go of its port and its ConnectedTo
  const std::string name = PortName();
  const TCommPort port = StringToCommPort(name);
  if (port == IsConnected()) return false;
  if (CurrentLink()) Close();
  if (!FSkipSetupFailed.load() && !IsExistingCommPort(CommPortToString(Port()))) return false;
  StopReconnectThread();

  auto device = MakeDevice();
  const auto path = platform::DeviceForPort(name);
  if (!path || !device->Open(*path)) {
    const std::string reason = path ? platform::ExplainOpenFailure(*path, device->LastError())
                                    : platform::SystemErrorText(ENOENT);
    throw EDirectGsmException("Cannot connect to " + name + " . " + reason);
  }
  TComThread::Link state{device, name, port, skipInit, true, GetLineStatus(*device)};
  state.setupOk = ApplyPortSettings(*device);
  ApplyTimeouts(*device);
  SetupBuffers(*device);
  auto link = std::make_shared<TComThread>(*this, FTimeSource, std::move(state));
  link->SetNice(NiceOfPriority());
  {
    std::lock_guard lock(FLinkMutex);
    if (ComThread || FDestroying) {  // another thread opened meanwhile, or the end has begun
      device->Close();
      return false;
    }
    ComThread = link;
    ConnectedTo = port;
    FConnectedLink = link.get();
  }
  // Lines that drop before the first read pass are a change too.
  FLineStatus.store(link->InitialLineStatus().Bits());
  {
    std::lock_guard lock(FReadBufferMutex);
    FReadBuffer.clear();  // what an earlier link left undispatched is not this modem's
  }
  FLastReceived.store(0);
  FIsFaulted.store(false);
  FModemCharsetGsm.store(false);  // a new link starts in the modem's own character set
  Sleep(50);
  // The reader starts after OnConnect: a line setup that failed then ends the link with
  // OnDisconnect, always after OnConnect.
  try {
    if (OnConnect) OnConnect(*this, port);
  } catch (...) {
    link->Start();
    throw;
  }
  link->Start();
  return true;
}

void TDirectGsm::Close() {
  std::shared_ptr<TComThread> link;
  {
    std::lock_guard lock(FLinkMutex);
    link = std::move(ComThread);
    ComThread.reset();
    if (link) {
      FRetiredLinks.push_back(link);
    } else if (FConnectedLink == nullptr) {
      ConnectedTo = spNone;
    }
  }
  if (link) link->RequestStop();
  FLineStatus.store(0);
  FIsListing.store(false);
  WaitForRetiredLinks();
}

void TDirectGsm::CloseLink(TComThread& link) {
  {
    std::lock_guard lock(FLinkMutex);
    if (ComThread.get() != &link) return;
    FRetiredLinks.push_back(std::move(ComThread));
    ComThread.reset();
  }
  link.RequestStop();
  FLineStatus.store(0);
  FIsListing.store(false);
}

void TDirectGsm::WaitForRetiredLinks() {
  std::vector<std::shared_ptr<TComThread>> waiting;
  {
    std::lock_guard lock(FLinkMutex);
    for (const auto& link : FRetiredLinks) {
      if (!link->IsCurrentThread()) waiting.push_back(link);
    }
  }
  for (const auto& link : waiting) link->WaitForEnd(FMainThread);
  std::lock_guard lock(FLinkMutex);
  for (const auto& link : waiting) {
    std::erase(FRetiredLinks, link);
  }
}

void TDirectGsm::InitGSMModem() {
  if (!CurrentLink() || IsConnected() == spNone) return;
  if (!ExecuteATCommand("AT+CLIP=1;+CRC=1")) {
    Sleep(250);
    ExecuteATCommand("AT+CLIP=1;+CRC=1");
  }
  Sleep(250);
  FModemCharsetGsm.store(ExecuteATCommand("AT+CSCS=\"GSM\""));
  Sleep(250);
  if (const TMessageFormat format = FMessageFormat.load(); format != mfDefault) {
    SetMessageFormat(format);
  }
  ExecuteATCommand("AT+CNMI=2,1,0,0,0");
  Sleep(250);
  ExecuteATCommand("ATE0");
  Sleep(250);
}

std::uint16_t TDirectGsm::TestGSMModemCapabilities() {
  if (!CurrentLink() || IsConnected() == spNone) RaiseNotOpen();
  std::uint16_t word = 0;
  for (const TCapabilityProbe& probe : kCapabilityProbes) {
    const bool accepted = ExecuteATCommand(probe.command);
    if (accepted) word |= probe.flag;
    // The character set probe leaves the modem in GSM when it took it.
    if (probe.flag == 0x0004) FModemCharsetGsm.store(accepted);
    Sleep(1000);
  }
  // The last probe left the modem in PDU mode.
  if (const TMessageFormat format = FMessageFormat.load(); format != mfPDU) {
    SetMessageFormat(format);
    Sleep(500);
  }
  return word;
}

void TDirectGsm::SetMessageFormat(TMessageFormat v) {
  const auto link = CurrentLink();
  if (v != mfDefault && link && link->Device().IsOpen()) {
    if (v == mfPDU) {
      ExecuteATCommand("AT+CMGF=0", nullptr, 15);
      Sleep(50);
    } else {
      ExecuteATCommand("AT+CMGF=1", nullptr, 15);
      Sleep(50);
      ExecuteATCommand("AT+CSDH=1", nullptr, 15);
      Sleep(50);
    }
  }
  FMessageFormat.store(v);
}

bool TDirectGsm::SetDefaultStorage(const std::string& Location) {
  CheckCommandText("storage name", Location);
  const bool accepted = ExecuteATCommand("AT+CPMS=\"" + Location + "\"");
  Sleep(250);
  return accepted;
}

bool TDirectGsm::EnterPIN(const std::string& strPin) {
  if (platform::Trim(strPin).empty()) return false;
  CheckPin(strPin);
  const std::string quoted = "\"" + strPin + "\"";
  const Reply reply = RunTransaction("AT+CPIN=" + quoted + "\r", 15, quoted);
  Sleep(250);
  return IsOk(reply);
}

bool TDirectGsm::EnterPIN() {
  return EnterPIN(PIN());
}

}  // namespace tavorel::direct_driver
