#pragma once
// A serial component on virtual ports of a temporary port map, with no real device of the
// machine in sight, and a data processor that records what reaches it.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "serial_comm/data_processor.h"
#include "serial_comm/serial_comm.h"
#include "support/comm_loop.h"
#include "support/no_machine_devices.h"
#include "support/temp_port_map.h"

namespace tavorel::test {

class RecordingProcessor : public serial_comm::TCustomDataProcessor {
 public:
  using TCustomDataProcessor::TCustomDataProcessor;
  void DoProcessing(const char* data, std::size_t len) override {
    received.append(data, len);
    ++blocks;
    if (onBlock) onBlock();
    TCustomDataProcessor::DoProcessing(data, len);
  }
  void DeviceOpened() override {
    ++opened;
    TCustomDataProcessor::DeviceOpened();
  }
  void DeviceClosed() override {
    ++closed;
    TCustomDataProcessor::DeviceClosed();
  }
  void TimeoutElapsed() override { ++timeouts; }

  std::string received;
  int blocks = 0;
  int opened = 0;
  int closed = 0;
  int timeouts = 0;
  std::function<void()> onBlock;
};

class SerialFixture : public ::testing::Test {
 protected:
  SerialFixture() {
    comm_.OnCommError = [this](serial_comm::TSerialComm&, serial_comm::TCommError code, int,
                               const std::string& message) {
      errors_.push_back(code);
      messages_.push_back(message);
    };
  }
  // Opens the component on `port` with the recording processor attached.
  void OpenOn(const platform::VirtualPort& port) {
    comm_.Update();
    comm_.SetComPortNo(static_cast<std::uint16_t>(std::stoi(port.Name().substr(3))));
    comm_.SetDataProcessor(&processor_);
    comm_.SetActive(true);
    ASSERT_TRUE(comm_.Active()) << (messages_.empty() ? "" : messages_.back());
  }

  NoMachineDevices noDevices_;
  TempPortMap map_;
  CommLoop loop_;
  serial_comm::TSerialComm comm_{loop_.env};
  RecordingProcessor processor_{loop_.env};
  std::vector<serial_comm::TCommError> errors_;
  std::vector<std::string> messages_;
};

}  // namespace tavorel::test
