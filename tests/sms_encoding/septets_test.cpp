/*
 * Tests the octet-level helpers from pdu_fields: septet packing with leading fill bits, UCS-2
 * conversion, header and capacity arithmetic, and building TP-UD with or without a user data
 * header. These work on Octets buffers and spans, converted with ToHex and FromHex, and they throw
 * PduError when the user data would not fit one TPDU.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "sms_encoding/case_name.h"

#include "sms_encoding/pdu_fields.h"

namespace tavorel::sms {
namespace {

using testing::HasSubstr;

// codes holds raw 7-bit codes rather than characters (at_signs uses zeros), and fill is the number
// of bits before the first septet.
struct PackCase {
  const char* name;
  std::string codes;
  int fill;
  std::string hex;
};

class Septets : public testing::TestWithParam<PackCase> {};

TEST_P(Septets, PackAndUnpack) {
  const PackCase& c = GetParam();
  EXPECT_EQ(ToHex(PackSeptets(c.codes, c.fill)), c.hex);
  std::u16string wide(c.codes.begin(), c.codes.end());
  // The narrow and UTF-16 overloads must pack identically.
  EXPECT_EQ(ToHex(PackSeptets(wide, c.fill)), c.hex);
  EXPECT_EQ(UnpackSeptets(FromHex(c.hex), c.fill, c.codes.size()), c.codes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Septets,
    testing::Values(PackCase{"hello", "hello", 0, "E8329BFD06"},
                    PackCase{"hello_after_header", "hello", 1, "D06536FB0D"},
                    PackCase{"eight_fill_seven_octets", "12345678", 0, "31D98C56B3DD70"},
                    PackCase{"seven_leave_top_bits_zero", "1234567", 0, "31D98C56B3DD00"},
                    PackCase{"at_signs", std::string(3, '\0'), 0, "000000"},
                    PackCase{"empty", "", 0, ""}, PackCase{"fill_only", "", 6, "00"}),
    test::CaseName());

TEST(Septets, RoundTripEveryLengthAndFill) {
  for (std::size_t n = 0; n <= 40; ++n) {
    std::string codes;
    for (std::size_t i = 0; i < n; ++i) codes += static_cast<char>((i * 37 + 11) & 0x7F);
    for (int fill = 0; fill <= 6; ++fill) {
      const Octets packed = PackSeptets(codes, fill);
      // For n = 8 and fill 0, (56 + 0 + 7) / 8 = 7 octets; for n = 0 and fill 6, 13 / 8 = 1 octet,
      // matching fill_only.
      ASSERT_EQ(packed.size(), (7 * n + fill + 7) / 8);
      EXPECT_EQ(UnpackSeptets(packed, fill, n), codes) << n << " " << fill;
      // Packing without fill and then inserting fill bits must equal packing with fill directly,
      // and RemoveFillBits undoes the fill.
      EXPECT_EQ(InsertFillBits(PackSeptets(codes, 0), fill, n), packed) << n << " " << fill;
      const Octets removed = RemoveFillBits(packed, fill);
      EXPECT_EQ(UnpackSeptets(removed, 0, n), codes) << n << " " << fill;
    }
  }
}

TEST(Septets, PacksOnlyTheLowSevenBits) {
  // Only the low seven bits are packed, so U+00E9 packs like 0x69.
  EXPECT_EQ(PackSeptets(std::u16string(u"\u00E9")), PackSeptets(std::string("\x69")));
}

TEST(Septets, UnpackStopsAtTheEndOfItsOctets) {
  // Canary: the octets sit inside a larger buffer whose following bytes are all ones; a read
  // past the span would pull those bits into the last septet.
  const Octets packed = PackSeptets(std::string("1234567"));
  Octets backing = packed;
  backing.insert(backing.end(), {0xFF, 0xFF, 0xFF});
  const std::span<const std::uint8_t> view(backing.data(), packed.size());
  // With no count, 7 octets give 56 bits, read as 8 septets; the last one is 0 from the unused top
  // bits, not ones from the canary.
  EXPECT_EQ(UnpackSeptets(view, 0), std::string("1234567") + '\0');
  EXPECT_EQ(UnpackSeptets(view, 0, 3), "123");
  // With fill 6, the remaining 56 − 6 = 50 bits still give 7 septets.
  EXPECT_EQ(UnpackSeptets(view, 6).size(), 7u);
  EXPECT_EQ(UnpackSeptets({}, 3), "");
}

TEST(Septets, HeaderSeptetsAndFill) {
  // The argument is the header size in octets, including its length octet. 6 octets are 48 bits,
  // padded by 1 fill bit to 7 septets. 7 octets are exactly 8 septets, and 5 octets need 2 fill
  // bits.
  EXPECT_EQ(FillBitsAfterHeader(6), 1);
  EXPECT_EQ(HeaderSeptets(6), 7u);
  EXPECT_EQ(FillBitsAfterHeader(7), 0);
  EXPECT_EQ(HeaderSeptets(7), 8u);
  EXPECT_EQ(FillBitsAfterHeader(5), 2);
  EXPECT_EQ(HeaderSeptets(5), 6u);
  EXPECT_EQ(FillBitsAfterHeader(0), 0);
  EXPECT_EQ(HeaderSeptets(0), 0u);
  // Capacity is what the header leaves: 160 − 7 = 153 septets, and 140 − 6 = 134 octets.
  EXPECT_EQ(Gsm7Capacity(0), 160u);
  EXPECT_EQ(Gsm7Capacity(6), 153u);
  EXPECT_EQ(OctetCapacity(6), 134u);
}

TEST(Ucs2, TwoOctetsHighFirst) {
  // Characters beyond U+FFFF go out as their two surrogate units, high first.
  EXPECT_EQ(ToHex(Ucs2Octets(u"\u042F\U0001F600")), "042FD83DDE00");
  EXPECT_EQ(Ucs2Text(FromHex("042FD83DDE00")), u"\u042F\U0001F600");
  EXPECT_EQ(Ucs2Text(FromHex("042F04")), u"\u042F");  // odd final octet ignored
}

// Concatenation header with its length octet, read back elsewhere as reference 0x2A, 2 parts, part
// 1.
const Octets kConcatHeader = {0x05, 0x00, 0x03, 0x2A, 0x02, 0x01};

TEST(UserData, Gsm7LengthCountsHeaderSeptets) {
  const EncodedUserData plain = WriteGsm7UserData({}, std::string("hello"));
  EXPECT_EQ(plain.length, 5);
  EXPECT_EQ(ToHex(plain.octets), "E8329BFD06");
  const EncodedUserData part = WriteGsm7UserData(kConcatHeader, std::string("hello"));
  // The length counts 7 header septets plus 5 text septets, giving 12.
  EXPECT_EQ(part.length, 0x0C);
  EXPECT_EQ(ToHex(part.octets), "0500032A0201D06536FB0D");
  // Eight septets under the header take one octet more than without it.
  EXPECT_EQ(WriteGsm7UserData(kConcatHeader, std::string(8, 'a')).octets.size(), 6u + 8u);
  EXPECT_EQ(WriteGsm7UserData({}, std::string(8, 'a')).octets.size(), 7u);
}

struct CapacityCase {
  const char* name;
  bool header;
  bool seven_bit;
  std::size_t units;
  bool fits;
};

class UserDataCapacity : public testing::TestWithParam<CapacityCase> {};

// Every accepted size must stay within kMaxUserDataOctets, and every refused one must throw
// PduError naming the overflow.
TEST_P(UserDataCapacity, NeverBeyondOneTpdu) {
  const CapacityCase& c = GetParam();
  const Octets header = c.header ? kConcatHeader : Octets{};
  const auto write = [&] {
    return c.seven_bit ? WriteGsm7UserData(header, std::string(c.units, 'x'))
                       : WriteOctetUserData(header, Octets(c.units, 0x41));
  };
  if (c.fits) {
    const EncodedUserData data = write();
    EXPECT_LE(data.octets.size(), kMaxUserDataOctets);
  } else {
    try {
      write();
      ADD_FAILURE() << "accepted " << c.units;
    } catch (const PduError& e) {
      EXPECT_THAT(e.what(), HasSubstr("user data too long"));
    }
  }
}

// Each limit is tested at its edge: 160/161 septets, 153/154 with a header, 140/141 octets and
// 134/135 with a header.
INSTANTIATE_TEST_SUITE_P(Cases, UserDataCapacity,
                         testing::Values(CapacityCase{"septets_160", false, true, 160, true},
                                         CapacityCase{"septets_161", false, true, 161, false},
                                         CapacityCase{"part_153", true, true, 153, true},
                                         CapacityCase{"part_154", true, true, 154, false},
                                         CapacityCase{"septets_300", false, true, 300, false},
                                         CapacityCase{"octets_140", false, false, 140, true},
                                         CapacityCase{"octets_141", false, false, 141, false},
                                         CapacityCase{"part_octets_134", true, false, 134, true},
                                         CapacityCase{"part_octets_135", true, false, 135, false}),
                         test::CaseName());

}  // namespace
}  // namespace tavorel::sms
