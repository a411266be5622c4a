#pragma once
// The GSM component on the virtual port COM5 with the simulated modem behind it, logging into a
// list and counting the initialisations and GSM errors it reports.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "model_profile.h"
#include "modem.h"
#include "platform/text.h"
#include "script_driver/script_gsm.h"
#include "serial_comm/comm_log_file.h"
#include "serial_comm/serial_comm.h"
#include "support/comm_loop.h"
#include "support/no_machine_devices.h"
#include "support/temp_port_map.h"

namespace tavorel::script_driver {

class ScriptGsmTest : public ::testing::Test {
 protected:
  ScriptGsmTest() {
    log_.SetFolder(map_.Dir());
    log_.SetDetailLevel(serial_comm::dlDebug);
    log_.OnLogEntry = [this](serial_comm::TCommLogFile&, std::string& e) { logged_.push_back(e); };
    gsm_.SetLog(&log_);
    gsm_.OnAfterInit = [this](TScriptGsm&) { ++afterInit_; };
    gsm_.OnGsmError = [this](TScriptGsm&, const std::string& t) { errors_.push_back(t); };
  }

  void StartModem(const std::string& model, const std::string& pin = {}) {
    modemsim::ModemOptions options;
    options.profile = modemsim::FindModelProfile(model).value();
    options.clock = &modemClock_;
    options.pin = pin;
    modem_ = std::make_unique<modemsim::Modem>(*port_, std::move(options));
  }

  // Opens the port, and once the modem hears the new terminal activates the component:
  // detection and initialisation run.
  void Connect() {
    gsm_.SetActive(false);
    comm_.Update();
    comm_.SetComPortNo(5);
    comm_.SetDataProcessor(&gsm_);
    comm_.SetActive(true);
    ASSERT_TRUE(comm_.Active());
    ASSERT_TRUE(loop_.PumpUntil([&] { return modem_->Line().open; }, 200,
                                std::chrono::milliseconds(0), std::chrono::milliseconds(5)));
    gsm_.SetActive(true);
    gsm_.Update();
    loop_.PumpUntil([&] { return !gsm_.IsBusy(); }, 200);
  }

  bool Logged(const std::string& text) const {
    for (const std::string& e : logged_) {
      if (e.find(text) != std::string::npos) return true;
    }
    return false;
  }

  test::NoMachineDevices noDevices_;
  test::TempPortMap map_;
  std::unique_ptr<platform::VirtualPort> port_ = map_.AddVirtualPort("COM5");
  test::CommLoop loop_;
  serial_comm::TSerialComm comm_{loop_.env};
  serial_comm::TCommLogFile log_{loop_.clock};
  std::vector<std::string> logged_;
  platform::ManualClock modemClock_;
  std::unique_ptr<modemsim::Modem> modem_;
  TScriptGsm gsm_{loop_.env};
  int afterInit_ = 0;
  std::vector<std::string> errors_;
};

}  // namespace tavorel::script_driver
