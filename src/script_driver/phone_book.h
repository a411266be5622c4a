#pragma once
// TPhoneRecord, TPhoneBook: the records read from a modem phone book, searchable with
// wildcards, and saved to / loaded from a text file of one line per record:
//   index,item type,"phone","caption" CR LF          (UTF-8)
// Inside the quotes a quote is written "", a CR "r and an LF "n, so any name survives a save
// and a load, and a line holds exactly one record.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/date_time.h"

namespace tavorel::script_driver {

enum TPhoneBookType { pltMem, pltSim, pltDialed, pltReceived, pltMissed, pltFixedSim, pltUnknown };
enum TPhoneRecordType { prtUnknown, prtHome, prtWork, prtMobile, prtFax, prtOther };

class TPhoneRecord {
 public:
  int Index() const { return fIndex; }
  const std::u16string& Caption() const { return fCaption; }
  void SetCaption(std::u16string v) { fCaption = std::move(v); }
  const std::u16string& Phone() const { return fPhone; }
  void SetPhone(std::u16string v) { fPhone = std::move(v); }
  TPhoneBookType ItemType() const { return fType; }
  void SetItemType(TPhoneBookType v) { fType = v; }
  platform::TDateTime DateTime() const { return fDateTime; }
  void SetDateTime(platform::TDateTime v) { fDateTime = v; }
  TPhoneRecordType PhoneType() const { return fPhoneType; }

  // Caption, phone, item type, date-time and phone type (not the index).
  void Assign(const TPhoneRecord* aSource);
  // "*" any run, "?" one character, over the whole phone, then the whole caption.
  bool IsMatchPattern(const std::u16string& aPattern, bool flCaseSens, bool flPhone,
                      bool flCaption) const;

 private:
  friend class TPhoneBook;
  int fIndex = 0;
  std::u16string fCaption;
  std::u16string fPhone;
  TPhoneBookType fType = pltMem;
  platform::TDateTime fDateTime = 0;
  TPhoneRecordType fPhoneType = prtUnknown;
};

class TPhoneBook {
 public:
  static constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{16} << 20;

  int Count() const { return static_cast<int>(fItems.size()); }
  TPhoneRecord& GetPhoneItem(int index) { return *fItems.at(static_cast<std::size_t>(index)); }
  const TPhoneRecord& GetPhoneItem(int index) const {
    return *fItems.at(static_cast<std::size_t>(index));
  }

  // A caption ending in "/F", "/H", "/M", "/O" or "/W" (and longer than 2) gives the phone type
  // and loses the suffix. Index -1: the first free number, inserted in order.
  TPhoneRecord& AddRecord(int aIndex, const std::u16string& aPhone, const std::u16string& aCaption);
  int GetFirstAvailableIndex(int& aListIndex) const;
  void Clear() { fItems.clear(); }
  void Delete(int index);
  void DeleteRecord(const TPhoneRecord* aRec);
  void Assign(const TPhoneBook* aSource);

  // False with a message when the file cannot be written; the old file stays whole (the
  // records go to a temporary file that replaces it only when complete).
  bool SaveToFile(const std::filesystem::path& aFileName, std::string* error = nullptr) const;
  // False with a message, the book unchanged, for a file that cannot be read or is not a
  // phone-book text (too large, NUL bytes, not UTF-8).
  bool LoadFromFile(const std::filesystem::path& aFileName, std::string* error = nullptr);

  int Used() const { return fUsed; }
  void SetUsed(int v) { fUsed = v; }
  int Total() const { return fTotal; }
  void SetTotal(int v) { fTotal = v; }
  int MaxNumberLength() const { return fMaxNumLen; }
  void SetMaxNumberLength(int v) { fMaxNumLen = v; }
  int MaxCaptionLength() const { return fMaxTxtLen; }
  void SetMaxCaptionLength(int v) { fMaxTxtLen = v; }
  bool Valid() const { return fValid; }
  void SetValid(bool v) { fValid = v; }
  TPhoneBookType TypeList() const { return fType; }
  void SetTypeList(TPhoneBookType v) { fType = v; }

 private:
  std::vector<std::unique_ptr<TPhoneRecord>> fItems;
  int fUsed = -1, fTotal = -1, fMaxNumLen = -1, fMaxTxtLen = -1;
  bool fValid = false;
  TPhoneBookType fType = pltMem;
};

// Wildcard match over the whole text: "*" any run (empty too), "?" exactly one unit.
bool WildcardMatch(std::u16string_view pattern, std::u16string_view text);

}  // namespace tavorel::script_driver
