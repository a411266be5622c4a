#pragma once
// A simulated modem on a virtual port in a temporary port map, a terminal on the other end and
// a virtual clock, so pauses cost no real time.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "modem.h"
#include "platform/clock.h"
#include "platform/virtual_port.h"
#include "support/temp_port_map.h"
#include "terminal.h"

namespace tavorel::modemsim {

class ModemFixture : public ::testing::Test {
 protected:
  // `withTerminal` false leaves the line to another program (two readers would split it).
  // A terminal opens the port after the modem started, as on a real line: the modem counts the
  // terminals from its start.
  void Start(ModemOptions options = {}, bool withTerminal = true) {
    terminal_.reset();
    modem_.reset();
    options.clock = &clock_;
    modem_ = std::make_unique<Modem>(*port_, std::move(options));
    if (withTerminal) terminal_ = std::make_unique<test::Terminal>(port_->DevicePath());
  }

  // Sends a command line and returns what came back up to and including `tail`.
  std::string Command(const std::string& line, const std::string& tail = "OK\r\n") {
    terminal_->Send(line);
    return terminal_->ReadUntil(tail);
  }

  // Waits until the modem has taken in `count` lines in all (a safety limit of 5 s).
  void WaitForLines(std::size_t count) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (modem_->LinesHandled() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(modem_->LinesHandled(), count);
  }

  test::TempPortMap map_;
  std::unique_ptr<platform::VirtualPort> port_ = map_.AddVirtualPort("COM5");
  // 2026-12-12 10:30:00 in the tests' zone (UTC+1, see fixed_zone.cpp).
  platform::ManualClock clock_{std::chrono::sys_days{std::chrono::year{2026} / 12 / 12} +
                               std::chrono::hours(9) + std::chrono::minutes(30)};
  std::unique_ptr<Modem> modem_;
  std::unique_ptr<test::Terminal> terminal_;
};

}  // namespace tavorel::modemsim
