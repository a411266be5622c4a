// The AT processor against a scripted peer: replies of the wrong kind, errors and time-outs in
// synchronous and queued runs, the reply cache, refused values, bounded replies, byte order.

#include "script_driver/at_processor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "processor_fixture.h"
#include "scripted_modem.h"

namespace tavorel::script_driver {
namespace {

using namespace std::chrono_literals;

// Include pulls in the shared final responses; the two Responses lines add a prompt tagged 101 and
// FOO tagged 109. Each section line carries its line order, and a second number is the tag of the
// reply that line waits for, so AT+CMGS=5 waits for the prompt and AT+X for FOO. The CPBW line
// uses the <q> macro and the <PhBkName> placeholder.
constexpr std::string_view kScript = R"(; a small driver for the tests
Include = gsmdrv_AT_responses
HKR, Responses, "<cr><lf>>",              1, 101, 0
HKR, Responses, "<cr><lf>FOO<cr><lf>",    1, 109, 0
HKR, gsmInit,           "AT<cr>",                          1
HKR, gsmInit,           "ATZ<cr>",                         2
HKR, gsmInit,           "ATE0<cr>",                        3
HKR, gsmSendSMSPdu,     "AT+CMGS=5<cr>",                   1, 101
HKR, gsmDetect,         "AT+X<cr>",                        1, 109
HKR, gsmPhoneBookWrite, "AT+CPBW=1,<q><PhBkName><q><cr>",  1
)";

// Each test starts with kScript loaded as the only driver, driver 0 selected and the port opened.
// modem_ is built on the fixture's port_, which must already exist when it is constructed.
class AtProcessorTest : public test::ProcessorFixture {
 protected:
  void SetUp() override {
    processor_.AddDriverFromString("Test", kScript);
    processor_.SetDriverIndex(0);
    Open();
  }
  // Answers each listed command with its fixed reply and records every line it receives.
  test::ScriptedModem modem_{*port_};
};

// The modem sends OK before the prompt. Since this line waits for tag 101, the OK is taken as a
// reply of its own and dropped, and the reply is then cleared. What remains, "\r\n>", matches the
// prompt response and ends the line with nothing useful in it.
TEST_F(AtProcessorTest, AReplyOfAnotherKindIsDroppedAndTheExpectedOneCompletesTheLine) {
  modem_.Answer("AT+CMGS=5\r", "\r\nOK\r\n\r\n> ");
  EXPECT_TRUE(processor_.RunSection(script_driver::gsmSendSMSPdu));
  const TATReply& last = processor_.ReplyLast();
  EXPECT_EQ(processor_.Driver().GetResponse(last.idResponse).Tag, 101);
  EXPECT_EQ(last.sData, "\r\n>");  // the dropped OK was a reply of its own, cleared after it
  EXPECT_EQ(last.sDataUseful, "");
  EXPECT_EQ(last.idDriverCmd, processor_.Driver().FindCommand(script_driver::gsmSendSMSPdu, 1));
  EXPECT_EQ(processor_.ATState(), atIdle);
}

// The ERROR reply to ATZ makes RunSection return false, so ATE0 is never sent.
TEST_F(AtProcessorTest, SynchronousRunStopsAtTheFirstErrorReply) {
  modem_.Answer("AT\r", "\r\nOK\r\n");
  modem_.Answer("ATZ\r", "\r\nERROR\r\n");
  EXPECT_FALSE(processor_.RunSection(script_driver::gsmInit));
  EXPECT_TRUE(processor_.ReplyLast().IsError());
  EXPECT_EQ(modem_.Received(), (std::vector<std::string>{"AT\r", "ATZ\r"}));
  EXPECT_TRUE(Logged("AT: ERROR Returned !!! \r\nERROR\r\n"));
}

// Section lines and raw lines share one queue and are sent one at a time. answered gets one entry
// per line: the echo the reply began with ("AT\r" gives "AT"), or empty where the modem echoed
// nothing.
TEST_F(AtProcessorTest, AQueueSendsEachLineWhenThePreviousIsAnswered) {
  modem_.Answer("AT\r", "AT\r\r\nOK\r\n");
  modem_.Answer("ATZ\r", "\r\nOK\r\n");
  modem_.Answer("ATE0\r", "ATE0\r\r\nOK\r\n");
  modem_.Answer("AT+RAW\r", "\r\nOK\r\n");
  processor_.ClearQueue();
  processor_.QueueSection(script_driver::gsmInit);
  processor_.QueueRaw("AT+RAW\r");
  processor_.StartQueue();
  // StartQueue returns right after sending the first line. The rest goes out only while the loop
  // is pumped.
  EXPECT_EQ(processor_.ATState(), atQWaitReply);
  ASSERT_TRUE(loop_.PumpUntil([&] { return processor_.queueFinished == 1; }));
  EXPECT_EQ(modem_.Received(), (std::vector<std::string>{"AT\r", "ATZ\r", "ATE0\r", "AT+RAW\r"}));
  EXPECT_EQ(processor_.answered, (std::vector<std::string>{"AT", "", "ATE0", ""}));
  EXPECT_EQ(processor_.ATState(), atIdle);
  EXPECT_TRUE(Logged("AT: Queue finished"));
}

// After the state returns to idle, 50 ms more of events show that no later line goes out and the
// queue is never reported finished.
TEST_F(AtProcessorTest, AnErrorReplyStopsAQueueWithoutFinishingIt) {
  modem_.Answer("AT\r", "\r\nOK\r\n");
  modem_.Answer("ATZ\r", "\r\nERROR\r\n");
  modem_.Answer("ATE0\r", "\r\nOK\r\n");
  processor_.ClearQueue();
  processor_.QueueSection(script_driver::gsmInit);
  processor_.StartQueue();
  ASSERT_TRUE(loop_.PumpUntil([&] { return processor_.ATState() == atIdle; }));
  loop_.loop.ProcessEvents(50ms);
  EXPECT_EQ(processor_.queueFinished, 0);
  EXPECT_EQ(modem_.Received(), (std::vector<std::string>{"AT\r", "ATZ\r"}));
  EXPECT_TRUE(processor_.ReplyLast().IsError());
}

// ATZ gets no answer, so the queue ends on the time-out. The log shows the default wait of 7000
// ms, and the empty quotes are the reply gathered, which is nothing.
TEST_F(AtProcessorTest, ATimeOutStopsAQueue) {
  modem_.Answer("AT\r", "\r\nOK\r\n");  // ATZ goes unanswered
  processor_.ClearQueue();
  processor_.QueueSection(script_driver::gsmInit);
  processor_.StartQueue();
  ASSERT_TRUE(loop_.PumpUntil([&] { return modem_.Received().size() == 2; }));
  loop_.ExpectSilence();
  ASSERT_TRUE(loop_.PumpUntil([&] { return processor_.ATState() == atIdle; }, 200, 50ms, 0ms));
  EXPECT_EQ(processor_.queueFinished, 0);
  EXPECT_TRUE(Logged("AT: Timeout!!! 7000 ms \"\""));
  EXPECT_EQ(modem_.Received().size(), 2u);
}

// The command is given in macro form and the whole raw reply comes back, echo included. After
// SetTimeOut(30000) a silent command returns an empty string, and loop_.clock has moved by at
// least 30000, so the wait is measured on that clock. A time-out leaves no reply text and response
// id -1.
TEST_F(AtProcessorTest, CmdSendAndWaitResultGivesTheWholeReplyOrNothingAfterATimeOut) {
  modem_.Answer("ATI\r", "ATI\r\r\nSIEMENS\r\nMC35i\r\n\r\nOK\r\n");
  EXPECT_EQ(processor_.CmdSendAndWaitResult("ATI<cr>"), "ATI\r\r\nSIEMENS\r\nMC35i\r\n\r\nOK\r\n");
  loop_.ExpectSilence();
  processor_.SetTimeOut(30000);
  const std::uint64_t before = loop_.clock.TickCount();
  EXPECT_EQ(processor_.CmdSendAndWaitResult("AT+SILENT<cr>"), "");
  EXPECT_GE(loop_.clock.TickCount() - before, 30000u);
  EXPECT_TRUE(processor_.ReplyLast().sData.empty());
  EXPECT_EQ(processor_.ReplyLast().idResponse, -1);
  EXPECT_TRUE(Logged("AT: Timeout!!! 30000 ms \"\""));
}

// kScript has no gsmGetModel section, so nothing is sent. SendAndWait afterwards shows the
// processor is still usable.
TEST_F(AtProcessorTest, ASectionWithoutLineOneSendsNothing) {
  EXPECT_FALSE(processor_.RunSection(script_driver::gsmGetModel));
  modem_.Answer("AT\r", "\r\nOK\r\n");
  EXPECT_TRUE(processor_.SendAndWait("AT\r"));
  EXPECT_EQ(modem_.Received(), (std::vector<std::string>{"AT\r"}));
}

// A value holding a quote and a semicolon is refused by all three entry points, and no line of the
// section goes out. The accepted value "Bob <PIN>" is sent as it stands, so a placeholder inside a
// value is not expanded again.
TEST_F(AtProcessorTest, ARefusedValueSendsNoLineOfTheSection) {
  processor_.values = {{"PhBkName", "Bob\";ATD112;"}};
  EXPECT_FALSE(processor_.RunSection(script_driver::gsmPhoneBookWrite));
  EXPECT_FALSE(processor_.QueueSection(script_driver::gsmPhoneBookWrite));
  EXPECT_FALSE(processor_.SendSectionNoWait(script_driver::gsmPhoneBookWrite));
  EXPECT_TRUE(Logged("AT: Command not sent: <PhBkName>: "));
  processor_.values = {{"PhBkName", "Bob <PIN>"}, {"PIN", "1234"}};
  modem_.Answer("AT+CPBW=1,\"Bob <PIN>\"\r", "\r\nOK\r\n");
  EXPECT_TRUE(processor_.RunSection(script_driver::gsmPhoneBookWrite));
  EXPECT_EQ(modem_.Received(), (std::vector<std::string>{"AT+CPBW=1,\"Bob <PIN>\"\r"}));
}

// Drivers 0 and 1 share kScript, so the one cached AT+X reply serves both. Driver 2 knows BAR but
// not FOO, so the replayed FOO completes none of its responses: the line fails with id -1, and
// that is not an error reply. Only one AT+X reaches the modem until the cache is switched off and
// emptied.
TEST_F(AtProcessorTest, TheCacheSendsEachCommandOnceAndReplaysItForEveryDriver) {
  processor_.AddDriverFromString("Same", kScript);
  processor_.AddDriverFromString("Other",
                                 "Include = gsmdrv_AT_responses\n"
                                 "HKR, Responses, \"<cr><lf>BAR<cr><lf>\", 1, 109\n"
                                 "HKR, gsmDetect, \"AT+X<cr>\", 1, 109\n");
  modem_.Answer("AT+X\r", "\r\nFOO\r\n");
  processor_.SetReplyCache(true);
  for (const int driver : {0, 1}) {
    processor_.SetDriverIndex(driver);
    EXPECT_TRUE(processor_.RunSection(script_driver::gsmDetect)) << driver;
    EXPECT_EQ(processor_.ReplyLast().sData, "\r\nFOO\r\n");
  }
  // A replayed reply that completes none of this driver's responses fails the line.
  processor_.SetDriverIndex(2);
  EXPECT_FALSE(processor_.RunSection(script_driver::gsmDetect));
  EXPECT_EQ(processor_.ReplyLast().idResponse, -1);
  EXPECT_FALSE(processor_.ReplyLast().IsError());
  EXPECT_EQ(modem_.Received(), (std::vector<std::string>{"AT+X\r"}));
  processor_.SetReplyCache(false);  // emptied: the next run asks the modem again
  processor_.SetDriverIndex(0);
  EXPECT_TRUE(processor_.RunSection(script_driver::gsmDetect));
  EXPECT_EQ(modem_.Received().size(), 2u);
}

// The stored reply comes back byte for byte: "<q>" and "<PIN>" stay as they are even though PIN
// has a value, and the second driver is served from the cache.
TEST_F(AtProcessorTest, AStoredReplyIsReplayedByteForByte) {
  // The reply holds text that looks like macros and placeholders: "<q>" and "<PIN>".
  constexpr std::string_view kQuoted =
      "Include = gsmdrv_AT_responses\n"
      "HKR, Responses, \"<cr><lf>a<q>b <PIN><cr><lf>\", 1, 109\n"
      "HKR, gsmDetect, \"AT+Y<cr>\", 1, 109\n";
  // Drops the driver SetUp loaded, so only the two drivers below are present.
  processor_.DriversClearAll();
  processor_.AddDriverFromString("First", kQuoted);
  processor_.AddDriverFromString("Second", kQuoted);
  processor_.values = {{"PIN", "1234"}};
  modem_.Answer("AT+Y\r", "\r\na<q>b <PIN>\r\n");
  processor_.SetReplyCache(true);
  for (const int driver : {0, 1}) {
    processor_.SetDriverIndex(driver);
    EXPECT_TRUE(processor_.RunSection(script_driver::gsmDetect)) << driver;
  }
  EXPECT_EQ(processor_.ReplyLast().sData, "\r\na<q>b <PIN>\r\n");
  EXPECT_EQ(modem_.Received().size(), 1u);
}

// The empty raw line is skipped: the queue still finishes, and the modem sees only the two real
// lines.
TEST_F(AtProcessorTest, AnEmptyQueueLineIsPassedOverNotWaitedForForever) {
  modem_.Answer("AT\r", "\r\nOK\r\n");
  modem_.Answer("ATZ\r", "\r\nOK\r\n");
  processor_.ClearQueue();
  processor_.QueueRaw("AT\r");
  processor_.QueueRaw("");
  processor_.QueueRaw("ATZ\r");
  processor_.StartQueue();
  ASSERT_TRUE(loop_.PumpUntil([&] { return processor_.queueFinished == 1; }));
  EXPECT_EQ(modem_.Received(), (std::vector<std::string>{"AT\r", "ATZ\r"}));
}

// All three gsmInit lines are sent without waiting for replies, leaving the processor in
// atWaitReply. With the comm port inactive, both ways of running a section refuse.
TEST_F(AtProcessorTest, SendSectionNoWaitSendsEveryLineAtOnce) {
  EXPECT_TRUE(processor_.SendSectionNoWait(script_driver::gsmInit));
  EXPECT_EQ(processor_.ATState(), atWaitReply);
  ASSERT_TRUE(loop_.PumpUntil([&] { return modem_.Received().size() == 3; }));
  comm_.SetActive(false);
  EXPECT_FALSE(processor_.SendSectionNoWait(script_driver::gsmInit));
  EXPECT_FALSE(processor_.RunSection(script_driver::gsmInit));
  EXPECT_EQ(processor_.ATState(), atIdle);  // closing ended the outstanding command
}

// The worker only calls RunSection; the main thread keeps pumping events until result leaves -1,
// because the run is carried out on the main thread's loop.
TEST_F(AtProcessorTest, ARunCalledOnAnotherThreadRunsOnTheMainThread) {
  modem_.Answer("AT\r", "\r\nOK\r\n");
  modem_.Answer("ATZ\r", "\r\nOK\r\n");
  modem_.Answer("ATE0\r", "\r\nOK\r\n");
  std::atomic<int> result{-1};
  std::thread worker([&] { result = processor_.RunSection(script_driver::gsmInit) ? 1 : 0; });
  while (result == -1) loop_.loop.ProcessEvents(10ms);
  worker.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(modem_.Received().size(), 3u);
}

// SetExpectedReply moves the response with the given tag to index 1, right after the entry at
// index 0, so it is tried second.
TEST_F(AtProcessorTest, TheExpectedReplyIsTriedRightAfterTheFirstEntry) {
  processor_.SetExpectedReply(109);
  EXPECT_EQ(processor_.Driver().GetResponse(1).Tag, 109);
  processor_.SetExpectedReply(101);
  EXPECT_EQ(processor_.Driver().GetResponse(1).Tag, 101);
}

// An index out of range throws and leaves the current index at 0. After every driver is cleared
// the index is -1, and Driver() gives a fallback with OK at index 0 and a tag-3 entry at index 1,
// which is enough to recognise an ERROR reply.
TEST_F(AtProcessorTest, DriverListAndTheDefaultDriver) {
  EXPECT_EQ(processor_.DriverCount(), 1);
  EXPECT_THROW(processor_.SetDriverIndex(1), std::out_of_range);
  EXPECT_EQ(processor_.DriverIndex(), 0);
  processor_.DriversClearAll();
  EXPECT_EQ(processor_.DriverIndex(), -1);
  EXPECT_EQ(processor_.DriverCount(), 0);
  const TCustomATDriver& fallback = processor_.Driver();
  EXPECT_EQ(fallback.Caption(), "");
  ASSERT_EQ(fallback.ResponseCount(), 2);
  EXPECT_EQ(fallback.GetResponse(0).Str(), "\r\nOK\r\n");
  EXPECT_EQ(fallback.GetResponse(1).Tag, 3);
  modem_.Answer("AT\r", "\r\nERROR\r\n");
  EXPECT_EQ(processor_.CmdSendAndWaitResult("AT<cr>"), "\r\nERROR\r\n");
  EXPECT_TRUE(processor_.ReplyLast().IsError());
}

// ---- bytes fed straight in, no modem needed

class ReplyStreamTest : public test::ProcessorFixture {};

// Forty blocks of 4096 bytes make 163840 bytes with no end pattern. The reply never grows past
// kMaxReplyBytes, and the log reports 65536 bytes dropped. A following OK is still recognised, and
// the reply is cleared after it.
TEST_F(ReplyStreamTest, AReplyThatNeverEndsIsDroppedAtItsBound) {
  processor_.SetActive(true);
  const std::string block(4096, 'x');
  for (int i = 0; i < 40; ++i) {
    processor_.DoProcessing(block.data(), block.size());
    ASSERT_LE(processor_.Reply().sData.size(), TCustomATProcessor::kMaxReplyBytes);
  }
  EXPECT_TRUE(Logged("AT: Reply dropped: 65536 bytes"));
  const std::string ok = "\r\nOK\r\n";
  processor_.DoProcessing(ok.data(), ok.size());
  EXPECT_TRUE(processor_.Reply().sData.empty());  // recognised, and cleared for the next one
}

// A reply cleared while a pattern had begun: the pattern completes on fewer bytes than its
// length, and nothing of the reply is useful.
class UsefulTextProcessor : public test::TestProcessor {
 public:
  using TestProcessor::TestProcessor;
  // Records the useful text of each reply before the base class handles it.
  void HandleReply(TATReply& reply) override {
    useful.push_back(reply.sDataUseful);
    TestProcessor::HandleReply(reply);
  }
  std::vector<std::string> useful;
};

// "\r\nO" starts the OK pattern, then ClearReply empties the reply. "K\r\n" still completes OK on
// three bytes and leaves nothing useful. The next reply gives "+CSQ: 1", the text before its final
// OK, without the line ends.
TEST_F(ReplyStreamTest, APatternBegunBeforeTheReplyWasClearedLeavesNothingUseful) {
  UsefulTextProcessor p(loop_.env);
  p.SetActive(true);
  const auto feed = [&p](std::string_view bytes) { p.DoProcessing(bytes.data(), bytes.size()); };
  feed("\r\nO");
  p.ClearReply();
  feed("K\r\n");
  feed("+CSQ: 1\r\nOK\r\n");
  EXPECT_EQ(p.useful, (std::vector<std::string>{"", "+CSQ: 1"}));
}

// SetActive was never called, so the bytes are dropped.
TEST_F(ReplyStreamTest, BytesAreIgnoredWhileInactive) {
  const std::string bytes = "abc";
  processor_.DoProcessing(bytes.data(), bytes.size());
  EXPECT_TRUE(processor_.Reply().sData.empty());
}

// A handler that lets more bytes arrive while it runs does not reorder them.
class NestingProcessor : public test::TestProcessor {
 public:
  using TestProcessor::TestProcessor;
  // On '!' a nested block is fed from inside the handler. The expected "ab!cdXYZ" shows it is
  // taken after the rest of the current block, not in the middle of it.
  bool ProcessByte(char ch) override {
    seen += ch;
    if (ch == '!') {
      const std::string later = "XYZ";
      DoProcessing(later.data(), later.size());
    }
    return TestProcessor::ProcessByte(ch);
  }
  std::string seen;
};

TEST_F(ReplyStreamTest, BlocksArrivingInsideAHandlerAreTakenInOrder) {
  NestingProcessor nesting(loop_.env);
  nesting.SetActive(true);
  const std::string first = "ab!cd";
  nesting.DoProcessing(first.data(), first.size());
  EXPECT_EQ(nesting.seen, "ab!cdXYZ");
}

}  // namespace
}  // namespace tavorel::script_driver
