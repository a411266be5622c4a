#pragma once
// The direct driver's local copies of the modem's phone books.
//
// A list is filled by the thread that dispatches the modem's +CPBR entries (usually the reader
// thread) and read by any other: every operation takes the list's lock, and entries are handed
// out as copies, so a caller never holds anything the reader may change or free.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tavorel::direct_driver {

class TPhoneBookContact {
 public:
  TPhoneBookContact() = default;
  TPhoneBookContact(int index, std::string phoneNumber, std::string name)
      : FIndex(index), FPhoneNumber(std::move(phoneNumber)), FName(std::move(name)) {}

  int Index() const { return FIndex; }  // the entry's position in the modem's phone book
  void SetIndex(int value) { FIndex = value; }
  const std::string& PhoneNumber() const { return FPhoneNumber; }
  void SetPhoneNumber(std::string value) { FPhoneNumber = std::move(value); }
  const std::string& Name() const { return FName; }
  void SetName(std::string value) { FName = std::move(value); }
  bool operator==(const TPhoneBookContact&) const = default;

 private:
  int FIndex = -1;
  std::string FPhoneNumber;
  std::string FName;
};

class TPhoneBookContacts {
 public:
  int Count() const;
  void Add(TPhoneBookContact contact);
  // The contact at Idx; none when Idx is outside 0 .. Count() - 1.
  std::optional<TPhoneBookContact> Items(int Idx) const;
  std::optional<TPhoneBookContact> GetItem(int Idx) const { return Items(Idx); }
  // Replaces the contact at Idx; false (and nothing changed) when Idx is outside the list.
  bool SetItem(int Idx, TPhoneBookContact Item);
  // Removes the contact at Idx; false when Idx is outside the list.
  bool Delete(int Idx);
  void Clear();
  // The whole list at one moment.
  std::vector<TPhoneBookContact> Contacts() const;

 private:
  bool InRange(int Idx) const { return Idx >= 0 && static_cast<std::size_t>(Idx) < fItems.size(); }

  mutable std::mutex fMutex;
  std::vector<TPhoneBookContact> fItems;
};

}  // namespace tavorel::direct_driver
