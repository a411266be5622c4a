/*
 * EncodeFrame puts an ident byte and a four-byte little-endian length before a payload.
 * FrameCutter collects appended bytes and cuts whole payloads out of them. Each Cut call adds the
 * finished payloads to a vector and returns at most one failure text, dropping the rest of the
 * buffer on a failure. The tests cover split and merged reads, bad idents and lengths, the
 * adjustable size limit, the memory given back after a large frame, and a long random stream fed
 * through PrepareAppend and CommitAppend.
 */
#include "server_link/frame.h"

#include <gtest/gtest.h>

#include <random>

#include "server_link/link_error.h"

namespace tavorel::server_link {
namespace {

std::string Frame(std::string_view payload) {
  return EncodeFrame(payload);
}

// The header is built by hand so that idents and lengths EncodeFrame would never write can be
// sent, lowest byte first. For example, length 1 gives 01 00 00 00.
std::string Header(char ident, std::uint32_t length) {
  std::string header(1, ident);
  for (int shift = 0; shift < 32; shift += 8) header.push_back(static_cast<char>(length >> shift));
  return header;
}

struct CutResult {
  std::vector<std::string> payloads;
  std::vector<std::string> failures;
  std::size_t buffered = 0;
};

// Appending and cutting once per chunk stands for one read at a time. Failures are collected in
// the order the Cut calls return them.
CutResult CutChunks(const std::vector<std::string>& chunks) {
  FrameCutter cutter;
  CutResult result;
  for (const std::string& chunk : chunks) {
    cutter.Append(chunk);
    if (auto failure = cutter.Cut(result.payloads)) result.failures.emplace_back(*failure);
  }
  result.buffered = cutter.Buffered();
  return result;
}

TEST(EncodeFrame, WritesIdentAndLittleEndianLength) {
  // 0x0102 is 258 bytes. Its length goes out low byte first as 02 01 00 00, after the ident 02.
  const std::string payload(0x0102, 'x');
  const std::string frame = Frame(payload);
  EXPECT_EQ(frame.substr(0, 5), std::string("\x02\x02\x01\x00\x00", 5));
  EXPECT_EQ(frame.substr(5), payload);
}

TEST(EncodeFrame, RefusesPayloadsBeyondTheSignedLength) {
  // 2147483647 is the largest value a signed 32-bit length holds. One more is refused.
  EXPECT_NO_THROW(CheckPayloadSize(2147483647u));
  try {
    CheckPayloadSize(2147483648u);
    FAIL() << "no exception";
  } catch (const LinkError& error) {
    EXPECT_STREQ(error.what(), "The message size is too large");
  }
}

struct CutCase {
  const char* name;
  std::vector<std::string> chunks;
  std::vector<std::string> payloads;
  std::vector<std::string> failures;
  std::size_t buffered;
};

void PrintTo(const CutCase& c, std::ostream* out) {
  *out << c.name;
}

class FrameCutterCases : public testing::TestWithParam<CutCase> {};

TEST_P(FrameCutterCases, CutsAsExpected) {
  const CutCase& c = GetParam();
  const CutResult result = CutChunks(c.chunks);
  EXPECT_EQ(result.payloads, c.payloads);
  EXPECT_EQ(result.failures, c.failures);
  EXPECT_EQ(result.buffered, c.buffered);
}

const std::string kIdent = "Content does not start with ident char";
const std::string kSize = "Invalid message size";

// In frame_and_a_half, 6 bytes stay buffered: the 5-byte header and one payload byte of "two". A
// length of exactly 64 << 20 is allowed and waits with 5 + 3 = 8 bytes. 67108865 and 0x7FFFFFFF
// exceed the limit, while 0xFFFFFFFF is reported as an invalid size.
INSTANTIATE_TEST_SUITE_P(
    Frames, FrameCutterCases,
    testing::Values(
        CutCase{"one_frame", {Frame("abc")}, {"abc"}, {}, 0},
        CutCase{"two_frames_in_one_read", {Frame("one") + Frame("two")}, {"one", "two"}, {}, 0},
        CutCase{"frame_and_a_half", {Frame("one") + Frame("two").substr(0, 6)}, {"one"}, {}, 6},
        CutCase{"short_header_waits", {std::string("\x02\x03\x00", 3)}, {}, {}, 3},
        // The ident is looked at only once five bytes are there.
        CutCase{"short_bad_ident_waits", {"xyz"}, {}, {}, 3},
        CutCase{"length_zero", {Header(2, 0) + Frame("later")}, {}, {kSize}, 0},
        CutCase{"negative_length", {Header(2, 0xFFFFFFFF)}, {}, {kSize}, 0},
        CutCase{"wrong_ident", {Header(3, 1) + "x"}, {}, {kIdent}, 0},
        // Frames before the bad one are kept, those after it in the buffer are lost.
        CutCase{"bad_frame_between_good_ones",
                {Frame("before") + Header(2, 0) + Frame("after")},
                {"before"},
                {kSize},
                0},
        CutCase{"recovers_on_the_next_read", {Header(7, 1), Frame("next")}, {"next"}, {kIdent}, 0},
        CutCase{"length_at_the_limit_waits", {Header(2, 64 << 20) + "abc"}, {}, {}, 8},
        // A length above the limit is a malformed frame: nothing of it is kept.
        CutCase{"length_above_the_limit",
                {Frame("before") + Header(2, (64 << 20) + 1) + "abc", Frame("next")},
                {"before", "next"},
                {"Message size 67108865 above the limit of 67108864 bytes"},
                0},
        CutCase{"largest_length",
                {Header(2, 0x7FFFFFFF) + "abc"},
                {},
                {"Message size 2147483647 above the limit of 67108864 bytes"},
                0}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(FrameCutter, FrameSplitAtEveryPositionIsCutOnceWhenItsLastByteArrives) {
  const std::string bytes = Frame("first") + Frame("second");
  for (std::size_t at = 1; at < bytes.size(); ++at) {
    FrameCutter cutter;
    std::vector<std::string> payloads;
    cutter.Append(std::string_view(bytes).substr(0, at));
    EXPECT_FALSE(cutter.Cut(payloads));
    // Frame("first") takes 5 + 5 = 10 bytes, so only a cut at 10 or later has already completed
    // it.
    EXPECT_EQ(payloads.size(), at >= 10 ? 1u : 0u) << "split at " << at;
    cutter.Append(std::string_view(bytes).substr(at));
    EXPECT_FALSE(cutter.Cut(payloads));
    EXPECT_EQ(payloads, (std::vector<std::string>{"first", "second"})) << "split at " << at;
  }
}

TEST(FrameCutter, LimitIsAdjustable) {
  FrameCutter cutter;
  cutter.SetMaxPayloadSize(3);
  std::vector<std::string> payloads;
  cutter.Append(Frame("abc") + Frame("abcd"));
  // "abc" is exactly at the limit of 3 and is cut. "abcd" fails, and the buffer is emptied.
  EXPECT_EQ(cutter.Cut(payloads), "Message size 4 above the limit of 3 bytes");
  EXPECT_EQ(payloads, std::vector<std::string>{"abc"});
  EXPECT_EQ(cutter.Buffered(), 0u);
}

// The memory a large frame needed is given back once the frame is cut, whether the buffer is
// then empty or holds the start of the next frame.
TEST(FrameCutter, MemoryOfALargeFrameIsGivenBackOnceItIsCut) {
  const std::string big = Frame(std::string(3 << 20, 'x'));
  const std::string next = Frame("next");
  // With a tail of 0 the stream ends right at the big frame's end. With 7, it also holds the
  // 5-byte header and 2 bytes of the 9-byte "next" frame.
  for (const std::size_t tail : {std::size_t{0}, std::size_t{7}}) {
    SCOPED_TRACE(tail);
    FrameCutter cutter;
    std::vector<std::string> payloads;
    const std::string stream = big + next.substr(0, tail);
    for (std::size_t at = 0; at < stream.size(); at += 65536) {
      cutter.Append(std::string_view(stream).substr(at, 65536));
      ASSERT_FALSE(cutter.Cut(payloads));
    }
    ASSERT_EQ(payloads.size(), 1u);
    EXPECT_EQ(cutter.Buffered(), tail);
    // After a 3 MiB frame, the capacity must be back at 1 MiB or less.
    EXPECT_LE(cutter.Capacity(), std::size_t{1} << 20);
    cutter.Append(std::string_view(next).substr(tail));
    ASSERT_FALSE(cutter.Cut(payloads));
    EXPECT_EQ(payloads.back(), "next");
  }
}

// Reads of random sizes over a stream of random frames give the frames back in order, through
// every path of the buffer (appending at the end, moving the rest down, growing).
TEST(FrameCutter, RandomReadsOfRandomFramesMatchTheFramesSent) {
  std::mt19937 random(20261212);
  std::vector<std::string> sent;
  std::string stream;
  for (int i = 0; i < 3000; ++i) {
    // Every hundredth payload is up to 70000 bytes, more than any one read of at most 9000. This
    // forces the buffer to grow across reads.
    const std::size_t size = 1 + random() % (i % 100 == 0 ? 70000 : 300);
    std::string payload(size, static_cast<char>('a' + i % 26));
    // The first byte holds the frame's index, wrapping at 256, so a dropped or repeated frame
    // makes the payloads differ.
    payload[0] = static_cast<char>(i);
    stream += Frame(payload);
    sent.push_back(std::move(payload));
  }
  FrameCutter cutter;
  std::vector<std::string> received;
  for (std::size_t at = 0; at < stream.size();) {
    const std::size_t size = std::min<std::size_t>(stream.size() - at, 1 + random() % 9000);
    // Room is asked for 100 bytes beyond the read, but only the bytes filled are committed.
    char* into = cutter.PrepareAppend(size + 100);  // more room than is filled
    std::copy_n(stream.data() + at, size, into);
    cutter.CommitAppend(size);
    ASSERT_FALSE(cutter.Cut(received));
    at += size;
  }
  EXPECT_EQ(received, sent);
  EXPECT_EQ(cutter.Buffered(), 0u);
}

}  // namespace
}  // namespace tavorel::server_link
