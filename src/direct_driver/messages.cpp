// Asking the modem for stored messages, deleting them, and reading a text-mode message answer.
#include "direct_driver/at_reply.h"
#include "direct_driver/com_thread.h"
#include "direct_driver/direct_gsm.h"
#include "direct_driver/responses.h"
#include "platform/text.h"

namespace tavorel::direct_driver {
namespace {

// "REC UNREAD" .. "STO SENT" are the statuses 0 .. 3.
int StatusOf(std::string_view text) {
  constexpr std::string_view kStatuses[] = {"REC UNREAD", "REC READ", "STO UNSENT", "STO SENT"};
  for (int i = 0; i < 4; ++i) {
    if (text == kStatuses[i]) return i;
  }
  return -1;
}

// The header's fields one after the other, each up to its comma; with no comma left a field
// is empty and nothing is taken.
class FieldReader {
 public:
  explicit FieldReader(std::string_view header) : rest_(header) {}
  std::string Next() {
    const std::size_t comma = rest_.find(',');
    if (comma == std::string_view::npos) return {};
    std::string field(rest_.substr(0, comma));
    rest_.remove_prefix(comma + 1);
    return field;
  }
  void Skip(int count) {
    for (int i = 0; i < count; ++i) Next();
  }
  bool HasComma() const { return rest_.find(',') != std::string_view::npos; }
  // The time of a time stamp: up to the next comma less its closing quote, or with no comma
  // left up to the closing quote.
  std::string NextTime() {
    const std::size_t comma = rest_.find(',');
    if (comma != std::string_view::npos) {
      std::string field(rest_.substr(0, comma));
      rest_.remove_prefix(comma + 1);
      if (field.ends_with('"')) field.pop_back();
      return field;
    }
    const std::size_t quote = rest_.find('"');
    std::string field(rest_.substr(0, quote));
    rest_.remove_prefix(quote == std::string_view::npos ? rest_.size() : quote + 1);
    return field;
  }

 private:
  std::string_view rest_;
};

std::string WithoutQuotes(std::string_view field) {
  std::string text = platform::Trim(field);
  if (text.starts_with('"')) text.erase(0, 1);
  if (text.ends_with('"')) text.pop_back();
  return text;
}

}  // namespace

// The answer is collected here and dispatched with this index: read requests left unanswered
// while the next one is made would have their answers reported under a later index, and a
// storage selected on another thread in between would read another message.
void TDirectGsm::GetSMS(const std::string& Location, int Index) {
  CheckCommandText("storage name", Location);
  const auto link = OpenLinkOrThrow();
  LockTransactions(*link);
  const THeldLock transactions(FTransactionMutex);
  SetDefaultStorage(Location);
  // A notice dispatched by the drain below reads its own message first: its index holds only
  // until that read is done, then this read's index is back.
  struct IndexScope {
    TDirectGsm& gsm;
    const int previous;
    const bool nested;
    ~IndexScope() {
      if (nested) gsm.FLastReadIndex.store(previous);
      --gsm.FReadDepth;
    }
  } restore{*this, FLastReadIndex.exchange(Index), FReadDepth++ > 0};
  RunTransaction("AT+CMGR=" + std::to_string(Index) + "\r", 15);
  Sleep(300);
}

void TDirectGsm::GetAllSMS(const std::string& Location, int SmsType) {
  SetDefaultStorage(Location);
  SendString("AT+CMGL=" + std::to_string(SmsType) + "\r");
  Sleep(250);
}

bool TDirectGsm::DeleteSMS(const std::string& Location, int Index) {
  SetDefaultStorage(Location);
  Sleep(250);
  bool deleted = false;
  if (Index >= 0) {
    deleted = ExecuteATCommand("AT+CMGD=" + std::to_string(Index));
  } else if (Index >= -4) {
    deleted = ExecuteATCommand("AT+CMGD=1," + std::to_string(-Index));
  }
  Sleep(250);
  return deleted;
}

// "REC UNREAD","+4917...",,"26/12/13,01:02:03+04",145,4,0,0,"+4477...",145,5 CR LF text
// "STO UNSENT","+4917...",,145,17,0,0,167,"+4477...",145,5 CR LF text
std::u16string TDirectGsm::TextSMSToString(const std::string& MessageText, std::string& PhoneNumber,
                                           std::string& CenterNumber,
                                           platform::TDateTime& TimeStamp, int& TimeZone,
                                           int& Status) const {
  PhoneNumber.clear();
  CenterNumber.clear();
  Status = -1;
  TimeStamp = 0;
  TimeZone = 0;
  const std::size_t headerEnd = MessageText.find("\r\n");
  if (headerEnd == std::string::npos) return {};
  const std::size_t bodyEnd = MessageText.find("\r\n", headerEnd + 2);
  const std::u16string text = FromModemText(
      std::string_view(MessageText)
          .substr(headerEnd + 2,
                  bodyEnd == std::string::npos ? std::string::npos : bodyEnd - headerEnd - 2));

  FieldReader fields(std::string_view(MessageText).substr(0, headerEnd));
  Status = StatusOf(WithoutQuotes(fields.Next()));
  PhoneNumber = WithoutQuotes(fields.Next());
  fields.Skip(1);  // the name
  const bool received = Status == 0 || Status == 1;
  if (received) {
    std::string date = fields.Next();
    if (date.starts_with('"')) date.erase(0, 1);
    const std::string time = fields.NextTime();
    if (!date.empty() && !time.empty()) {
      int zone = 0;
      const auto day = ParseTextDate(date);
      const auto clock = ParseTextTime(time, zone);
      if (day && clock) {
        TimeStamp = *day + *clock;
        TimeZone = zone;
      }
    }
    // type of address, first octet, protocol identifier, coding scheme
    fields.Skip(4);
    CenterNumber = WithoutQuotes(fields.Next());
  } else if (fields.HasComma()) {
    // type of address, first octet; protocol identifier, coding scheme, validity
    fields.Skip(5);
    if (Status == 2 || Status == 3) CenterNumber = WithoutQuotes(fields.Next());
  }
  return text;
}

}  // namespace tavorel::direct_driver
