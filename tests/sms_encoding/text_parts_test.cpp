// Cutting long texts into parts: never inside an escape pair or a surrogate pair.

#include "sms_encoding/text_parts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sms_encoding/case_name.h"
#include "sms_encoding/pdu_sms.h"
#include "support/text_samples.h"

namespace tavorel::sms {
namespace {

using test::kSmile;
using test::Repeat;

std::vector<std::u16string> Texts(const std::vector<std::u16string_view>& parts) {
  return {parts.begin(), parts.end()};
}

struct SplitCase {
  const char* name;
  std::u16string text;
  TPduCoding coding;
  std::size_t single;
  std::size_t part;
  std::vector<std::u16string> parts;
};

class SplitTextCases : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTextCases, CutsOnlyBetweenCharacters) {
  const SplitCase& c = GetParam();
  EXPECT_EQ(Texts(SplitText(c.text, c.single, c.part, TextCostIn(c.coding))), c.parts);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTextCases,
    testing::Values(
        SplitCase{"empty_is_one_empty_part", u"", TPduCoding::pc7bit, 6, 4, {u""}},
        SplitCase{"fits_one_part", u"abc~", TPduCoding::pc7bit, 5, 3, {u"abc~"}},
        SplitCase{
            "plain_fills_each_part", u"abcdefg", TPduCoding::pc7bit, 5, 3, {u"abc", u"def", u"g"}},
        // "~" is escape + code: two septets that must travel together.
        SplitCase{"escape_pair_moves_to_next_part",
                  u"ab~cd",
                  TPduCoding::pc7bit,
                  5,
                  3,
                  {u"ab", u"~c", u"d"}},
        SplitCase{
            "escape_pair_ends_a_full_part", u"a~bc", TPduCoding::pc7bit, 4, 3, {u"a~", u"bc"}},
        SplitCase{"surrogate_pair_moves_to_next_part",
                  u"ab\U0001F600c",
                  TPduCoding::pc16bit,
                  4,
                  3,
                  {u"ab", u"\U0001F600c"}},
        SplitCase{"lone_surrogates_are_single_units",
                  u"ab\xD83D\xD83D"
                  u"c",
                  TPduCoding::pc16bit,
                  4,
                  3,
                  {u"ab\xD83D",
                   u"\xD83D"
                   u"c"}},
        SplitCase{"eight_bit_counts_units",
                  u"\u00E9\u00E9\u00E9\u00E9",
                  TPduCoding::pc8bit,
                  3,
                  2,
                  {u"\u00E9\u00E9", u"\u00E9\u00E9"}},
        SplitCase{"pair_wider_than_a_part_stands_alone",
                  u"a~b",
                  TPduCoding::pc7bit,
                  2,
                  1,
                  {u"a", u"~", u"b"}}),
    test::CaseName());

// TPduSms at the real limits: 153 septets or 64 UCS-2 units per part, 160 or 70 for one.
struct TPduSmsCase {
  const char* name;
  std::u16string text;
  int part_count;
  std::size_t first_part_units;  // units of the text in part 1
};

class TPduSmsParts : public testing::TestWithParam<TPduSmsCase> {};

TEST_P(TPduSmsParts, EachPartHoldsWholeCharacters) {
  const TPduSmsCase& c = GetParam();
  auto sms = std::make_unique<TPduSms>(false);
  sms->SetPhone(u"+123456789");
  sms->SetAutoCutText(true);
  sms->SetText(c.text);
  ASSERT_EQ(sms->PartCount(), c.part_count);
  std::u16string joined;
  for (int part = 1; part <= sms->PartCount(); ++part) {
    sms->SetPartNumber(part);
    TPduSms back(true);
    back.SetAsPDU(sms->AsPDU());
    ASSERT_FALSE(back.Error());
    const std::u16string& text = back.Text();
    if (part == 1) {
      EXPECT_EQ(text.size(), c.first_part_units);
    }
    // Each part on its own is a piece of the text: nothing lost, nothing read differently.
    EXPECT_EQ(text, c.text.substr(joined.size(), text.size())) << "part " << part;
    ASSERT_FALSE(text.empty());
    EXPECT_FALSE(text.back() >= 0xD800 && text.back() <= 0xDBFF) << "part " << part;
    EXPECT_FALSE(text.front() >= 0xDC00 && text.front() <= 0xDFFF) << "part " << part;
    joined += text;
  }
  EXPECT_EQ(joined, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TPduSmsParts,
    testing::Values(
        // Septets 153 and 154 hold the escape and its code: the pair opens part 2.
        TPduSmsCase{"tilde_at_153_154", Repeat(u"a", 152) + u"~" + Repeat(u"b", 20), 2, 152},
        TPduSmsCase{"brace_at_153_154", Repeat(u"a", 152) + u"{" + Repeat(u"b", 20), 2, 152},
        TPduSmsCase{"tilde_at_152_153", Repeat(u"a", 151) + u"~" + Repeat(u"b", 20), 2, 152},
        // 102 pairs are 204 septets: 76 pairs (152 septets) per part.
        TPduSmsCase{"only_pairs", Repeat(u"[", 102), 2, 76},
        TPduSmsCase{"extension_ends_a_full_single", Repeat(u"a", 158) + u"~", 1, 159},
        TPduSmsCase{"extension_just_past_single", Repeat(u"a", 159) + u"~", 2, 153},
        // 306 septets, two parts' worth, but each part ends one septet short of a pair.
        TPduSmsCase{"pairs_push_a_third_part", Repeat(u"a", 152) + u"|cc" + Repeat(u"|", 75), 3,
                    152},
        // UCS-2 parts hold 64 units: units 64 and 65 are the pair.
        TPduSmsCase{"surrogate_at_64_65", Repeat(u"\u042F", 63) + kSmile + Repeat(u"\u042F", 9), 2,
                    63},
        TPduSmsCase{"surrogate_ends_a_full_single", Repeat(u"\u042F", 68) + kSmile, 1, 70},
        TPduSmsCase{"surrogate_just_past_single", Repeat(u"\u042F", 69) + kSmile, 2, 64},
        TPduSmsCase{"surrogates_after_one_unit", u"x" + Repeat(kSmile, 40), 2, 63}),
    test::CaseName());

// One object reused: each part read comes from the text, coding and part sizes of that moment.
TEST(TPduSmsParts, FollowTheCurrentText) {
  TPduSms sms(false);
  sms.SetPhone(u"+123456789");
  sms.SetAutoCutText(true);
  const auto part_text = [&sms](int part) {
    sms.SetPartNumber(part);
    TPduSms back(true);
    back.SetAsPDU(sms.AsPDU());
    return back.Text();
  };
  sms.SetText(Repeat(u"a", 153) + Repeat(u"b", 10));
  EXPECT_EQ(part_text(2), Repeat(u"b", 10));
  sms.SetText(Repeat(u"c", 150) + Repeat(u"d", 20));
  EXPECT_EQ(part_text(1), Repeat(u"c", 150) + Repeat(u"d", 3));
  EXPECT_EQ(part_text(2), Repeat(u"d", 17));
  sms.SetCoding(TPduCoding::pc16bit);  // the parts stay 153 units: too many for UCS-2
  sms.SetPartNumber(1);
  EXPECT_THROW(sms.AsPDU(), PduError);
  // A decode starts from a cleared object: here an SMS-SUBMIT, 7-bit.
  sms.SetAsPDU("001100099121436587F90000AA05E8329BFD06");
  sms.SetAutoCutText(true);
  sms.SetText(u"hi");
  EXPECT_EQ(part_text(1), u"hi");
}

}  // namespace
}  // namespace tavorel::sms
