/*
 * Checks the settings-value helpers: boolean and integer parsing with a caller's default, and the
 * CRLF list text that joins, splits and searches items. Each parser falls back to the default
 * rather than failing, so every case is checked against both defaults or a distinctive one.
 */
#include "shell/cfg_values.h"

#include <gtest/gtest.h>

namespace tavorel::shell {
namespace {

TEST(StrToBoolDef, WordsAnyCaseAndNumbersElseTheDefault) {
  struct Case {
    const char* text;
    bool whenDefaultFalse;
    bool whenDefaultTrue;
  };
  // Only the words true and false (in any case) and decimal numbers decide the result, with zero
  // false and any other number true, spaces around " 1 " included. Anything else, such as "yes",
  // "inf", "0x1" or "1a", gives the default.
  for (const Case& c :
       {Case{"True", true, true}, Case{"true", true, true}, Case{"TRUE", true, true},
        Case{"-1", true, true}, Case{"1", true, true}, Case{"2.5", true, true},
        Case{" 1 ", true, true}, Case{"0", false, false}, Case{"0.0", false, false},
        Case{"False", false, false}, Case{"false", false, false}, Case{"yes", false, true},
        Case{"", false, true}, Case{"inf", false, true}, Case{"0x1", false, true},
        Case{"1a", false, true}}) {
    const QString text = QString::fromLatin1(c.text);
    EXPECT_EQ(StrToBoolDef(text, false), c.whenDefaultFalse) << c.text;
    EXPECT_EQ(StrToBoolDef(text, true), c.whenDefaultTrue) << c.text;
  }
}

TEST(StrToIntDef, DecimalOnly) {
  EXPECT_EQ(StrToIntDef(QStringLiteral("7"), 0), 7);
  EXPECT_EQ(StrToIntDef(QStringLiteral("-3"), 0), -3);
  // Surrounding spaces, hex and a value beyond the int range all give the default, 42, unlike the
  // boolean parser, which accepts " 1 ".
  for (const char* text : {"", "x", " 7", "7 ", "0x7", "99999999999"}) {
    EXPECT_EQ(StrToIntDef(QString::fromLatin1(text), 42), 42) << text;
  }
}

TEST(ListText, EveryItemEndsWithCrLfAndReadsBack) {
  const QStringList items{QStringLiteral("91234"), QString(), QStringLiteral("55 11")};
  EXPECT_EQ(ListText(items), QStringLiteral("91234\r\n\r\n55 11\r\n"));
  EXPECT_EQ(ListFromText(ListText(items)), items);
  EXPECT_EQ(ListFromText(QString()), QStringList());
  // A lone \n or \r also ends an item, so mixed line ends split the same way.
  EXPECT_EQ(ListFromText(QStringLiteral("a\nb\rc")),
            (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
  EXPECT_EQ(ListFromText(QStringLiteral("\r\n")), QStringList{QString()});
}

TEST(ListTextContains, PlainSubstringOfTheWholeListButNeverTheEmptyText) {
  const QStringList numbers{QStringLiteral("91234"), QStringLiteral("555")};
  EXPECT_TRUE(ListTextContains(numbers, QStringLiteral("123")));
  // The search runs over the joined text, so "34\r\n55" matches across the end of "91234" and the
  // start of "555".
  EXPECT_TRUE(ListTextContains(numbers, QStringLiteral("34\r\n55")));
  EXPECT_FALSE(ListTextContains(numbers, QStringLiteral("999")));
  EXPECT_FALSE(ListTextContains(numbers, QString()));
  EXPECT_FALSE(ListTextContains({}, QStringLiteral("1")));
}

}  // namespace
}  // namespace tavorel::shell
