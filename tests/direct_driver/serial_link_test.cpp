// The serial layer: line settings and their combinations, the settings on the open port, and
// the raw reads and writes on the caller's thread.
#include <asm/termbits.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "driver_fixture.h"
#include "sms_encoding/case_name.h"

namespace tavorel::direct_driver {
namespace {

struct FrameCase {
  const char* name;
  TStopBits stopBits;  // set first (with 8 data bits, or 5 for 1.5 stop bits)
  TDataWidth width;    // then this width
  bool accepted;
};

class FrameCases : public testing::TestWithParam<FrameCase> {};

TEST_P(FrameCases, WidthAndStopBitsMustFit) {
  const FrameCase& c = GetParam();
  TDirectGsm gsm;
  if (c.stopBits == sb1_5Bits) gsm.SetDataWidth(dw5Bits);
  gsm.SetStopBits(c.stopBits);
  const TDataWidth before = gsm.DataWidth();
  if (c.accepted) {
    gsm.SetDataWidth(c.width);
    EXPECT_EQ(gsm.DataWidth(), c.width);
  } else {
    try {
      gsm.SetDataWidth(c.width);
      ADD_FAILURE() << "accepted";
    } catch (const EDirectGsmException& error) {
      EXPECT_STREQ(error.what(), "Invalid data-width and stop-bits combination.");
    }
    EXPECT_EQ(gsm.DataWidth(), before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, FrameCases,
    testing::Values(FrameCase{"five_bits_two_stop", sb2Bits, dw5Bits, false},
                    FrameCase{"six_bits_two_stop", sb2Bits, dw6Bits, true},
                    FrameCase{"eight_bits_one_stop", sb1Bit, dw8Bits, true},
                    FrameCase{"five_bits_one_and_half", sb1_5Bits, dw5Bits, true},
                    FrameCase{"six_bits_one_and_half", sb1_5Bits, dw6Bits, false},
                    FrameCase{"eight_bits_one_and_half", sb1_5Bits, dw8Bits, false}),
    test::CaseName());

TEST(StopBits, RefusedWhereTheWidthDoesNotFit) {
  TDirectGsm gsm;  // 8 data bits
  EXPECT_THROW(gsm.SetStopBits(sb1_5Bits), EDirectGsmException);
  EXPECT_EQ(gsm.StopBits(), sb1Bit);
  gsm.SetDataWidth(dw5Bits);
  EXPECT_NO_THROW(gsm.SetStopBits(sb1_5Bits));
  EXPECT_THROW(gsm.SetStopBits(sb2Bits), EDirectGsmException);
  EXPECT_EQ(gsm.StopBits(), sb1_5Bits);
}

class SerialLink : public DriverTest {
 protected:
  termios2 Line() {
    termios2 line{};
    EXPECT_EQ(::ioctl(port_->MasterFd(), TCGETS2, &line), 0);
    return line;
  }
};

// A pseudo-terminal keeps 8 data bits without parity whatever it is told, so the speed and
// the flow control show the settings reaching the open port.
TEST_F(SerialLink, SettingsAreAppliedAtOpenAndWhenTheyChange) {
  OpenDriver();
  EXPECT_EQ(Line().c_ospeed, 4800u);  // the component's default
  gsm_->SetBaudRate(br019200);
  EXPECT_EQ(Line().c_ospeed, 19200u);
  gsm_->SetCustomBaudRate(12345);  // BaudRate is not custom: nothing changes
  EXPECT_EQ(Line().c_ospeed, 19200u);
  gsm_->SetBaudRate(brCustom);
  EXPECT_EQ(Line().c_ospeed, 12345u);
  gsm_->SetSwFlowControl(sfXONXOFF);
  EXPECT_NE(Line().c_iflag & IXON, 0u);
  EXPECT_NE(Line().c_iflag & IXOFF, 0u);
  gsm_->SetSwFlowControl(sfNONE);
  EXPECT_EQ(Line().c_iflag & IXON, 0u);
  gsm_->SetHwFlowControl(hfRTSCTS);
  EXPECT_NE(Line().c_cflag & CRTSCTS, 0u);
}

TEST_F(SerialLink, RawAccessOnAClosedPortRaises) {
  gsm_->SetPort(ComPort(7));
  for (const auto& call : std::vector<std::function<void()>>{[&] { gsm_->SendString("AT\r"); },
                                                             [&] { gsm_->ReadString(); },
                                                             [&] { gsm_->ReadBuffer(); }}) {
    try {
      call();
      ADD_FAILURE() << "no exception";
    } catch (const EDirectGsmException& error) {
      EXPECT_STREQ(error.what(), "COM7 is not open. GSM Modem is not connected.");
    }
  }
  EXPECT_FALSE(gsm_->ClearInputBuffer());
}

TEST_F(SerialLink, SendStringStopsAtTheFirstNul) {
  OpenDriver();
  EXPECT_EQ(gsm_->SendString(std::string("AT\0+CGMI\r", 9)), 2u);
  EXPECT_EQ(port_->ReadUntil("AT", std::chrono::seconds(5)), "AT");
  EXPECT_EQ(events_.With("send "), std::vector<std::string>{"send AT"});
  EXPECT_EQ(gsm_->SendString(""), 0u);
  EXPECT_EQ(events_.With("send ").size(), 1u);
}

// With the reader held at the start of its first pass, the test reads the port itself.
class RawReads : public SerialLink {
 protected:
  void SetUp() override {
    UseStatusLines();
    statusLines_.Hold(1);  // Open reads the lines once; the reader's first pass waits
    watch_ = ::open(port_->DevicePath().c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    OpenDriver();
    while (statusLines_.reads.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void TearDown() override {
    statusLines_.Release();
    ::close(watch_);
    DriverTest::TearDown();
  }
  // Bytes the modem sends, once they wait on the line.
  void ModemSends(const std::string& bytes) {
    port_->Write(bytes);
    int waiting = 0;
    while (::ioctl(watch_, FIONREAD, &waiting) == 0 && waiting < static_cast<int>(bytes.size())) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  int watch_ = -1;
};

TEST_F(RawReads, ReadStringDispatchesAndReadBufferDoesNot) {
  ModemSends("\r\n+cusd: 0,\"Saldo\"\r\n");
  EXPECT_EQ(gsm_->ReadBuffer(), "\r\n+cusd: 0,\"Saldo\"\r\n");  // case kept
  EXPECT_TRUE(events_.With("receive ").empty());
  ModemSends("\r\nRING\r\n");
  EXPECT_EQ(gsm_->ReadString(), "\r\nRING\r\n");
  EXPECT_EQ(events_.With("receive "), std::vector<std::string>{"receive \r\nRING\r\n"});
  EXPECT_EQ(gsm_->ReadString(), "");
  EXPECT_EQ(events_.With("receive ").size(), 1u);
}

TEST_F(RawReads, ClearInputBufferDiscardsWhatWaits) {
  ModemSends("\r\nRING\r\n");
  EXPECT_TRUE(gsm_->ClearInputBuffer());
  EXPECT_EQ(gsm_->ReadBuffer(), "");
}

}  // namespace
}  // namespace tavorel::direct_driver
