/*
 * EscapeControls turns control characters, DEL, C1 controls and backslashes into visible backslash
 * escapes, and Unescape reads every such result back to the exact original text. Printable
 * characters beyond ASCII, including a surrogate pair and a no-break space, pass unchanged. A
 * separate test shows that Unescape keeps unknown or incomplete escapes as written.
 */
#include "server_link/escaped_text.h"

#include <gtest/gtest.h>

namespace tavorel::server_link {
namespace {

struct EscapeCase {
  const char* name;
  QString text;
  QString shown;
};

void PrintTo(const EscapeCase& c, std::ostream* out) {
  *out << c.name;
}

class Escapes : public testing::TestWithParam<EscapeCase> {};

TEST_P(Escapes, ShowControlsEscapedAndReadBack) {
  const EscapeCase& c = GetParam();
  EXPECT_EQ(EscapeControls(c.text), c.shown);
  // The round trip must hold for every case, the empty text and an embedded NUL included.
  EXPECT_EQ(Unescape(EscapeControls(c.text)), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Escapes,
    testing::Values(
        EscapeCase{"plain", QStringLiteral("abc 123"), QStringLiteral("abc 123")},
        EscapeCase{"empty", QString(), QString()},
        EscapeCase{"forged_line", QStringLiteral("hi\n12:00:00 Disconnected"),
                   QStringLiteral("hi\\n12:00:00 Disconnected")},
        EscapeCase{"nul_inside", QString::fromUtf16(u"a\0b", 3), QStringLiteral("a\\u0000b")},
        EscapeCase{"cr_and_tab", QStringLiteral("a\r\tb"), QStringLiteral("a\\r\\tb")},
        EscapeCase{"terminal_escape", QStringLiteral("\x1b[2J"), QStringLiteral("\\u001B[2J")},
        EscapeCase{"del_and_c1", QStringLiteral("\x7f\u0085\u009f"),
                   QStringLiteral("\\u007F\\u0085\\u009F")},
        // A backslash is doubled, or "\n" typed as two characters would read as a line break.
        EscapeCase{"backslash", QStringLiteral("C:\\new"), QStringLiteral("C:\\\\new")},
        EscapeCase{"beyond_ascii_unchanged", QStringLiteral("\u00e4\u20ac\U0001F600\u00a0"),
                   QStringLiteral("\u00e4\u20ac\U0001F600\u00a0")}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Unescape, LeavesOtherBackslashesAsTheyAre) {
  EXPECT_EQ(Unescape(u"a\\qb\\u12\\"), QStringLiteral("a\\qb\\u12\\"));
  EXPECT_EQ(Unescape(u"\\u00e4\\\\n"), QStringLiteral("\u00e4\\n"));
}

}  // namespace
}  // namespace tavorel::server_link
