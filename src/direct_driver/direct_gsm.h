#pragma once
// TDirectGsm: the direct modem driver component.

#include <string>
#include <vector>

#include "direct_driver/comm_port.h"
#include "direct_driver/direct_gsm_codec.h"

namespace tavorel::direct_driver {

// The SMS codec (PDU encoding and decoding, multi-part collection) comes from TDirectGsmCodec.
class TDirectGsm : public TDirectGsmCodec {
 public:
  TDirectGsm() = default;
  virtual ~TDirectGsm() = default;
  TDirectGsm(const TDirectGsm&) = delete;
  TDirectGsm& operator=(const TDirectGsm&) = delete;

  // Port naming.
  TCommPort StringToCommPort(const std::string& port) const;
  std::string CommPortToString(TCommPort port) const;
  TCommPort Port() const;
  void SetPort(TCommPort value);
  const std::string& CustomPortName() const { return FCustomPortName; }
  void SetCustomPortName(const std::string& value);

  // Ports the system lists as present.
  void GetExistingCommPortNames(std::vector<std::string>& strings) const;
  TCommPortSet GetExistingCommPorts() const;
  bool IsExistingCommPort(const std::string& pport) const;

  // Line speeds.
  int BaudRateToInt(TBaudRate pBaudRate) const;
  TBaudRate IntToBaudRate(int value) const;
  TBaudRate BaudRate() const;
  void SetBaudRate(TBaudRate value);
  int CustomBaudRate() const { return FCustomBaudRate; }
  void SetCustomBaudRate(int value);

 protected:
  // Re-applies the line settings when the port is open; nothing to do while closed.
  virtual void ReapplyPortSettings() {}

 private:
  std::string FPort;
  std::string FCustomPortName = "vcom1";
  int FBaudRate = 4800;
  int FCustomBaudRate = 0;
};

}  // namespace tavorel::direct_driver
