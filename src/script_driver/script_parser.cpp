// The script grammar of TCustomATDriver (see at_driver.h).

#include <algorithm>
#include <exception>
#include <new>

#include "platform/text.h"
#include "script_driver/at_driver.h"
#include "script_driver/builtin_scripts.h"
#include "script_driver/script_text.h"

namespace tavorel::script_driver {
namespace {

// Far deeper than any script needs; the include stack alone already stops cycles.
constexpr std::size_t kMaxIncludeDepth = 32;

// The text after the first comma, trimmed (empty when there is no comma).
std::string AfterFirstComma(std::string_view line) {
  const std::size_t comma = line.find(',');
  return comma == std::string_view::npos ? std::string() : platform::Trim(line.substr(comma + 1));
}

// The line's fields from field `first` (0-based) on: when the first field (and, for responses
// and settings, the second) is a plain word, these are the fields of the text after its comma.
struct Columns {
  const std::vector<std::string>& fields;
  std::size_t first;
  const std::string& operator[](std::size_t column) const {
    static const std::string kEmpty;
    return first + column < fields.size() ? fields[first + column] : kEmpty;
  }
};

// Columns first .. first+7 into Data, low eight bits, 0 when missing or not a number.
void ReadData(const Columns& columns, std::size_t first, std::array<std::uint8_t, 8>& data) {
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<std::uint8_t>(IntOrDefault(columns[first + i], 0) & 0xFF);
  }
}

// The line without comments, or nothing when the whole line is one.
std::optional<std::string> WithoutComments(std::string_view raw) {
  std::string line = platform::Trim(raw);
  for (const std::string_view marker : {std::string_view(";"), std::string_view("//")}) {
    if (line.starts_with(marker)) return std::nullopt;
    if (const std::size_t at = line.find(marker); at != std::string::npos) line.resize(at);
  }
  return line;
}

// The resource an include line names, in the letter case the script used: the text after
// "include=" once the line's spaces are gone, found in any letter case.
std::optional<std::string> IncludedName(std::string_view line) {
  constexpr std::string_view kWord = "include=";
  std::size_t matched = 0;  // "include=" has no repeated prefix: a mismatch restarts at 0 or 1
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ' ') continue;
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    matched = lower == kWord[matched] ? matched + 1 : (lower == kWord[0] ? 1 : 0);
    if (matched == kWord.size()) {
      std::string name;
      std::copy_if(line.begin() + static_cast<std::ptrdiff_t>(i) + 1, line.end(),
                   std::back_inserter(name), [](char n) { return n != ' '; });
      return platform::Trim(name);
    }
  }
  return std::nullopt;
}

}  // namespace

class TCustomATDriver::Parser {
 public:
  Parser(TCustomATDriver& driver, const IncludeSource& includes)
      : driver_(driver), includes_(includes) {}

  bool OverBudget() const { return overBudget_; }

  void Parse(std::string_view text) {
    read_ += text.size();
    if (read_ > kMaxScriptTextBytes) {
      overBudget_ = true;
      return;
    }
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = start;
      while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
      ParseLine(text.substr(start, end - start));
      start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
  }

 private:
  void ParseLine(std::string_view raw) {
    const std::optional<std::string> line = WithoutComments(raw);
    if (!line || line->empty()) return;
    if (const auto name = IncludedName(*line)) return Include(*name);
    const std::vector<std::string> fields = SplitFields(*line);
    const Columns all{fields, 0};
    if (!platform::SameTextAscii(all[0], "HKR")) return;
    std::string rest = AfterFirstComma(*line);
    if (platform::SameTextAscii(all[1], "Responses")) {
      AddResponse(AfterFirstComma(rest), Columns{fields, 2});
    } else if (platform::SameTextAscii(all[1], "Settings")) {
      AddSetting(AfterFirstComma(rest), Columns{fields, 2});
    } else {
      AddCommand(std::move(rest), Columns{fields, 1});
    }
  }

  void Include(const std::string& name) {
    const std::string key = platform::LowerCaseAscii(name);
    if (overBudget_ || reading_.size() >= kMaxIncludeDepth ||
        std::find(reading_.begin(), reading_.end(), key) != reading_.end()) {
      return;  // already being read: a cycle
    }
    const std::optional<std::string_view> text =
        includes_ ? includes_(name) : FindBuiltinScript(name);
    if (!text) return;
    reading_.push_back(key);
    try {
      Parse(*text);
    } catch (const std::exception&) {
      // a failure inside an include leaves the including script going on
    }
    reading_.pop_back();
  }

  // `line` is the stored text; `f` its columns: pattern, order, id, data.
  void AddResponse(std::string line, const Columns& f) {
    auto pattern = std::make_unique<TReplyPattern>(ReplaceStr(f[0]), IntOrDefault(f[2], 0),
                                                   IntOrDefault(f[1], 1), IntOrDefault(f[3], 0));
    driver_.slResponses.Append(std::move(line), std::move(pattern));
  }

  // Columns: key, order, value, data 0 .. 7.
  void AddSetting(std::string line, const Columns& f) {
    TATCommand setting;
    setting.fName = f[0];
    setting.idOrder = IntOrDefault(f[1], 0);
    setting.fCommand = f[2];
    ReadData(f, 3, setting.Data);
    driver_.slSettings.push_back({std::move(line), std::move(setting)});
  }

  // Columns: section, command, line, expected reply, data 0 .. 7.
  void AddCommand(std::string line, const Columns& f) {
    TATCommand command;
    command.fName = f[0];
    command.fCommand = f[1];
    command.idOrder = IntOrDefault(f[2], 0);
    command.idExpectedReply = IntOrDefault(f[3], 0);
    ReadData(f, 4, command.Data);
    driver_.slCommands.push_back({std::move(line), std::move(command)});
  }

  TCustomATDriver& driver_;
  const IncludeSource& includes_;
  std::vector<std::string> reading_;  // names of the includes being read, lower case
  std::size_t read_ = 0;              // bytes of script text read, includes counted
  bool overBudget_ = false;
};

bool TCustomATDriver::LoadFromString(std::string_view aStr, const IncludeSource& includes) {
  try {
    Parser parser(*this, includes);
    parser.Parse(aStr);
    return !parser.OverBudget();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace tavorel::script_driver
