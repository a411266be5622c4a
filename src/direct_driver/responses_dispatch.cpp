// What the modem said, cut into responses and raised as events: calls, new-message notices,
// messages read in text or PDU mode, message lists, phone-book entries and errors.
#include <exception>

#include "direct_driver/at_reply.h"
#include "direct_driver/com_thread.h"
#include "direct_driver/direct_gsm.h"
#include "direct_driver/responses.h"
#include "platform/text.h"

namespace tavorel::direct_driver {
namespace {

// A response that has not ended after this much text is not one: it is dropped.
constexpr std::size_t kLongestResponse = 64 * 1024;

// "+CMGR: " and "+CMGL: " are six characters before their fields.
constexpr std::size_t kPrefixLength = 6;

}  // namespace

void TDirectGsm::DispatchResponses(const TComThread& link, const std::string& text) {
  std::string joined;
  if (FHeldLink == &link) joined.swap(FHeldResponse);
  FHeldResponse.clear();
  joined += text;
  TSplitResponses split = SplitResponses(joined);
  if (split.incomplete.size() <= kLongestResponse) FHeldResponse = std::move(split.incomplete);
  FHeldLink = &link;
  for (const TResponsePiece& piece : split.pieces) HandleResponse(piece);
}

void TDirectGsm::HandleResponse(const TResponsePiece& piece) {
  switch (piece.kind) {
    case TResponseKind::kRing:
      if (OnRing) OnRing(*this, std::string());
      break;
    case TResponseKind::kCallerId:
      if (const auto number = QuotedField(piece.text); number && OnRing) OnRing(*this, *number);
      break;
    case TResponseKind::kNewMessage:
      HandleNewMessage(piece.text);
      break;
    case TResponseKind::kReadMessage:
      HandleReadMessage(piece.text);
      break;
    case TResponseKind::kListEntry:
      HandleListEntry(piece.text);
      break;
    case TResponseKind::kPhoneBookEntry:
      HandlePhoneBookEntry(piece.text);
      break;
    case TResponseKind::kDirectMessage:
      HandleDirectMessage(piece.text);
      break;
    case TResponseKind::kStatusReport:
      break;  // the report is taken off the line; the codec reads no status reports
    case TResponseKind::kError:
      if (OnError) OnError(*this, piece.text);
      break;
  }
}

// +CMTI: "SM",3
void TDirectGsm::HandleNewMessage(const std::string& piece) {
  const auto notice = ParseMessageNotice(piece);
  if (!notice) return;
  if (FAutoReadNewMessage.load()) GetSMS(notice->location, notice->index);
  if (OnNewMessage) OnNewMessage(*this, notice->location, notice->index);
}

// +CMGR: "REC READ","+4917...",,"26/12/13,01:02:03+04",145,4,0,0,"+4477...",145,5 / text
// +CMGR: 1,,25 / PDU
void TDirectGsm::HandleReadMessage(const std::string& piece) {
  // Only the blank after the prefix goes: in GSM codes a message may start or end with bytes
  // below the blank (0x1F is É).
  const std::string body = platform::TrimLeft(std::string_view(piece).substr(kPrefixLength));
  const int index = FLastReadIndex.load();
  if (body.starts_with("\"REC") || body.starts_with("\"STO")) {
    std::string phone;
    std::string centre;
    platform::TDateTime stamp = 0;
    int zone = 0;
    int status = -1;
    const std::u16string text = TextSMSToString(body, phone, centre, stamp, zone, status);
    if (OnReadMessage) OnReadMessage(*this, text, phone, centre, stamp, zone, status, index);
    return;
  }
  int status = -1;
  if (!TryParseInt(platform::Trim(body.substr(0, body.find(','))), status)) status = -1;
  RaisePduMessage(DataLine(body), status, index);
}

// +CMGL: 3,1,,25 / PDU, or in text mode +CMGL: 3,"REC READ","+4917...",,"26/12/13,..." / text
void TDirectGsm::HandleListEntry(const std::string& piece) {
  FIsListing.store(true);
  const std::string rest = platform::TrimLeft(std::string_view(piece).substr(kPrefixLength));
  const std::size_t comma = rest.find(',');
  int index = -1;
  if (!TryParseInt(platform::Trim(rest.substr(0, comma)), index)) index = -1;
  const std::string afterIndex =
      comma == std::string::npos ? std::string() : platform::TrimLeft(rest.substr(comma + 1));
  if (afterIndex.starts_with('"')) {
    std::string phone;
    std::string centre;
    platform::TDateTime stamp = 0;
    int zone = 0;
    int status = -1;
    const std::u16string text = TextSMSToString(afterIndex, phone, centre, stamp, zone, status);
    if (OnReadMessage) OnReadMessage(*this, text, phone, centre, stamp, zone, status, index);
  } else {
    int status = -1;
    if (!TryParseInt(platform::Trim(afterIndex.substr(0, afterIndex.find(','))), status)) {
      status = -1;
    }
    RaisePduMessage(DataLine(rest), status, index);
  }
  FIsListing.store(false);
}

// +CMT: ,25 / PDU: a message the modem hands over without storing it (unread, no index).
void TDirectGsm::HandleDirectMessage(const std::string& piece) {
  RaisePduMessage(DataLine(piece), 0, -1);
}

void TDirectGsm::RaisePduMessage(const std::string& pdu, int status, int index) {
  const std::string line = platform::Trim(pdu);
  if (line.empty()) return;
  std::string phone;
  std::string centre;
  platform::TDateTime stamp = 0;
  int zone = 0;
  bool skip = false;
  std::u16string text;
  try {
    text = PDUSMSToString(line, phone, centre, stamp, zone, skip);
  } catch (const std::exception&) {
    return;  // not a PDU: nothing to report, nothing stored
  }
  if (!skip && OnReadMessage) OnReadMessage(*this, text, phone, centre, stamp, zone, status, index);
}

// +CPBR: 1,"+123",145,"ANNA/M"
void TDirectGsm::HandlePhoneBookEntry(const std::string& piece) {
  TPhoneBookLine entry = ParsePhoneBookEntry(piece);
  if (FModemCharsetGsm.load()) entry.name = platform::WideToAnsi(FromModemText(entry.name));
  entry.name = platform::Trim(entry.name);
  const std::string location = FLastPhoneBookLoaded;
  TPhoneBookContacts& book = location == "SM" ? FSimPhoneBook : FMemoryPhoneBook;
  book.Add(TPhoneBookContact(entry.index, entry.number, entry.name));
  if (OnContactLoad) OnContactLoad(*this, entry.index, entry.name, entry.number, location);
}

std::u16string TDirectGsm::FromModemText(std::string_view bytes) const {
  if (FModemCharsetGsm.load()) return GSM7bitDefaultAlphabetToString(bytes, {}, {});
  return platform::AnsiToWide(bytes);
}

}  // namespace tavorel::direct_driver
