/*
 * Keeps phone-book records as owned pointers, matches them against wildcard patterns, and stores
 * them one quoted line each. AddRecord gives a new record the book's item type and turns a "/X"
 * caption suffix into a phone type. A record with an explicit index is appended; one with -1 gets
 * a free number and an ordered position. SaveToFile writes a temporary file and renames it over
 * the target. LoadFromFile checks the whole file before it clears the book, then reads field by
 * field with ReadField.
 */
#include "script_driver/phone_book.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/text.h"
#include "script_driver/script_text.h"

namespace tavorel::script_driver {
namespace {

char16_t LowerUnit(char16_t c) {
  // ASCII capitals and the Latin-1 capitals U+00C0 to U+00DE (except U+00D7) move up by 32. Every
  // other unit stays as it is, so case-blind matching covers only these ranges.
  if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  return c;
}

std::u16string Lower(std::u16string_view s) {
  std::u16string out(s);
  std::transform(out.begin(), out.end(), out.begin(), LowerUnit);
  return out;
}

// ---- the file line

std::string Quoted(std::u16string_view field) {
  std::string out = "\"";
  // Escaping runs over UTF-8 bytes. A quote, CR or LF never occurs inside a multi-byte sequence,
  // so only real characters are escaped.
  for (const char unit : platform::Utf16ToUtf8(field)) {
    if (unit == '"')
      out += "\"\"";
    else if (unit == '\r')
      out += "\"r";
    else if (unit == '\n')
      out += "\"n";
    else
      out += unit;
  }
  return out + "\"";
}

// A quoted field from `at` (on its opening quote): "" a quote, "r CR, "n LF; a quote before a
// comma or the end closes it; any other quote is kept as written.
std::string ReadQuoted(std::string_view line, std::size_t& at) {
  std::string out;
  for (++at; at < line.size(); ++at) {
    if (line[at] != '"') {
      out += line[at];
      continue;
    }
    // The end of the line counts as a comma, so a quote that is last on the line closes the field.
    const char next = at + 1 < line.size() ? line[at + 1] : ',';
    if (next == ',') {
      at += 2;
      return out;
    }
    if (next == '"' || next == 'r' || next == 'n') {
      out += next == '"' ? '"' : next == 'r' ? '\r' : '\n';
      ++at;
    } else {
      // A quote followed by any other character is kept, and that character is read on the next
      // pass.
      out += '"';
    }
  }
  return out;
}

std::string ReadPlain(std::string_view line, std::size_t& at) {
  const std::size_t comma = line.find(',', at);
  const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
  std::string out = platform::Trim(line.substr(at, end - at));
  at = comma == std::string_view::npos ? line.size() : comma + 1;
  return out;
}

std::string ReadField(std::string_view line, std::size_t& at) {
  while (at < line.size() && line[at] == ' ') ++at;
  if (at < line.size() && line[at] == '"') return ReadQuoted(line, at);
  return ReadPlain(line, at);
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    // A write interrupted by a signal is retried, and a short write loops on the rest; a zero or
    // failed write gives false.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool Fail(std::string* error, std::string message) {
  if (error != nullptr) *error = std::move(message);
  return false;
}

}  // namespace

bool WildcardMatch(std::u16string_view pattern, std::u16string_view text) {
  // `star` holds the last '*' seen and `mark` the text position it was tried from. On a mismatch
  // the star takes one more unit and matching resumes. Example: "a*c" on "abbc" matches "a", lets
  // '*' take "bb", then matches "c".
  std::size_t p = 0, t = 0, star = std::u16string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() &&
        (pattern[p] == u'?' || (pattern[p] != u'*' && pattern[p] == text[t]))) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      mark = t;
    } else if (star != std::u16string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

void TPhoneRecord::Assign(const TPhoneRecord* aSource) {
  if (aSource == nullptr) return;
  fCaption = aSource->fCaption;
  fPhone = aSource->fPhone;
  fType = aSource->fType;
  fDateTime = aSource->fDateTime;
  fPhoneType = aSource->fPhoneType;
}

bool TPhoneRecord::IsMatchPattern(const std::u16string& aPattern, bool flCaseSens, bool flPhone,
                                  bool flCaption) const {
  if (aPattern.empty()) return false;
  const auto fold = [&](std::u16string_view s) {
    return flCaseSens ? std::u16string(s) : Lower(s);
  };
  const std::u16string pattern = fold(aPattern);
  // The phone is tried first; the caption is tried only when the phone did not match, and an empty
  // field is never tried.
  bool found = flPhone && !fPhone.empty() && WildcardMatch(pattern, fold(fPhone));
  if (!found && flCaption && !fCaption.empty()) found = WildcardMatch(pattern, fold(fCaption));
  return found;
}

TPhoneRecord& TPhoneBook::AddRecord(int aIndex, const std::u16string& aPhone,
                                    const std::u16string& aCaption) {
  auto record = std::make_unique<TPhoneRecord>();
  record->fPhone = aPhone;
  record->fType = fType;
  record->fCaption = aCaption;
  static constexpr std::u16string_view kSuffixes = u"FHMOW";
  static constexpr TPhoneRecordType kTypes[] = {prtFax, prtHome, prtMobile, prtOther, prtWork};
  const std::size_t n = aCaption.size();
  // Example: "Anna/M" becomes caption "Anna" with prtMobile. "/M" alone (length 2) and "Anna/X"
  // stay as written.
  if (n > 2 && aCaption[n - 2] == u'/') {
    const std::size_t kind = kSuffixes.find(aCaption[n - 1]);
    if (kind != std::u16string_view::npos) {
      record->fPhoneType = kTypes[kind];
      record->fCaption.resize(n - 2);
    }
  }
  // Only this path adds to fUsed; the insert position keeps an ascending list ascending.
  if (aIndex == -1) {
    int position = 0;
    record->fIndex = GetFirstAvailableIndex(position);
    ++fUsed;
    return **fItems.insert(fItems.begin() + position, std::move(record));
  }
  record->fIndex = aIndex;
  fItems.push_back(std::move(record));
  return *fItems.back();
}

// Walks the list, assumed ascending, for the first item more than one above the one before it.
// With no such gap the answer is one past the last: 1,2,3 gives 4 at list position 3, and an empty
// book gives 1 at position 0.
int TPhoneBook::GetFirstAvailableIndex(int& aListIndex) const {
  aListIndex = -1;
  int previous = 0;
  for (std::size_t i = 0; i < fItems.size(); ++i) {
    if (fItems[i]->fIndex > previous + 1) {
      aListIndex = static_cast<int>(i);
      return fItems[i]->fIndex - 1;
    }
    previous = fItems[i]->fIndex;
  }
  aListIndex = Count();
  return fItems.empty() ? 1 : fItems.back()->fIndex + 1;
}

void TPhoneBook::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  fItems.erase(fItems.begin() + index);
}

void TPhoneBook::DeleteRecord(const TPhoneRecord* aRec) {
  // Matches by address, so only that very record is removed; a record from another book removes
  // nothing.
  std::erase_if(fItems, [&](const auto& item) { return item.get() == aRec; });
}

void TPhoneBook::Assign(const TPhoneBook* aSource) {
  if (aSource == nullptr || aSource == this) return;
  Clear();
  for (const auto& item : aSource->fItems) {
    // AddRecord may cut a "/X" suffix and sets this book's item type. The Assign that follows
    // copies the source record's fields over both.
    AddRecord(item->fIndex, item->fPhone, item->fCaption).Assign(item.get());
  }
  fTotal = aSource->fTotal;
  fUsed = aSource->fUsed;
  fType = aSource->fType;
  fMaxNumLen = aSource->fMaxNumLen;
  fMaxTxtLen = aSource->fMaxTxtLen;
}

bool TPhoneBook::SaveToFile(const std::filesystem::path& aFileName, std::string* error) const {
  std::string text;
  for (const auto& item : fItems) {
    text += std::to_string(static_cast<unsigned>(item->fIndex)) + "," +
            std::to_string(static_cast<unsigned>(item->fType)) + "," + Quoted(item->fPhone) + "," +
            Quoted(item->fCaption) + "\r\n";
  }
  // The temporary file sits beside the target, so rename replaces the target in one step; mkostemp
  // fills in the six X's.
  std::string temp = aFileName.string() + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0)
    return Fail(error, "Cannot write " + aFileName.string() + ": " + std::strerror(errno));
  // fsync makes the bytes durable before the rename exposes them. errno is kept because close may
  // change it.
  const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
  const int saved = errno;
  ::close(fd);
  if (!written || ::rename(temp.c_str(), aFileName.c_str()) != 0) {
    const int cause = written ? errno : saved;
    ::unlink(temp.c_str());
    return Fail(error, "Cannot write " + aFileName.string() + ": " + std::strerror(cause));
  }
  ::chmod(aFileName.c_str(), 0644);
  return true;
}

bool TPhoneBook::LoadFromFile(const std::filesystem::path& aFileName, std::string* error) {
  const std::string name = aFileName.string();
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(aFileName, ec);
  if (ec) return Fail(error, "Cannot read " + name + ": " + ec.message());
  // Every check runs before Clear, so a rejected file leaves the book as it was.
  if (size > kMaxFileBytes) return Fail(error, name + " is not a phone-book file: too large");
  std::ifstream in(aFileName, std::ios::binary);
  std::ostringstream buffer;
  // Streaming an empty buffer sets failbit, so the size test lets a zero-byte file through with no
  // records.
  if (!in || (!(buffer << in.rdbuf()) && size != 0)) return Fail(error, "Cannot read " + name);
  const std::string text = buffer.str();
  if (text.find('\0') != std::string::npos)
    return Fail(error, name + " is not a phone-book file: it holds binary data");
  if (platform::FirstInvalidUtf8(text) != std::string::npos)
    return Fail(error, name + " is not a phone-book file: it is not UTF-8 text");
  Clear();
  std::size_t start = 0;
  while (start < text.size()) {
    // CR and LF each end a line, so a CR LF leaves an empty line that the trim test skips.
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = std::string_view(text).substr(start, end - start);
    start = end + 1;
    if (platform::Trim(line).empty()) continue;
    std::size_t at = 0;
    // A missing or non-numeric field takes a default: index 1, item type pltUnknown. A missing
    // phone or caption reads as empty.
    const int index = IntOrDefault(ReadField(line, at), 1);
    const int type = IntOrDefault(ReadField(line, at), pltUnknown);
    const std::string phone = ReadField(line, at);
    const std::string caption = ReadField(line, at);
    AddRecord(index, platform::Utf8ToUtf16(phone), platform::Utf8ToUtf16(caption))
        .SetItemType(type >= pltMem && type <= pltUnknown ? static_cast<TPhoneBookType>(type)
                                                          : pltUnknown);
  }
  return true;
}

}  // namespace tavorel::script_driver
