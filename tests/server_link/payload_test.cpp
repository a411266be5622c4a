/*
 * Table-driven tests for DecodePayload: each case gives raw bytes and either the expected kind,
 * command character and data, or the exact failure text. The passing cases show the layout: one
 * kind byte, then UTF-8 text whose first character is the command and whose remainder is the data.
 * Malformed UTF-8 is replaced with U+FFFD rather than refused, while payloads that are too short
 * or have an unknown kind byte fail with fixed messages. A final test encodes and decodes a
 * payload and compares the result field by field.
 */
#include "server_link/payload.h"

#include <gtest/gtest.h>

namespace tavorel::server_link {
namespace {

// A case expects success when `kind` is set; `command` and `data` are checked only then, and
// `failure` only when `kind` is empty.
struct DecodeCase {
  const char* name;
  std::string payload;
  std::optional<MessageKind> kind;  // empty: expect `failure`
  char16_t command;
  QString data;
  std::string failure;
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const DecodeCase& c, std::ostream* out) {
  *out << c.name;
}

class DecodePayloadCases : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodePayloadCases, Decodes) {
  const DecodeCase& c = GetParam();
  const DecodedPayload decoded = DecodePayload(c.payload);
  // A failed decode must carry no message and the exact failure text, so a wrong message string
  // fails the case as well.
  if (!c.kind) {
    EXPECT_FALSE(decoded.message);
    EXPECT_EQ(decoded.failure, c.failure);
    return;
  }
  ASSERT_TRUE(decoded.message) << decoded.failure;
  EXPECT_EQ(decoded.message->kind, *c.kind);
  EXPECT_EQ(decoded.message->command, QChar(c.command));
  EXPECT_EQ(decoded.message->data, c.data);
}

// The two failure texts decoding can give; every failing case names one of them.
const std::string kPart = "Invalid size of message part";
const std::string kCommand = "Invalid internal command";

// The name generator turns each case's name into the test name, so a failure reads as, for
// example, Payloads/DecodePayloadCases.kind_only.
INSTANTIATE_TEST_SUITE_P(
    Payloads, DecodePayloadCases,
    testing::Values(DecodeCase{"login_accepted",
                               "\x05"
                               "AWelcome",
                               MessageKind::Internal,
                               u'A',
                               "Welcome",
                               {}},
                    DecodeCase{"empty_data", "\x10X", MessageKind::User, u'X', "", {}},
                    DecodeCase{"utf8_data",
                               "\x10X\xc3\xa4\xe2\x82\xac",
                               MessageKind::User,
                               u'X',
                               QStringLiteral("\u00e4\u20ac"),
                               {}},
                    DecodeCase{"utf8_command", "\x10\xc3\xa4z", MessageKind::User, u'ä', "z", {}},
                    DecodeCase{"bad_utf8_is_replaced",
                               "\x10X\xff",
                               MessageKind::User,
                               u'X',
                               QStringLiteral("\ufffd"),
                               {}},
                    DecodeCase{"cut_off_sequence_is_replaced",
                               "\x10X\xe2\x82",
                               MessageKind::User,
                               u'X',
                               QStringLiteral("\ufffd\ufffd"),
                               {}},
                    DecodeCase{"empty", "", std::nullopt, 0, {}, kPart},
                    DecodeCase{"kind_only", "\x10", std::nullopt, 0, {}, kPart},
                    // One character of two bytes is still one character.
                    DecodeCase{"one_wide_character", "\xc3\xa4", std::nullopt, 0, {}, kPart},
                    DecodeCase{"unknown_kind", "\x07X", std::nullopt, 0, {}, kCommand},
                    DecodeCase{
                        "byte_order_mark", "\xef\xbb\xbf\x10X", std::nullopt, 0, {}, kCommand}),
    [](const auto& test) { return std::string(test.param.name); });

// The data mixes a line break, a Latin-1 letter and a character outside the BMP, which QString
// stores as a surrogate pair, so the round trip covers all UTF-8 lengths; the last check pins the
// exact bytes for empty Internal data.
TEST(EncodePayload, RoundTripsThroughDecode) {
  const QString data = QStringLiteral("line1\nline2 \u00e9\U0001F600");
  const DecodedPayload decoded = DecodePayload(EncodePayload(MessageKind::User, u'Q', data));
  ASSERT_TRUE(decoded.message);
  EXPECT_EQ(decoded.message->kind, MessageKind::User);
  EXPECT_EQ(decoded.message->command, QChar(u'Q'));
  EXPECT_EQ(decoded.message->data, data);
  EXPECT_EQ(EncodePayload(MessageKind::Internal, u'L', {}), std::string("\x05L"));
}

}  // namespace
}  // namespace tavorel::server_link
