/*
 * Cuts the modem's incoming text into recognised responses and parses their fields. SplitResponses
 * goes line by line and matches each line against kPrefixes and the +CME/+CMS error results. For
 * responses that carry data it takes the next line as well, and it returns an unfinished tail as
 * incomplete when that tail could still become a response. The parsers read the pieces:
 * HeaderFields removes the prefix, Fields splits on commas that stand outside quotes, and the date
 * and time readers build TDateTime values.
 */
#include "direct_driver/responses.h"

#include <array>
#include <cctype>

#include "direct_driver/at_reply.h"
#include "platform/text.h"

namespace tavorel::direct_driver {
namespace {

struct Prefix {
  std::string_view text;
  TResponseKind kind;
  bool dataLine;  // the next line belongs to it
};

// "+CMTI:" before "+CMT:" is not needed (the colon tells them apart), but the order is kept.
constexpr std::array<Prefix, 10> kPrefixes = {{
    {"RING", TResponseKind::kRing, false},
    {"+CRING:", TResponseKind::kRing, false},
    {"+CLIP:", TResponseKind::kCallerId, false},
    {"+CMTI:", TResponseKind::kNewMessage, false},
    {"+CMGR:", TResponseKind::kReadMessage, true},
    {"+CMGL:", TResponseKind::kListEntry, true},
    {"+CPBR:", TResponseKind::kPhoneBookEntry, false},
    {"+CMT:", TResponseKind::kDirectMessage, true},
    {"+CDS:", TResponseKind::kStatusReport, true},
    {"ERROR", TResponseKind::kError, false},
}};
constexpr std::array<std::string_view, 2> kErrorResults = {"+CME ERROR", "+CMS ERROR"};

struct LineStart {
  const Prefix* prefix = nullptr;
  std::size_t offset = 0;  // where the piece starts in the line
};

LineStart Recognise(std::string_view line) {
  for (const Prefix& p : kPrefixes) {
    if (line.starts_with(p.text)) return {&p, 0};
  }
  for (const std::string_view result : kErrorResults) {
    // The piece starts at "ERROR" inside the result: "+CME ERROR" is 10 characters long, so the
    // offset is 10 - 5 = 5.
    if (line.starts_with(result)) return {&kPrefixes.back(), result.size() - 5};
  }
  return {};
}

// The start of a line that could still become a response once the rest of it arrives.
bool MayBecomeResponse(std::string_view fragment) {
  if (Recognise(fragment).prefix != nullptr) return true;
  for (const Prefix& p : kPrefixes) {
    // A fragment such as "+CM" is the start of "+CMTI:" and so is kept; "OK" is the start of
    // nothing.
    if (p.text.starts_with(fragment)) return true;
  }
  for (const std::string_view result : kErrorResults) {
    if (result.starts_with(fragment)) return true;
  }
  return false;
}

std::string Unquoted(std::string_view field) {
  std::string text = platform::Trim(field);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

// The comma-separated fields of a header, a comma inside quotes not separating.
std::vector<std::string> Fields(std::string_view header) {
  // Starts with one empty field, so n commas give n + 1 fields and an empty header gives one empty
  // field. Quote characters stay in the fields.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (const char c : header) {
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

bool TwoDigits(std::string_view text, int& value) {
  if (text.size() != 2 || !std::isdigit(static_cast<unsigned char>(text[0])) ||
      !std::isdigit(static_cast<unsigned char>(text[1]))) {
    return false;
  }
  // Runs only after exactly two ASCII digits have been checked, so the value is always 0-99.
  value = (text[0] - '0') * 10 + (text[1] - '0');
  return true;
}

}  // namespace

TSplitResponses SplitResponses(std::string_view text) {
  TSplitResponses split;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t lineEnd = text.find('\n', pos);
    const std::string_view line = text.substr(
        pos, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd + 1 - pos);
    if (lineEnd == std::string_view::npos) {
      // A last line with no \n is never parsed; it is kept whole only when it could still become a
      // response.
      if (MayBecomeResponse(line)) split.incomplete = std::string(line);
      break;
    }
    const LineStart start = Recognise(line);
    std::size_t end = lineEnd + 1;
    if (start.prefix != nullptr && start.prefix->dataLine) {
      const std::size_t dataEnd = text.find('\n', end);
      if (dataEnd == std::string_view::npos) {
        // A data response whose data line is not complete is kept from its own header, so header
        // and data are split together once the rest arrives.
        split.incomplete = std::string(text.substr(pos));
        break;
      }
      end = dataEnd + 1;
    }
    // Complete lines that match nothing, such as echo, OK or blank lines, are passed over.
    if (start.prefix != nullptr) {
      const std::size_t from = pos + start.offset;
      // The piece keeps its line endings, which DataLine and HeaderFields rely on.
      split.pieces.push_back({start.prefix->kind, std::string(text.substr(from, end - from))});
    }
    pos = end;
  }
  return split;
}

std::optional<std::string> QuotedField(std::string_view text) {
  const std::size_t open = text.find('"');
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t close = text.find('"', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return std::string(text.substr(open + 1, close - open - 1));
}

std::optional<TMessageNotice> ParseMessageNotice(std::string_view piece) {
  // "+CMTI:" is 6 characters. "+CMTI: "SM",3" gives the two fields "\"SM\"" and "3"; any other
  // field count rejects the notice.
  const std::string header = HeaderFields(piece, 6);
  const std::vector<std::string> fields = Fields(header);
  if (fields.size() != 2) return std::nullopt;
  const std::string location = platform::Trim(fields[0]);
  // Quotes included, the name must be 4-6 characters, so 2 to 4 letters or digits stand between
  // the quotes.
  if (location.size() < 4 || location.size() > 6 || location.front() != '"' ||
      location.back() != '"') {
    return std::nullopt;
  }
  for (std::size_t i = 1; i + 1 < location.size(); ++i) {
    if (!std::isalnum(static_cast<unsigned char>(location[i]))) return std::nullopt;
  }
  const std::string indexText = platform::Trim(fields[1]);
  int index = 0;
  // The leading digit rejects a signed index such as "-1" or "+1" before TryParseInt sees it.
  if (indexText.empty() || !std::isdigit(static_cast<unsigned char>(indexText[0])) ||
      !TryParseInt(indexText, index)) {
    return std::nullopt;
  }
  return TMessageNotice{location.substr(1, location.size() - 2), index};
}

std::string DataLine(std::string_view piece) {
  // The text between the first CR LF and the next one, or to the end when there is no second one.
  const std::size_t start = piece.find("\r\n");
  if (start == std::string_view::npos) return {};
  const std::size_t end = piece.find("\r\n", start + 2);
  return std::string(piece.substr(
      start + 2, end == std::string_view::npos ? std::string_view::npos : end - start - 2));
}

std::string HeaderFields(std::string_view piece, std::size_t prefixLength) {
  // The header line ends at the first CR or LF, whichever comes first.
  const std::size_t end = piece.find_first_of("\r\n");
  const std::string_view line = piece.substr(0, end);
  return platform::Trim(line.substr(std::min(prefixLength, line.size())));
}

std::optional<platform::TDateTime> ParseTextDate(std::string_view text) {
  // yy/MM/dd: the year before the last six characters.
  if (text.size() < 7 || text[text.size() - 6] != '/' || text[text.size() - 3] != '/') {
    return std::nullopt;
  }
  int year = 0;
  int month = 0;
  int day = 0;
  if (!TryParseInt(text.substr(0, text.size() - 6), year) || year < 0 ||
      !TwoDigits(text.substr(text.size() - 5, 2), month) ||
      !TwoDigits(text.substr(text.size() - 2), day)) {
    return std::nullopt;
  }
  // Two-digit years use the same 1996-2095 window as PDU stamps; a year of 100 or more is kept as
  // written.
  if (year < 100) year += year < 96 ? 2000 : 1900;
  return platform::TryEncodeDateTime({year, month, day, 0, 0, 0, 0});
}

std::optional<platform::TDateTime> ParseTextTime(std::string_view text, int& TimeZone) {
  std::size_t sign = text.find('+');
  if (sign == std::string_view::npos) sign = text.find('-');
  // The zone is the signed number from the first + (or, failing that, the first -) to the end:
  // "01:02:03+04" gives 4 and leaves "01:02:03". A sign at position 0 is not taken as a zone.
  if (sign != std::string_view::npos && sign >= 1) {
    int zone = 0;
    if (!TryParseInt(text.substr(sign), zone)) return std::nullopt;
    TimeZone = zone;
    text = text.substr(0, sign);
  } else {
    TimeZone = 0;
  }
  if (text.size() < 7 || text[text.size() - 6] != ':' || text[text.size() - 3] != ':') {
    return std::nullopt;
  }
  int hour = 0;
  int minute = 0;
  int second = 0;
  // The hour is whatever stands before the last six characters, read with TryParseInt, so it is
  // not limited to two digits.
  if (!TryParseInt(text.substr(0, text.size() - 6), hour) ||
      !TwoDigits(text.substr(text.size() - 5, 2), minute) ||
      !TwoDigits(text.substr(text.size() - 2), second)) {
    return std::nullopt;
  }
  // The TDateTime zero day gives the time of day alone, ready to be added to a date from
  // ParseTextDate.
  return platform::TryEncodeDateTime({1899, 12, 30, hour, minute, second, 0});
}

TPhoneBookLine ParsePhoneBookEntry(std::string_view piece) {
  TPhoneBookLine entry;
  const std::vector<std::string> fields = Fields(HeaderFields(piece, 6));
  int index = -1;
  // Fields never returns an empty vector, so fields[0] exists. When it is not a number,
  // entry.index keeps its default.
  if (TryParseInt(platform::Trim(fields[0]), index)) entry.index = index;
  if (fields.size() > 1) entry.number = Unquoted(fields[1]);
  // In "+CPBR: 1,\"123\",129,\"Name/x\"" the number is field 1 and the name is field 3.
  if (fields.size() > 3) {
    // Everything from the first / on is cut, so "Name/x" becomes "Name".
    std::string name = Unquoted(fields[3]);
    entry.name = name.substr(0, name.find('/'));  // trimmed once in the driver's code page
  }
  return entry;
}

}  // namespace tavorel::direct_driver
