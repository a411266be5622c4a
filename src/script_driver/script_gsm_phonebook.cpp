// TScriptGsm: the modem phone books: memory state, the read loop, write and delete.

#include "platform/date_time.h"
#include "platform/text.h"
#include "script_driver/gsm_replies.h"
#include "script_driver/script_gsm.h"
#include "script_driver/script_sections.h"
#include "script_driver/script_text.h"

namespace tavorel::script_driver {
namespace {

// A field of a record reply; a column above 100 is UCS2 hex text in field column - 100.
std::u16string RecordField(const std::string& text, int column) {
  // Example: column 102 decodes field 2 as UCS2 hex text, while column 100 itself still reads
  // field 100 as plain text.
  if (column > 100) return Ucs2HexToText(GetField(text, column - 100));
  return platform::AnsiToWide(GetField(text, column));
}

// "yyyy/mm/dd,hh:nn" read from fixed positions; 0 when it is not a date.
platform::TDateTime RecordDate(const std::u16string& date) {
  const std::string d = platform::WideToAnsi(date);
  // The fixed format is exactly 16 characters, so anything shorter yields 0. The separators at
  // positions 4, 7, 10 and 13 are never checked.
  if (d.size() < 16) return 0;
  platform::CalendarFields f;
  // A part that is not a number becomes -1 and is passed on to TryEncodeDateTime. Any failed
  // encode gives 0.
  f.year = IntOrDefault(d.substr(0, 4), -1);
  f.month = IntOrDefault(d.substr(5, 2), -1);
  f.day = IntOrDefault(d.substr(8, 2), -1);
  f.hour = IntOrDefault(d.substr(11, 2), -1);
  f.minute = IntOrDefault(d.substr(14, 2), -1);
  return platform::TryEncodeDateTime(f).value_or(0);
}

void ParseUsedTotal(const std::string& text, const TATCommand& line, TPhoneBook& book) {
  // Both counts start as -1 (unknown), so a Data column of 0 leaves that count unknown rather than
  // keeping an earlier value.
  book.SetUsed(-1);
  book.SetTotal(-1);
  if (line.Data[0] > 0) book.SetUsed(IntOrDefault(GetField(text, line.Data[0]), -1));
  if (line.Data[1] > 0) {
    std::string total = GetField(text, line.Data[1]);
    // A range such as "1-250" keeps the part after the dash, so the total becomes 250.
    if (const std::size_t dash = total.find('-'); dash != std::string::npos)
      total = total.substr(dash + 1);
    book.SetTotal(IntOrDefault(total, -1));
  }
}

void ParseLimits(const std::string& text, const TATCommand& line, TPhoneBook& book) {
  // Data[0] and Data[1] name the reply fields for the number and caption limits; a column of 0
  // sets that limit to -1.
  book.SetMaxNumberLength(line.Data[0] != 0 ? IntOrDefault(GetField(text, line.Data[0]), -1) : -1);
  book.SetMaxCaptionLength(line.Data[1] != 0 ? IntOrDefault(GetField(text, line.Data[1]), -1) : -1);
}

}  // namespace

bool TScriptGsm::UpdatePhoneListState() {
  // Only selecting the memory must succeed. A failed count or range query skips its parse, leaves
  // those fields of fPhoneList as they were, and still returns true.
  if (!RunOk(gsmSetPhoneBookMem)) return false;
  if (RunOk(gsmGetPhoneBookMem)) {
    ParseUsedTotal(ReplyLast().sDataUseful, Driver().GetCommands(ReplyLast().idDriverCmd),
                   fPhoneList);
  }
  if (RunOk(gsmGetPhoneBookMemRange)) {
    ParseLimits(PrefixStrip(ReplyLast().sDataUseful), Driver().GetCommands(ReplyLast().idDriverCmd),
                fPhoneList);
  }
  return true;
}

bool TScriptGsm::PhoneBookRead() {
  if (IsBusy() || !DeviceReady()) return false;
  // The memory sections are queued ahead of the read loop. This ensures that Used and Total are
  // parsed by PhoneBookLoopReply before the first record reply arrives.
  PushState(gsPhoneBook);
  fPhoneList.Clear();
  fPhoneList.SetTypeList(fPhoneListType);
  ClearQueue();
  // Reading starts at record 1; PhoneBookLoopReply advances this number once per answered read.
  fTmpRecNo = 1;
  for (const int section :
       {gsmSetPhoneBookMem, gsmGetPhoneBookMem, gsmGetPhoneBookMemRange, gsmPhoneBookRead}) {
    QueueSection(section);
  }
  StartQueue();
  return true;
}

// One answered line of the read queue; false sends the loop line again for the next record.
bool TScriptGsm::PhoneBookLoopReply(int section, const TATReply& reply) {
  const TATCommand& line = Driver().GetCommands(reply.idDriverCmd);
  if (section == gsmGetPhoneBookMem) ParseUsedTotal(reply.sDataUseful, line, fPhoneList);
  if (section == gsmGetPhoneBookMemRange)
    ParseLimits(PrefixStrip(reply.sDataUseful), line, fPhoneList);
  // Replies to the memory queries, and read lines whose Data[0] is 0, take no part in the loop and
  // simply let the queue go on.
  if (section != gsmPhoneBookRead || line.Data[0] == 0) return true;
  ++fTmpRecNo;
  // An error reply, or a reply with response id 103, still advances the record number but adds no
  // record.
  if (!reply.IsError() && ResponseId(reply.idResponse) != 103) ParsePhoneRecord(reply, line);
  const int used = fPhoneList.Used();
  // Example: Total 250 and Used 3 stop the loop once three records are held, even at slot 7. When
  // Total is -1, the first read already ends it.
  bool flBreak = fTmpRecNo > fPhoneList.Total() || (used != -1 && fPhoneList.Count() >= used);
  if (OnPhoneListProgress) OnPhoneListProgress(*this, flBreak);
  if (flBreak) {
    // With the used count unknown, the number of records read becomes it.
    if (fPhoneList.Used() == -1) fPhoneList.SetUsed(fPhoneList.Count());
    return true;
  }
  // The loop line is expanded again after fTmpRecNo has advanced. It then overwrites the queue
  // entry just sent, at fCommandIndex - 1, so that returning false sends the next record's
  // command. A failed expansion ends the loop.
  const std::optional<std::string> again = ExpandMacros(line.fCommand);
  if (!again) return true;
  slCommands[static_cast<std::size_t>(fCommandIndex - 1)].text = *again;
  return false;
}

void TScriptGsm::ParsePhoneRecord(const TATReply& reply, const TATCommand& line) {
  // Every prefixed line of the reply is a record (a modem may answer a range at once).
  const std::string& data = reply.sDataUseful;
  // Columns come from the read line, but a gsmPhoneBookMem setting matching the list type replaces
  // all four of them.
  std::array<int, 4> col{line.Data[0], line.Data[1], line.Data[2], line.Data[3]};
  const int setting = Driver().IndexOfSetting(gsmPhoneBookMem, fPhoneListType);
  if (setting >= 0) {
    const TATCommand& s = Driver().GetSettings(setting);
    col = {s.Data[0], s.Data[1], s.Data[2], s.Data[3]};
  }
  std::size_t start = 0;
  while (start < data.size()) {
    std::size_t end = data.find_first_of("\r\n", start);
    if (end == std::string::npos) end = data.size();
    const std::string_view raw = std::string_view(data).substr(start, end - start);
    start = end + 1;
    // Only "+CPBR: ..." lines: a notice's text that arrived inside the reply is no record.
    if (platform::Trim(raw).rfind('+', 0) != 0) continue;
    const std::string text = PrefixStrip(raw);
    if (text.empty()) continue;
    const std::u16string date = col[3] != 0 ? RecordField(text, col[3]) : std::u16string();
    const std::u16string number = col[1] != 0 ? RecordField(text, col[1]) : std::u16string();
    const std::u16string name = col[2] != 0 ? RecordField(text, col[2]) : std::u16string();
    // A line with neither a number nor a name adds no record; a missing index field gives record
    // 1.
    if (number.empty() && name.empty()) continue;
    TPhoneRecord& record =
        fPhoneList.AddRecord(IntOrDefault(GetField(text, col[0]), 1), number, name);
    record.SetItemType(fPhoneListType);
    if (!date.empty()) record.SetDateTime(RecordDate(date));
  }
}

bool TScriptGsm::PhoneBookWrite(const std::u16string& aPhone, const std::u16string& aName,
                                int aIndex, TPhoneRecordType) {
  // The index, number and name are stored in members before the write section runs.
  fTmpRecNo = aIndex;
  fTmpRecPhone = aPhone;
  fTmpRecName = aName;
  return RunOk(gsmPhoneBookWrite);
}

bool TScriptGsm::PhoneBookDel(int aIndex) {
  fTmpRecNo = aIndex;
  return RunOk(gsmPhoneBookDel);
}

}  // namespace tavorel::script_driver
