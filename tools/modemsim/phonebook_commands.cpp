// +CPBS, +CPBR, +CPBW: phone books.

#include "charset.h"
#include "platform/text.h"
#include "session.h"

namespace tavorel::modemsim {

namespace {

// Longest number the =? forms of +CPBR and +CPBW report; +CPBW refuses a longer number with the
// dial-string-too-long error.
constexpr std::size_t kNumberLength = 40;
// Longest name, counted in UTF-16 units after conversion from the terminal character set; +CPBW
// refuses a longer name with the text-too-long error.
constexpr std::size_t kTextLength = 18;

// Dereferences the book selected with +CPBS without a check; Select only stores names that the
// world's Book lookup finds.
PhoneBook& Current(Session& s) {
  return *s.world.Book(s.settings.phoneBook);
}

// The index range for the =? answers: a capacity of 250 gives "(1-250)".
std::string Range(const PhoneBook& book) {
  return "(1-" + std::to_string(book.capacity) + ")";
}

// Test lists every book name, quoted. Read reports the selected name, how many entries it holds
// and its capacity. Set matches any case ("sm" selects "SM") and keeps the old selection when the
// name is unknown.
Outcome Select(Session& s, const AtCommand& cmd) {
  switch (cmd.form) {
    case AtCommand::Form::Test: {
      std::string list;
      for (const auto& [name, book] : s.world.phoneBooks) {
        // Only the first name goes without a comma, so books SM and ME give ("SM","ME").
        list += (list.empty() ? "\"" : ",\"") + name + "\"";
      }
      s.Info("+CPBS: (" + list + ")");
      return Outcome::Ok();
    }
    case AtCommand::Form::Read: {
      const PhoneBook& book = Current(s);
      s.Info("+CPBS: \"" + s.settings.phoneBook + "\"," + std::to_string(book.entries.size()) +
             "," + std::to_string(book.capacity));
      return Outcome::Ok();
    }
    case AtCommand::Form::Set: {
      std::string name = ToUpper(Unquote(cmd.args));
      if (s.world.Book(name) == nullptr) return Outcome::Cme(cme::kOperationNotSupported);
      s.settings.phoneBook = name;
      return Outcome::Ok();
    }
    case AtCommand::Form::Action:
      break;
  }
  return Outcome::Error();
}

Outcome ReadEntries(Session& s, const AtCommand& cmd) {
  const PhoneBook& book = Current(s);
  if (cmd.form == AtCommand::Form::Test) {
    s.Info("+CPBR: " + Range(book) + "," + std::to_string(kNumberLength) + "," +
           std::to_string(kTextLength));
    return Outcome::Ok();
  }
  if (cmd.form != AtCommand::Form::Set) return Outcome::Error();
  auto args = SplitArgs(cmd.args);
  if (args.empty() || args.size() > 2) return Outcome::Cme(cme::kOperationNotAllowed);
  auto first = ParseInt(args[0]);
  auto last = args.size() == 2 ? ParseInt(args[1]) : first;
  if (!first || !last || *first < 1 || *last < *first || *last > book.capacity) {
    return Outcome::Cme(cme::kInvalidIndex);
  }
  // The map is ordered by index and lower_bound skips empty slots. With entries 3 and 7, =1,10
  // prints two lines; a range with no entries still answers OK.
  for (auto it = book.entries.lower_bound(*first); it != book.entries.end() && it->first <= *last;
       ++it) {
    const PhoneBookEntry& e = it->second;
    // Names are kept as UTF-8 and are converted to the session character set on each read.
    s.Info("+CPBR: " + std::to_string(it->first) + ",\"" + e.number + "\"," +
           std::to_string(e.type) + ",\"" + Utf8ToTerminal(e.text, s.settings.charset) + "\"");
  }
  return Outcome::Ok();
}

// =<index> alone deletes that slot. =[<index>],<number>[,<type>[,<text>]] writes an entry, and an
// empty index takes the first free slot.
Outcome WriteEntry(Session& s, const AtCommand& cmd) {
  PhoneBook& book = Current(s);
  if (cmd.form == AtCommand::Form::Test) {
    s.Info("+CPBW: " + Range(book) + "," + std::to_string(kNumberLength) + ",(129,145)," +
           std::to_string(kTextLength));
    return Outcome::Ok();
  }
  if (cmd.form != AtCommand::Form::Set) return Outcome::Error();
  auto args = SplitArgs(cmd.args);
  if (args.empty()) return Outcome::Cme(cme::kOperationNotAllowed);
  std::optional<int> index;
  if (!args[0].empty()) {
    index = ParseInt(args[0]);
    if (!index || *index < 1 || *index > book.capacity) return Outcome::Cme(cme::kInvalidIndex);
  }
  if (args.size() == 1) {
    if (!index) return Outcome::Cme(cme::kOperationNotAllowed);
    book.entries.erase(*index);  // an empty slot deletes fine
    return Outcome::Ok();
  }
  PhoneBookEntry entry;
  entry.number = Unquote(args[1]);
  // With no type given, a number starting with '+' gets 145 and any other gets 129.
  entry.type = entry.number.starts_with("+") ? 145 : 129;
  if (args.size() > 2 && !args[2].empty()) {
    auto type = ParseInt(args[2]);
    if (!type) return Outcome::Cme(cme::kOperationNotAllowed);
    entry.type = *type;
  }
  if (args.size() > 3) {
    // The name in the terminal's character set; the modem keeps it as UTF-8.
    auto text = FromTerminal(Unquote(args[3]), s.settings.charset);
    if (!text) return Outcome::Cme(cme::kInvalidCharacters);
    if (text->size() > kTextLength) return Outcome::Cme(cme::kTextTooLong);
    entry.text = platform::Utf16ToUtf8(*text);
  }
  // The number length is checked after the name, so a write with a bad name and a long number
  // reports the name error.
  if (entry.number.size() > kNumberLength) return Outcome::Cme(cme::kDialStringTooLong);
  if (!index) {
    // Scans upward from 1: with slots 1, 2 and 4 taken, the entry goes to 3.
    for (int i = 1; i <= book.capacity && !index; ++i) {
      if (!book.entries.contains(i)) index = i;
    }
    if (!index) return Outcome::Cme(cme::kMemoryFull);
  }
  // Overwrites any entry already at that index.
  book.entries[*index] = std::move(entry);
  return Outcome::Ok();
}

}  // namespace

void RegisterPhoneBookCommands(CommandTable& table) {
  table.Add("+CPBS", Select, Access::SimReady);
  table.Add("+CPBR", ReadEntries, Access::SimReady);
  table.Add("+CPBW", WriteEntry, Access::SimReady);
}

}  // namespace tavorel::modemsim
