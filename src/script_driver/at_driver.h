#pragma once
// TCustomATDriver: one driver script loaded, its command lines, responses and settings.
//
// Script text, line by line (CR LF, LF or CR end a line):
//   - blanks and control characters at both ends are removed; empty lines are skipped;
//   - a line starting with ";" or "//" is a comment; otherwise everything from the first ";"
//     and then from the first "//" on is cut (also inside quotes: commands write "<sem>");
//   - a line that holds "include=" once its spaces are gone (letters in any case) loads the
//     built-in script named after it, in place; a missing one is empty, and an include of a
//     script already being read is skipped, so includes never recurse without end;
//   - "HKR, Responses, pattern, order, id, data"      a response (order 1, id 0, data 0);
//     "HKR, Settings, key, order, value, d0 .. d7"      a setting (order 0, Data 0);
//     "HKR, section, command, line, expected, d0 .. d7" a command line (0, 0, Data 0);
//     numbers are decimal, a column that is missing or not a number takes its default, Data
//     keeps the low eight bits; lines not starting with HKR are ignored.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "serial_comm/reply_pattern.h"

namespace tavorel::script_driver {

using serial_comm::TReplyPattern;

// Script text read for one load, includes counted again each time they are read: a bound on
// the work a script can ask for (a file of include lines would otherwise multiply it).
inline constexpr std::size_t kMaxScriptTextBytes = std::size_t{4} << 20;

// Where includes are looked up: the text of a script by name, or nothing. By default the
// built-in scripts (FindBuiltinScript).
using IncludeSource = std::function<std::optional<std::string_view>(std::string_view name)>;

// A command line of a section, or a setting.
struct TATCommand {
  std::string fName;     // section name ("gsmInit") or setting key ("gsmPhoneBookMem")
  std::string fCommand;  // command text as written ("AT+CGMI<cr>") or setting value ("SM")
  std::int32_t idExpectedReply = 0;
  std::int32_t idOrder = 0;  // line number in its section, or the setting's order
  std::int32_t idCmd = 0;    // numeric id of fName, given by the processor; 0 unknown
  std::array<std::uint8_t, 8> Data{};
};

class TCustomATDriver {
 public:
  TCustomATDriver() = default;
  virtual ~TCustomATDriver() = default;
  TCustomATDriver(const TCustomATDriver&) = delete;
  TCustomATDriver& operator=(const TCustomATDriver&) = delete;

  const std::string& Caption() const { return fCaption; }
  void SetCaption(std::string caption) { fCaption = std::move(caption); }

  // Parses the script and appends what it holds; false when the parse was stopped by an
  // unexpected failure (failures inside includes do not count) or when the text, includes
  // counted, passed kMaxScriptTextBytes (what was read until then stays).
  bool LoadFromString(std::string_view aStr, const IncludeSource& includes = {});
  // The file read as ReadScriptFile does; false (nothing added) when it cannot be read.
  bool LoadFromFile(const std::filesystem::path& aFileName);

  // Feeds one received byte to the responses in list order: the list position of the
  // response it completed (every response then starts over), or -1.
  virtual int IsResponse(char ch);
  // Every response starts over.
  virtual void ResponsesResetState();

  // Position of the first setting / command line with this idCmd and idOrder, or -1.
  int IndexOfSetting(int aID, int aLine) const;
  int FindCommand(int aID, int aLine) const;

  int ResponseCount() const { return static_cast<int>(slResponses.Count()); }
  int CommandCount() const { return static_cast<int>(slCommands.size()); }
  int SettingCount() const { return static_cast<int>(slSettings.size()); }
  // The object at a list position (std::out_of_range outside the list).
  TReplyPattern& GetResponse(int index);
  const TReplyPattern& GetResponse(int index) const;
  TATCommand& GetCommands(int index);
  const TATCommand& GetCommands(int index) const;
  TATCommand& GetSettings(int index);
  const TATCommand& GetSettings(int index) const;
  // The script text each entry was read from, after the columns its kind consumed.
  const std::string& ResponseLine(int index) const;
  const std::string& CommandLine(int index) const;
  const std::string& SettingLine(int index) const;
  // The first response with this id, or none.
  TReplyPattern* GetResponseById(int id);

  // When `target` is a position and the response there has another id: each response with
  // this id, taken in turn by the positions 0 .. n-1 as they were at the start, is removed and
  // inserted at `target` (the moved ones end in reverse order).
  void MoveResponsesTo(int id, int target);
  void ClearAll();

 private:
  struct Entry {
    std::string line;
    TATCommand command;
  };
  class Parser;

  std::vector<Entry> slCommands;
  serial_comm::ReplyPatternList slResponses;
  std::vector<Entry> slSettings;
  std::string fCaption;
};

}  // namespace tavorel::script_driver
