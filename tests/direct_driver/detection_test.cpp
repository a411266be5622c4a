// The modem search over the ports of a temporary port map: the speed search, cancelling, empty
// ranges, names that are not COMn, a split answer, ports another program holds, and the pauses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "driver_fixture.h"

namespace tavorel::direct_driver {
namespace {

using Entries = std::vector<std::string>;

// The answer of a modem to the search's probe.
std::string AnswerProbe(const std::string& line) {
  return line == "AT+CRC=1" ? "AT+CRC=1\r\r\nOK\r\n" : "";
}

class Detection : public DriverTest {
 protected:
  // Records every try as "COM7 115200".
  void WatchTries() {
    gsm_->OnDetect = [this](TDirectGsm& gsm, TCommPort port, TBaudRate rate, bool&) {
      events_.Add("try " + gsm.CommPortToString(port) + " " +
                  std::to_string(gsm.BaudRateToInt(rate)));
    };
    gsm_->OnDetectSkip = [this](TDirectGsm&, const std::string& port, const std::string& why) {
      events_.Add("skip " + port + ": " + why);
    };
  }
  // Whether nothing holds the port any more.
  static bool Free(const platform::VirtualPort& port) {
    platform::SerialPort serial;
    return serial.Open(port.DevicePath());
  }
};

// The simulated modem answers only at 115200 bit/s; at any other speed it hears noise and
// echoes noise.
TEST_F(Detection, TheSpeedSearchGoesDownFromTheHighestRate) {
  modemsim::ModemOptions options;
  options.lineSpeed = 115200;
  StartModem(options);
  WatchTries();
  TCommPort port = spNone;
  TBaudRate rate = br000075;
  EXPECT_TRUE(gsm_->DetectGSM(port, rate));
  EXPECT_EQ(port, ComPort(7));
  EXPECT_EQ(rate, br115200);
  EXPECT_EQ(events_.With("try "),
            (Entries{"try COM7 921600", "try COM7 460800", "try COM7 256000", "try COM7 230400",
                     "try COM7 128000", "try COM7 115200"}));
  EXPECT_TRUE(Free(*port_));
  EXPECT_EQ(gsm_->IsConnected(), spNone);
}

TEST_F(Detection, CancellingAtTheFirstTryLeavesNoPortOpen) {
  ScriptedModem modem(*port_, AnswerProbe);
  gsm_->OnDetect = [](TDirectGsm&, TCommPort, TBaudRate, bool& cancel) { cancel = true; };
  TCommPort port = ComPort(3);
  TBaudRate rate = br000075;
  EXPECT_FALSE(gsm_->DetectGSM(port, rate));
  EXPECT_EQ(port, spNone);
  EXPECT_TRUE(Free(*port_));
  std::string name = "x";
  EXPECT_FALSE(gsm_->DetectGSM(name, rate));
  EXPECT_EQ(name, "");
}

TEST_F(Detection, AnEmptyRangeOpensEveryPortAndTriesNoRate) {
  auto com8 = map_.AddVirtualPort("COM8");
  ScriptedModem modem(*port_, AnswerProbe);
  int opened = 0;
  gsm_->SetDeviceFactory([&opened] {
    ++opened;
    return std::make_shared<TCommDevice>();
  });
  WatchTries();
  TCommPort port = spNone;
  TBaudRate rate = br000075;
  EXPECT_FALSE(gsm_->DetectGSM(br115200, br009600, port, rate));
  EXPECT_EQ(opened, 2);
  EXPECT_TRUE(events_.Entries().empty());
  EXPECT_TRUE(Free(*port_));
  EXPECT_TRUE(Free(*com8));
}

TEST_F(Detection, ANameThatIsNoComPortIsSearchedByNameOnly) {
  port_.reset();
  auto custom = map_.AddVirtualPort("CNCA0");
  ScriptedModem modem(*custom, AnswerProbe);
  gsm_->SetCustomPortName("CNCA0");
  WatchTries();
  TCommPort port = spNone;
  TBaudRate rate = br000075;
  EXPECT_FALSE(gsm_->DetectGSM(port, rate));
  EXPECT_TRUE(events_.Entries().empty());

  std::string name;
  EXPECT_TRUE(gsm_->DetectGSM(br115200, br115200, name, rate));
  EXPECT_EQ(name, "CNCA0");
  EXPECT_EQ(rate, br115200);
  EXPECT_EQ(events_.Entries(), Entries{"try CNCA0 115200"});  // reported as spCustom
}

// Only one read counts: an OK split over two reads is not recognised at that rate.
TEST_F(Detection, AnOkSplitOverTwoReadsIsNotRecognised) {
  const int line = ::open(port_->DevicePath().c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(line, 0);
  ScriptedModem modem(*port_, [&](const std::string& command) {
    if (command != "AT+CRC=1") return std::string();
    port_->Write("\r\nO");
    // It reaches the line, and the search reads it, before the rest comes.
    int waiting = 0;
    while (::ioctl(line, FIONREAD, &waiting) == 0 && waiting == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    while (::ioctl(line, FIONREAD, &waiting) == 0 && waiting > 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return std::string("K\r\n");
  });
  TCommPort port = spNone;
  TBaudRate rate = br000075;
  EXPECT_FALSE(gsm_->DetectGSM(br115200, br115200, port, rate));
  ::close(line);
  EXPECT_EQ(port, spNone);
}

TEST_F(Detection, APortAnotherProgramHoldsIsSkippedAndItsHolderNamed) {
  auto com8 = map_.AddVirtualPort("COM8");
  ScriptedModem modem(*com8, AnswerProbe);
  PortLocker locker(port_->DevicePath());
  ASSERT_TRUE(locker.Locked());
  WatchTries();
  TCommPort port = spNone;
  TBaudRate rate = br000075;
  EXPECT_TRUE(gsm_->DetectGSM(br115200, br115200, port, rate));
  EXPECT_EQ(port, ComPort(8));
  EXPECT_EQ(events_.Entries(),
            (Entries{"skip COM7: in use by flock (pid " + std::to_string(locker.Pid()) + ")",
                     "try COM8 115200"}));
}

// The search leaves the driver's own link alone: its port is in use, and stays connected.
TEST_F(Detection, TheOpenLinkIsNeitherProbedNorTouched) {
  StartModem();
  OpenDriver();
  WatchTries();
  std::string name;
  TBaudRate rate = br000075;
  EXPECT_FALSE(gsm_->DetectGSM(br115200, br115200, name, rate));
  EXPECT_EQ(events_.With("skip "), Entries{"skip COM7: in use (Device or resource busy)"});
  EXPECT_EQ(gsm_->IsConnected(), ComPort(7));
  EXPECT_TRUE(gsm_->ExecuteATCommand("AT"));
}

// A silent port: per rate three 50 ms pauses and a 500 ms wait after each look (five by
// number, three by name), then 50 ms after the last rate.
TEST_F(Detection, PausesOfOneSilentRate) {
  RecordingClock& clock = recording_;
  UseClock(clock);
  TCommPort port = spNone;
  TBaudRate rate = br000075;
  clock.Watch();
  EXPECT_FALSE(gsm_->DetectGSM(br009600, br009600, port, rate));
  EXPECT_EQ(clock.Slept(), (std::vector<long>{50, 50, 50, 500, 500, 500, 500, 500, 50}));
  clock.Watch();
  std::string name;
  EXPECT_FALSE(gsm_->DetectGSM(br009600, br009600, name, rate));
  EXPECT_EQ(clock.Slept(), (std::vector<long>{50, 50, 50, 500, 500, 500, 50}));
}

}  // namespace
}  // namespace tavorel::direct_driver
