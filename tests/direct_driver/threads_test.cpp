// Where threads meet: transactions from two threads, a transaction inside a dispatch, Close
// against its reader and the main thread's hand-over, a port closed under a caller, handlers
// that fail or wait on the reader thread, and a long run with unsolicited lines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "platform/text.h"

namespace tavorel::direct_driver {
namespace {

using namespace std::chrono_literals;
using Entries = std::vector<std::string>;

class Threads : public DriverTest {};

std::size_t Occurrences(const std::string& text, const std::string& word) {
  std::size_t count = 0;
  for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
  return count;
}

TEST_F(Threads, TransactionsFromTwoThreadsAreSerialised) {
  StartModem();
  OpenDriver();
  const auto run = [&](const std::string& command, const std::string& info) {
    int wrong = 0;
    for (int i = 0; i < 100; ++i) {
      std::vector<std::string> list;
      gsm_->ExecuteATCommand(command, &list, 15);
      if (list != Entries{command, info, "OK"}) ++wrong;
    }
    return wrong;
  };
  auto other = std::async(std::launch::async, run, "AT+CGMM", "MODEMSIM");
  EXPECT_EQ(run("AT+CGMI", "TAVOREL"), 0);
  EXPECT_EQ(other.get(), 0);
}

// A transaction started while another one's drained text is dispatched (the automatic read
// does this) leaves the outer one's pause in place: no read pass runs until the outer one ends.
TEST_F(Threads, ATransactionInsideADispatchLeavesTheOuterOnePaused) {
  UseStatusLines();  // counts the read passes
  StartModem();
  std::atomic<bool> nested{false};
  int passesAfterNested = -1;
  int passesAtOuterReply = -1;
  const auto mainId = std::this_thread::get_id();
  gsm_->OnReceive = [&](TDirectGsm& gsm, const std::string& text) {
    events_.Add("receive " + text);
    if (std::this_thread::get_id() != mainId) return;
    if (text.find("RING") != std::string::npos && !nested.load()) {
      nested.store(true);
      EXPECT_TRUE(gsm.ExecuteATCommand("AT"));
      passesAfterNested = statusLines_.reads.load();
    } else if (nested.load() && text.find("TAVOREL") != std::string::npos) {
      passesAtOuterReply = statusLines_.reads.load();
    }
  };
  OpenDriver();
  // The outer reply comes after 200 ms, 16 read periods.
  modem_->SetReplyTiming({modemsim::ReplyTiming::Mode::Slow, 10000ms});
  const int watch = ::open(port_->DevicePath().c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(watch, 0);
  // The reader polls too: until the transaction's drain is the one that finds the RING.
  for (int attempt = 0; attempt < 50 && !nested.load(); ++attempt) {
    if (attempt == 0) {
      modem_->IncomingCall("");
    } else {
      modem_->Ring();
    }
    int waiting = 0;
    while (::ioctl(watch, FIONREAD, &waiting) == 0 && waiting == 0) {
      std::this_thread::sleep_for(100us);
    }
    std::vector<std::string> list;
    gsm_->ExecuteATCommand("AT+CGMI", &list, 15);
    if (nested.load()) {
      EXPECT_EQ(list, (Entries{"AT+CGMI", "TAVOREL", "OK"}));
      EXPECT_EQ(passesAtOuterReply, passesAfterNested);
    }
  }
  ::close(watch);
  EXPECT_TRUE(nested.load());
}

// The reader read a RING and waits for the main thread to dispatch it; a transaction on the
// main thread meanwhile must not lose it.
TEST_F(Threads, TextTheReaderReadIsNeverOverwritten) {
  TestMainThread& main = main_;
  UseClock(clock_, &main);
  gsm_->SetNeedSynchronization(true);
  StartModem();
  OpenDriver();
  modem_->IncomingCall("");
  ASSERT_TRUE(main.WaitForArrivals(1));
  EXPECT_TRUE(gsm_->ExecuteATCommand("AT"));
  main.ProcessPending();
  EXPECT_EQ(Occurrences(events_.Received(), "RING"), 1u);
}

// Close waits for its reader, even one in a long pause: the port is free and its link's
// OnDisconnect has run when Close returns, and a late reader never touches the next link.
TEST_F(Threads, CloseWaitsForItsReader) {
  UseClock(platform::SystemClock());
  gsm_->SetDelay(1000);
  auto com8 = map_.AddVirtualPort("COM8");
  for (int round = 0; round < 3; ++round) {
    OpenDriver();
    std::this_thread::sleep_for(20ms);  // the reader is in its pause now
    gsm_->Close();
    EXPECT_EQ(events_.Entries().back(), "disconnect COM7");
    EXPECT_EQ(gsm_->IsConnected(), spNone);
    platform::SerialPort port;
    EXPECT_TRUE(port.Open(port_->DevicePath())) << port.LastErrorText();
  }
  gsm_->SetPort(ComPort(8));
  ASSERT_TRUE(gsm_->Open(true));
  std::this_thread::sleep_for(1200ms);
  EXPECT_EQ(gsm_->IsConnected(), ComPort(8));
}

// A reader that waits for the main thread (NeedSynchronization) can finish while Close, on
// the main thread, waits for it.
TEST_F(Threads, CloseServesTheMainThreadWhileItWaits) {
  TestMainThread& main = main_;
  UseClock(clock_, &main);
  gsm_->SetNeedSynchronization(true);
  StartModem();
  OpenDriver();
  modem_->IncomingCall("");
  ASSERT_TRUE(main.WaitForArrivals(1));
  gsm_->Close();
  EXPECT_EQ(events_.Entries().back(), "disconnect COM7");
  // The handed-over dispatch ran during Close, for a link already closed: nothing is raised.
  EXPECT_EQ(Occurrences(events_.Received(), "RING"), 0u);
}

// OnFault's handler waits for the main thread while the main thread starts a transaction: the
// reader holds no lock by then, so both finish.
TEST_F(Threads, AFaultHandlerThatWaitsForTheMainThreadBlocksNoTransaction) {
  TestMainThread& main = main_;
  UseClock(clock_, &main);
  UseStatusLines();
  StartModem();
  std::promise<void> faultStarted;
  gsm_->OnFault = [&](TDirectGsm&, TCommPort) {
    faultStarted.set_value();
    main.InvokeAndWait([&] { events_.Add("fault handled"); });
  };
  OpenDriver();
  statusLines_.lines.store(0);
  ASSERT_EQ(faultStarted.get_future().wait_for(20s), std::future_status::ready);
  EXPECT_TRUE(gsm_->ExecuteATCommand("AT"));
  main.ProcessPending();
  ASSERT_TRUE(events_.WaitFor("disconnect COM7"));
}

// A caller that holds the port while another thread closes it gets a failure, never a closed
// or reused descriptor: what it sends after the close goes nowhere.
TEST_F(Threads, APortClosedUnderACallerIsNeverUsedAgain) {
  OpenDriver();
  std::atomic<bool> stop{false};
  std::atomic<int> sent{0};
  auto sender = std::async(std::launch::async, [&] {
    while (!stop.load()) {
      try {
        gsm_->SendString("AT+CGMI\r");
        sent.fetch_add(1);
      } catch (const EDirectGsmException&) {
        std::this_thread::yield();
      }
    }
  });
  while (sent.load() < 50) std::this_thread::yield();
  gsm_->Close();
  // New descriptors take the freed numbers.
  const auto path = map_.Dir() / "after-close.txt";
  std::vector<int> files;
  for (int i = 0; i < 8; ++i) {
    files.push_back(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  }
  std::this_thread::sleep_for(20ms);
  stop.store(true);
  sender.get();
  for (const int fd : files) ::close(fd);
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST_F(Threads, CloseDuringATransactionEndsItWithAnEmptyReply) {
  StartModem();
  modem_->SetSilent(true);
  OpenDriver();
  auto transaction = std::async(std::launch::async, [&] {
    std::vector<std::string> list{"stale"};
    const int count = gsm_->ExecuteATCommand("AT", &list, 15);
    return std::make_pair(count, list);
  });
  ASSERT_TRUE(events_.WaitFor("send AT\r"));
  gsm_->Close();
  ASSERT_EQ(transaction.wait_for(5s), std::future_status::ready);  // not the 15 s time-out
  const auto [count, list] = transaction.get();
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(list.empty());
}

// An exception on the reader thread (a handler that fails, a command after Close) is reported
// through OnError, and the reader goes on.
TEST_F(Threads, ExceptionsOnTheReaderThreadAreReported) {
  StartModem();
  int received = 0;  // on the reader thread only
  gsm_->OnReceive = [&](TDirectGsm&, const std::string& text) {
    events_.Add("receive " + text);
    if (++received == 1) throw std::runtime_error("handler failed");
  };
  gsm_->OnDisconnect = [&](TDirectGsm& gsm, TCommPort) {
    events_.Add("disconnect");
    gsm.SendString("AT\r");  // after the link ended: swallowed with the end of the link
  };
  OpenDriver();
  modem_->IncomingCall("");
  ASSERT_TRUE(events_.WaitFor("error handler failed"));
  modem_->Ring();
  ASSERT_TRUE(events_.WaitUntil([](const Entries& e) {
    return std::count_if(e.begin(), e.end(),
                         [](const std::string& s) { return s.rfind("receive", 0) == 0; }) == 2;
  }));

  gsm_->Close();
  EXPECT_EQ(events_.Entries().back(), "disconnect");
}

TEST_F(Threads, ALogThatCannotBeWrittenIsReportedAndTheReaderGoesOn) {
  StartModem();
  gsm_->SetLogFile(u"/nonexistent-dir/tavorel.log");
  gsm_->SetLog(true);
  OpenDriver();
  modem_->IncomingCall("");
  ASSERT_TRUE(events_.WaitFor("error Invalid log file name or access denied."));
  // The chunk is not lost: it is dispatched with the next pass.
  ASSERT_TRUE(events_.WaitUntil([](const Entries& e) {
    return std::any_of(e.begin(), e.end(), [](const std::string& s) {
      return s.find("RING") != std::string::npos && s.rfind("receive", 0) == 0;
    });
  }));
}

TEST_F(Threads, ReceivedChunksAreLoggedAsTheyCame) {
  const auto path = map_.Dir() / "tavorel.log";
  gsm_->SetLogFile(platform::Utf8ToUtf16(path.string()));
  gsm_->SetLog(true);
  OpenDriver();
  port_->Write("\r\nHello World\r\n");
  ASSERT_TRUE(events_.WaitFor("receive \r\nHello World\r\n"));
  std::ifstream in(path, std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find(" Received: \r\nHello World\r\n\n"), std::string::npos) << log;
  EXPECT_EQ(log.back(), '\n');
}

// Letters keep their case on the reader's path as on a transaction's.
TEST_F(Threads, TheReaderKeepsTheBytesAsTheyCame) {
  OpenDriver();
  port_->Write("\r\n+cmti: \"sm\",3\r\nSender: Ana Lucia\r\n");
  ASSERT_TRUE(events_.WaitFor("receive \r\n+cmti: \"sm\",3\r\nSender: Ana Lucia\r\n"));
}

// Whether a thread of this process runs at that niceness (waits 20 s at most: the reader sets
// its own when it starts).
bool SomeThreadHasNice(int wanted) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      const auto tid = static_cast<id_t>(std::stoi(task.path().filename().string()));
      errno = 0;
      if (::getpriority(PRIO_PROCESS, tid) == wanted && errno == 0) return true;
    }
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

TEST_F(Threads, PriorityReachesTheReaderThread) {
  gsm_->SetPriority(tpLower);
  OpenDriver();
  EXPECT_TRUE(SomeThreadHasNice(5));
  gsm_->SetPriority(tpIdle);
  EXPECT_TRUE(SomeThreadHasNice(19));
}

// A thousand transactions while the modem rings: every reply whole and its own, every RING
// dispatched once.
TEST_F(Threads, ThousandTransactionsWhileTheModemRings) {
  StartModem();
  OpenDriver();
  std::atomic<bool> done{false};
  int rings = 1;
  modem_->IncomingCall("");
  auto ringer = std::async(std::launch::async, [&] {
    while (!done.load()) {
      modem_->Ring();
      ++rings;
      std::this_thread::sleep_for(1ms);
    }
  });
  const std::vector<std::pair<std::string, std::string>> commands = {
      {"AT+CGMI", "TAVOREL"},
      {"AT+CGMM", "MODEMSIM"},
      {"AT+CGSN", "350000000000001"},
      {"AT+CIMI", "001010123456789"}};
  int wrong = 0;
  for (int i = 0; i < 1000; ++i) {
    const auto& [command, info] = commands[static_cast<std::size_t>(i) % commands.size()];
    std::vector<std::string> list;
    gsm_->ExecuteATCommand(command, &list, 15);
    Entries withoutRings;
    std::copy_if(list.begin(), list.end(), std::back_inserter(withoutRings),
                 [](const std::string& line) { return line != "RING"; });
    if (withoutRings != Entries{command, info, "OK"}) {
      if (++wrong < 5) ADD_FAILURE() << "reply " << i << ": " << testing::PrintToString(list);
    }
  }
  done.store(true);
  ringer.get();
  EXPECT_EQ(wrong, 0);
  ASSERT_TRUE(events_.WaitUntil([&](const Entries& entries) {
    return Occurrences(EventLog::ReceivedIn(entries), "RING") >= static_cast<std::size_t>(rings);
  }));
  EXPECT_EQ(Occurrences(events_.Received(), "RING"), static_cast<std::size_t>(rings));
}

// One short sequence in real time: open with the initialisation, a command, close.
TEST_F(Threads, RealTimeSequence) {
  UseClock(platform::SystemClock());
  StartModem();
  const auto start = std::chrono::steady_clock::now();
  OpenDriver(false);
  ASSERT_TRUE(events_.WaitFor("receive ATE0\r\r\nOK\r\n"));
  std::vector<std::string> list;
  EXPECT_EQ(gsm_->ExecuteATCommand("AT+CGMI", &list, 15), 2);
  EXPECT_EQ(list, (Entries{"TAVOREL", "OK"}));
  gsm_->Close();
  // Open's 50 ms and the initialisation's 4 x (50 + 50 + 250) ms are real pauses.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1450ms);
  EXPECT_EQ(events_.Entries().back(), "disconnect COM7");
}

}  // namespace
}  // namespace tavorel::direct_driver
