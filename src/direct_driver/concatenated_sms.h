#pragma once
// Parts of multi-part messages collected by the direct driver until the last one arrives.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/date_time.h"

namespace tavorel::direct_driver {

// What makes two parts belong to one message: the sender, the concatenation reference and the
// part count. The reference alone is not enough: two senders may use the same one.
struct TConcatenatedSMSKey {
  std::string Sender;
  int ReferenceNo = 0;
  int Count = 0;
  bool operator==(const TConcatenatedSMSKey&) const = default;
};

// One message being collected: one slot per part, in part order, each holding that part's raw
// user-data octets (header removed) once it has arrived.
class TConcatenatedSMS {
 public:
  // key.Count slots, all missing (none for a count below 1).
  TConcatenatedSMS(TConcatenatedSMSKey key, platform::TDateTime timeStamp);

  const TConcatenatedSMSKey& Key() const { return FKey; }
  int ID() const { return FKey.ReferenceNo; }
  int Length() const { return static_cast<int>(FParts.size()); }
  // Local time at which the first part arrived.
  platform::TDateTime TimeStamp() const { return FTimeStamp; }

  // Stores part `index` (0-based), replacing a part that arrived before.
  // Throws std::out_of_range when index is not below Length().
  void SetPart(int index, std::string octets);
  bool IsComplete() const;
  // The parts joined in order (a missing part contributes nothing).
  std::string GetEntireSMS() const;
  const std::vector<std::optional<std::string>>& Parts() const { return FParts; }

 private:
  TConcatenatedSMSKey FKey;
  platform::TDateTime FTimeStamp;
  std::vector<std::optional<std::string>> FParts;
};

// The messages being collected, at most one per key, in arrival order; owns its entries.
class TConcatenatedSMSCollection {
 public:
  int Count() const { return static_cast<int>(fItems.size()); }

  // Appends; an empty pointer or an item whose key is already held is refused (and freed).
  bool Add(std::unique_ptr<TConcatenatedSMS> item);
  // Inserts before position idx (0 <= idx < Count) under the same conditions as Add.
  bool Insert(int idx, std::unique_ptr<TConcatenatedSMS> item);
  // Frees the entry at idx; an idx outside the list is ignored.
  void Delete(int idx);
  // Removes the entry at idx without freeing it: the caller takes it (empty when idx is outside).
  std::unique_ptr<TConcatenatedSMS> Take(int idx);
  void DeleteByID(const TConcatenatedSMSKey& key);
  void Clear() { fItems.clear(); }

  // Position of the entry with that key, or -1.
  int IndexOf(const TConcatenatedSMSKey& key) const;
  // The entry with that key, or nullptr. The collection keeps ownership.
  TConcatenatedSMS* GetByID(const TConcatenatedSMSKey& key) const;
  // The entry at idx, or nullptr when idx is outside the list.
  TConcatenatedSMS* Item(int idx) const;
  // Exchanges the positions of the two entries when both keys are held.
  void Swap(const TConcatenatedSMSKey& source, const TConcatenatedSMSKey& destination);

 private:
  bool InRange(int idx) const { return idx >= 0 && idx < Count(); }

  std::vector<std::unique_ptr<TConcatenatedSMS>> fItems;
};

}  // namespace tavorel::direct_driver
