// GetField, numbers with a default, and the pattern macros.

#include "script_driver/script_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavorel::script_driver {
namespace {

// The line to split, the 1-based field number asked for, and the field expected back.
struct FieldCase {
  const char* line;
  int n;
  const char* field;
};

// The cases show the rules. Fields count from 1, and surrounding quotes or parentheses are
// stripped. Spaces around a field are trimmed. A field number of zero, a negative one or one past
// the end gives "".
TEST(GetField, SplitsAtCommasOutsideQuotesAndParentheses) {
  const FieldCase cases[] = {
      {"+CPBR: (1-250),40,18", 1, "+CPBR: 1-250"},
      {"+CPBR: (1-250),40,18", 2, "40"},
      {"+CPBR: (1-250),40,18", 3, "18"},
      {"+CPBR: (1-250),40,18", 4, ""},
      {"HKR, gsmDetect, \"AT+CGMI<cr>\", 1,109", 3, "AT+CGMI<cr>"},
      {"\"a,b\",c", 1, "a,b"},
      {"(a,b),c", 1, "a,b"},
      {"\"(x,\",y", 1, "(x,"},       // "(" inside quotes is text
      {"(\"x,\",y", 1, "\"x,\",y"},  // quotes and commas inside parentheses are text
      {"((a),(b))", 1, "(a"},        // no nesting: the first ")" closes
      {"  spaced  ,  out  ", 2, "out"},
      {"a,b\rc,d", 2, "b"},  // the walk stops at CR
      {"a,b\rc,d", 3, ""},
      {"1,0,0,", 4, ""},  // a trailing comma makes an empty field
      {"\"unclosed,quote", 1, "unclosed,quote"},
      {"x", 0, ""},
      {"x", -3, ""},
      {"", 1, ""},
  };
  for (const FieldCase& c : cases) {
    EXPECT_EQ(GetField(c.line, c.n), c.field) << c.line << " #" << c.n;
  }
}

// For each line, the nth element of SplitFields equals GetField(line, n + 1), and asking for one
// field past the end gives "".
TEST(GetField, SplitFieldsGivesEveryFieldAsGetFieldDoes) {
  for (const char* line :
       {"+CPBR: (1-250),40,18", "HKR, Settings, gsmPhoneBookMem, 0,\"SM\",1,2,104", "1,0,0,",
        "\"a\"b,(c)d", "a,b\rc"}) {
    const std::vector<std::string> fields = SplitFields(line);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      EXPECT_EQ(fields[i], GetField(line, static_cast<int>(i) + 1)) << line;
    }
    EXPECT_EQ(GetField(line, static_cast<int>(fields.size()) + 1), "") << line;
  }
}

// Only the whole text as a signed decimal that fits in 32 bits counts. An empty text, a leading
// space, hex, trailing letters or overflow all give the default, here 99.
TEST(IntOrDefault, DecimalWithSignElseTheDefault) {
  const std::pair<const char*, int> cases[] = {
      {"109", 109},
      {"-1", -1},
      {"+7", 7},
      {"0", 0},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", 99},
      {"", 99},
      {"-", 99},
      {"1a", 99},
      {"$1A", 99},
      {"0x10", 99},
      {" 5", 99},
      {"99999999999999999999", 99},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(IntOrDefault(text, 99), value) << text;
}

// Only <cr> and <lf> are expanded, in any case and at every occurrence. Other bracketed names and
// an unclosed "<cr" stay as written.
TEST(ReplaceStr, CrAndLfInAnyCaseEveryTime) {
  EXPECT_EQ(ReplaceStr("<cr><lf>OK<CR><Lf>"), "\r\nOK\r\n");
  EXPECT_EQ(ReplaceStr("<q><sem><#26>"), "<q><sem><#26>");  // not pattern macros
  EXPECT_EQ(ReplaceStr("<cr"), "<cr");
}

}  // namespace
}  // namespace tavorel::script_driver
