// Generated texts (GSM 7-bit with extension characters, UCS-2 with characters outside the
// BMP, short and long) sent through the simulated modem: the parts it recorded, decoded and
// joined, give back exactly the text.
#include <gtest/gtest.h>

#include <random>

#include "message_fixture.h"

namespace tavorel::direct_driver {
namespace {

constexpr int kTexts = 200;

std::u16string GeneratedText(std::mt19937& random) {
  static const std::u16string kGsm = u"abcXYZ 019.,!?@\u00a3$_\u00e9\u00c9\n{}[]~^|\u20ac\\";
  static const std::u16string kWide = u"\u0436\u4e2d\u00fc ";
  static const std::u16string kAstral = u"\U0001F600\U0001D11E";
  const bool ucs2 = random() % 2 == 0;
  const std::size_t length = 1 + random() % 400;
  std::u16string text;
  while (text.size() < length) {
    const unsigned pick = random() % 10;
    if (!ucs2 || pick < 5) {
      text += kGsm[random() % kGsm.size()];
    } else if (pick < 8) {
      text += kWide[random() % kWide.size()];
    } else {
      text += kAstral.substr(2 * (random() % 2), 2);
    }
  }
  return text;
}

class GeneratedTexts : public MessageTest {};

TEST_F(GeneratedTexts, RecordedPartsJoinToEachText) {
  StartModem();
  OpenDriver();
  std::mt19937 random(20261213);
  std::size_t seen = 0;
  for (int i = 0; i < kTexts; ++i) {
    const std::u16string text = GeneratedText(random);
    SCOPED_TRACE(platform::Utf16ToUtf8(text));
    ASSERT_TRUE(gsm_->SendSMSAsPDU("+491701234567", "", text, meAuto, false)) << i;
    const auto sent = modem_->Sent();
    std::string joined;
    for (std::size_t k = seen; k < sent.size(); ++k) {
      ASSERT_TRUE(sent[k].error.empty()) << sent[k].error;
      joined += sent[k].text;
    }
    EXPECT_EQ(joined, platform::Utf16ToUtf8(text)) << i;
    seen = sent.size();
  }
}

}  // namespace
}  // namespace tavorel::direct_driver
