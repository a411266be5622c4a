#pragma once
// Received text cut into the modem's responses, and the parsers of their fields, without I/O.
//
// A response starts only at the start of a line ("\r\nRING\r\n", "+CMTI: \"SM\",3"), so text
// inside a message body never passes for one; the line after a "+CMGR:", "+CMGL:" or "+CMT:"
// header is that header's data line, whatever it holds. A response that has not wholly
// arrived (a line without its end, a header without its data line) is handed back to be
// joined with the next read.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/date_time.h"

namespace tavorel::direct_driver {

enum class TResponseKind {
  kRing,            // RING, +CRING: VOICE
  kCallerId,        // +CLIP: "+4917...",145
  kNewMessage,      // +CMTI: "SM",3
  kReadMessage,     // +CMGR: header, data line
  kListEntry,       // +CMGL: header, data line
  kPhoneBookEntry,  // +CPBR: 1,"+123",145,"ANNA"
  kDirectMessage,   // +CMT: header, PDU line
  kStatusReport,    // +CDS: header, PDU line
  kError,           // ERROR, or the ERROR of +CME ERROR: / +CMS ERROR:
};

struct TResponsePiece {
  TResponseKind kind;
  // From the prefix (for an error from "ERROR") to the end of its last line, line ends kept.
  std::string text;
  bool operator==(const TResponsePiece&) const = default;
};

struct TSplitResponses {
  std::vector<TResponsePiece> pieces;
  // A response still arriving: to be put in front of the next text.
  std::string incomplete;
};

TSplitResponses SplitResponses(std::string_view text);

// The quoted text after the first double quote, up to the next one; nullopt without both.
std::optional<std::string> QuotedField(std::string_view text);

// +CMTI: "SM",3 -> storage and index. Nullopt unless the storage is two to four letters or
// digits and the index is a whole number from 0.
struct TMessageNotice {
  std::string location;
  int index = 0;
};
std::optional<TMessageNotice> ParseMessageNotice(std::string_view piece);

// The line of `piece` after its first CR LF, up to the next CR LF or the end.
std::string DataLine(std::string_view piece);
// The header line of `piece`, after its prefix of `prefixLength` characters, trimmed.
std::string HeaderFields(std::string_view piece, std::size_t prefixLength);

// "yy/MM/dd" -> the date (years below 96 are 20yy); nullopt when it does not convert.
std::optional<platform::TDateTime> ParseTextDate(std::string_view text);
// "hh:mm:ss+zz" -> the time of day; TimeZone gets the signed zone (quarter hours as sent) when
// the text carries one; nullopt when the time does not convert.
std::optional<platform::TDateTime> ParseTextTime(std::string_view text, int& TimeZone);

// One +CPBR entry: 1,"+123",145,"ANNA/M" -> index, number and the name up to a "/" (not
// trimmed: in GSM codes a byte below the blank is a letter).
struct TPhoneBookLine {
  int index = -1;
  std::string number;
  std::string name;
};
TPhoneBookLine ParsePhoneBookEntry(std::string_view piece);

}  // namespace tavorel::direct_driver
