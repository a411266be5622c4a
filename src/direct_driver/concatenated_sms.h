#pragma once
// Parts of multi-part messages collected by the direct driver until the last one arrives.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/clock.h"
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

struct TConcatenatedSMSKeyHash {
  std::size_t operator()(const TConcatenatedSMSKey& key) const;
};

// One message being collected: one slot per part, in part order, each holding that part's raw
// user-data octets (header removed) once it has arrived.
class TConcatenatedSMS {
 public:
  // key.Count slots, all missing (none for a count below 1); `arrival` is when the first part
  // arrived.
  TConcatenatedSMS(TConcatenatedSMSKey key, std::chrono::system_clock::time_point arrival);

  const TConcatenatedSMSKey& Key() const { return FKey; }
  int ID() const { return FKey.ReferenceNo; }
  int Length() const { return static_cast<int>(FParts.size()); }
  // Local time at which the first part arrived (worked out when asked: most entries are
  // complete and gone before anyone looks).
  platform::TDateTime TimeStamp() const { return platform::LocalDateTime(FArrival); }

  // Stores part `index` (0-based), replacing a part that arrived before.
  // Throws std::out_of_range when index is not below Length().
  void SetPart(int index, std::string octets);
  bool IsComplete() const { return FArrived == FParts.size(); }
  // The parts joined in order (a missing part contributes nothing).
  std::string GetEntireSMS() const;
  const std::vector<std::optional<std::string>>& Parts() const { return FParts; }

 private:
  TConcatenatedSMSKey FKey;
  std::chrono::system_clock::time_point FArrival;
  std::vector<std::optional<std::string>> FParts;
  std::size_t FArrived = 0;  // slots that hold a part
};

// The messages being collected, at most one per key, in arrival order; owns its entries.
// Finding, adding and removing by key cost the same however many messages wait; positions
// (IndexOf, Item, Insert, Delete, Take) are counted along the arrival order.
class TConcatenatedSMSCollection {
 public:
  TConcatenatedSMSCollection() = default;
  TConcatenatedSMSCollection(const TConcatenatedSMSCollection&) = delete;
  TConcatenatedSMSCollection& operator=(const TConcatenatedSMSCollection&) = delete;

  int Count() const { return static_cast<int>(fEntries.size()); }

  // Appends; an empty pointer or an item whose key is already held is refused (and freed).
  bool Add(std::unique_ptr<TConcatenatedSMS> item);
  // Inserts before position idx (0 <= idx < Count) under the same conditions as Add.
  bool Insert(int idx, std::unique_ptr<TConcatenatedSMS> item);
  // The entry with that key; when none is held, a new one stamped with clock.Now() is appended.
  TConcatenatedSMS& Obtain(const TConcatenatedSMSKey& key, platform::Clock& clock);
  // Frees the entry at idx; an idx outside the list is ignored.
  void Delete(int idx);
  // Removes the entry at idx without freeing it: the caller takes it (empty when idx is outside).
  std::unique_ptr<TConcatenatedSMS> Take(int idx);
  void DeleteByID(const TConcatenatedSMSKey& key);
  void Clear();

  // Position of the entry with that key, or -1.
  int IndexOf(const TConcatenatedSMSKey& key) const;
  // The entry with that key, or nullptr. The collection keeps ownership.
  TConcatenatedSMS* GetByID(const TConcatenatedSMSKey& key) const;
  // The entry at idx, or nullptr when idx is outside the list.
  TConcatenatedSMS* Item(int idx) const;
  // Exchanges the positions of the two entries when both keys are held.
  void Swap(const TConcatenatedSMSKey& source, const TConcatenatedSMSKey& destination);

 private:
  // A held entry and its neighbours in arrival order. The nodes of the map stay where they
  // are while they are held, so the links stay valid.
  struct Link {
    std::unique_ptr<TConcatenatedSMS> entry;
    Link* previous = nullptr;
    Link* next = nullptr;
  };
  using Entries = std::unordered_map<TConcatenatedSMSKey, Link, TConcatenatedSMSKeyHash>;

  bool InRange(int idx) const { return idx >= 0 && idx < Count(); }
  Link* At(int idx) const;
  // Adds `item` before `before` (at the end for nullptr) when its key is not held yet.
  bool Place(Link* before, std::unique_ptr<TConcatenatedSMS> item);
  std::unique_ptr<TConcatenatedSMS> Remove(Entries::iterator found);
  void LinkBefore(Link& link, Link* before);
  void Unlink(Link& link);

  Entries fEntries;
  Link* fFirst = nullptr;
  Link* fLast = nullptr;
};

}  // namespace tavorel::direct_driver
