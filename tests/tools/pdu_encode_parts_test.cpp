// tavorel-pdu encode: long texts cut into parts at the limits of each codec, never inside an
// escape pair or a surrogate pair.

#include <gtest/gtest.h>

#include <string>

#include "pdu_tool.h"
#include "sms_encoding/pdu_sms.h"
#include "support/text_samples.h"

namespace tavorel::sms {
namespace {

using test::kSmile;
using test::Repeat;

struct PartsCase {
  const char* name;
  SmsCodec codec;
  std::u16string text;
  std::size_t parts;
  std::size_t first_part_units;  // units of the text in part 1
};

void PrintTo(const PartsCase& row, std::ostream* out) {
  *out << row.name;
}

class EncodeParts : public testing::TestWithParam<PartsCase> {};

TEST_P(EncodeParts, EachPartHoldsWholeCharacters) {
  const PartsCase& c = GetParam();
  EncodeRequest request;
  request.to = u"+4917";
  request.text = c.text;
  request.codec = c.codec;
  const std::vector<EncodedPart> parts = EncodeSubmit(request, 0x2A).parts;
  ASSERT_EQ(parts.size(), c.parts);
  std::u16string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    TPduSms back(true);
    back.SetAsPDU(parts[i].pdu);
    ASSERT_FALSE(back.Error());
    const std::u16string& text = back.Text();
    if (i == 0) {
      EXPECT_EQ(text.size(), c.first_part_units);
    }
    // Each part on its own is a piece of the text: nothing lost, nothing read differently.
    EXPECT_EQ(text, c.text.substr(joined.size(), text.size())) << "part " << i + 1;
    ASSERT_FALSE(text.empty());
    EXPECT_FALSE(text.back() >= 0xD800 && text.back() <= 0xDBFF) << "part " << i + 1;
    EXPECT_FALSE(text.front() >= 0xDC00 && text.front() <= 0xDFFF) << "part " << i + 1;
    joined += text;
  }
  EXPECT_EQ(joined, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeParts,
    testing::Values(
        // Direct codec: 153 septets or 67 UCS-2 units per part, 160 or 70 for one message.
        PartsCase{"direct_tilde_at_153_154", SmsCodec::kDirect,
                  Repeat(u"a", 152) + u"~" + Repeat(u"b", 20), 2, 152},
        PartsCase{"direct_euro_at_153_154", SmsCodec::kDirect,
                  Repeat(u"a", 152) + u"\u20AC" + Repeat(u"b", 20), 2, 152},
        PartsCase{"direct_extension_ends_a_full_single", SmsCodec::kDirect,
                  Repeat(u"a", 158) + u"{", 1, 159},
        PartsCase{"direct_extension_just_past_single", SmsCodec::kDirect, Repeat(u"a", 159) + u"{",
                  2, 153},
        PartsCase{"direct_surrogate_at_67_68", SmsCodec::kDirect,
                  Repeat(u"\u042F", 66) + kSmile + Repeat(u"\u042F", 9), 2, 66},
        PartsCase{"direct_surrogate_ends_a_full_single", SmsCodec::kDirect,
                  Repeat(u"\u042F", 68) + kSmile, 1, 70},
        PartsCase{"direct_surrogate_just_past_single", SmsCodec::kDirect,
                  Repeat(u"\u042F", 69) + kSmile, 2, 67},
        // Script codec: 153 septets or 64 UCS-2 units per part.
        PartsCase{"script_tilde_at_153_154", SmsCodec::kScript,
                  Repeat(u"a", 152) + u"~" + Repeat(u"b", 20), 2, 152},
        PartsCase{"script_surrogate_at_64_65", SmsCodec::kScript,
                  Repeat(u"\u042F", 63) + kSmile + Repeat(u"\u042F", 9), 2, 63}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tavorel::sms
