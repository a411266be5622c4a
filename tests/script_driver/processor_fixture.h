/*
 * Sets up a test base that opens a serial component on the virtual port COM5 and passes its data
 * to a TestProcessor. The processor logs at debug detail, and every entry is copied into logged_,
 * where Logged searches for text. The constructor wires the log and the processor. Open then sets
 * the port number and the data processor, activates the port, and only after that activates the
 * processor.
 */
#pragma once
// A processor on a serial component on the virtual port COM5, logging everything into a list.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "serial_comm/comm_log_file.h"
#include "serial_comm/serial_comm.h"
#include "support/comm_loop.h"
#include "support/no_machine_devices.h"
#include "support/temp_port_map.h"
#include "test_processor.h"

namespace tavorel::test {

class ProcessorFixture : public ::testing::Test {
 protected:
  ProcessorFixture() {
    log_.SetFolder(map_.Dir());
    log_.SetDetailLevel(serial_comm::dlDebug);
    log_.OnLogEntry = [this](serial_comm::TCommLogFile&, std::string& entry) {
      logged_.push_back(entry);
    };
    processor_.SetLog(&log_);
  }

  void Open() {
    comm_.Update();
    comm_.SetComPortNo(5);
    comm_.SetDataProcessor(&processor_);
    comm_.SetActive(true);
    // A failed ASSERT here returns from Open only, so the calling test keeps running after it.
    ASSERT_TRUE(comm_.Active());
    processor_.SetActive(true);
  }

  bool Logged(const std::string& text) const {
    return std::any_of(logged_.begin(), logged_.end(),
                       [&](const std::string& e) { return e.find(text) != std::string::npos; });
  }

  NoMachineDevices noDevices_;
  TempPortMap map_;
  // Members start in the order they are declared: map_ must exist before port_, and loop_ before
  // comm_, log_ and processor_.
  std::unique_ptr<platform::VirtualPort> port_ = map_.AddVirtualPort("COM5");
  CommLoop loop_;
  serial_comm::TSerialComm comm_{loop_.env};
  serial_comm::TCommLogFile log_{loop_.clock};
  std::vector<std::string> logged_;
  TestProcessor processor_{loop_.env};
};

}  // namespace tavorel::test
