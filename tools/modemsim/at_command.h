#pragma once
// One command of an AT command line ("AT+CLIP=1;+CRC=1" holds two) and the argument helpers the
// handlers share.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavorel::modemsim {

struct AtCommand {
  enum class Form { Action, Set, Read, Test };
  std::string name;  // upper case: "+CMGS", "E", "I", "S0", "D", "&F"
  Form form = Form::Action;
  std::string args;  // after "=" (Set), or the value of a basic command ("1" of "E1")
};

// Splits the text after the "AT" prefix; nullopt when the line breaks the command syntax.
std::optional<std::vector<AtCommand>> ParseCommandLine(std::string_view afterAt);

// Comma-separated arguments; commas inside double quotes do not separate. Fields keep their
// quotes; empty fields stay (",,5" has three).
std::vector<std::string> SplitArgs(std::string_view args);
// A field without surrounding blanks and, when quoted, without its quotes.
std::string Unquote(std::string_view field);
bool IsQuoted(std::string_view field);
// A decimal number (blanks around allowed); nullopt for anything else.
std::optional<int> ParseInt(std::string_view field);
std::string ToUpper(std::string_view text);

}  // namespace tavorel::modemsim
