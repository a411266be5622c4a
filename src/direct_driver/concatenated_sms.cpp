/*
 * A TConcatenatedSMS keeps one optional slot per part and a count of the filled slots, so
 * completeness is a single comparison. The collection stores each entry in a Link node of an
 * unordered_map keyed by sender, reference and count. The same nodes are chained through
 * previous/next between fFirst and fLast in arrival order. Key lookups go through the map;
 * positions are found by walking the chain from fFirst. Every add places a node in both the map
 * and the chain, and every removal takes it out of both.
 */
#include "direct_driver/concatenated_sms.h"

#include <stdexcept>
#include <utility>

namespace tavorel::direct_driver {

TConcatenatedSMS::TConcatenatedSMS(TConcatenatedSMSKey key,
                                   std::chrono::system_clock::time_point arrival)
    : FKey(std::move(key)), FArrival(arrival) {
  // A count of 0 or below gives no slots: IsComplete is then true at once (0 == 0), and every
  // SetPart throws.
  FParts.resize(FKey.Count > 0 ? static_cast<std::size_t>(FKey.Count) : 0);
}

void TConcatenatedSMS::SetPart(int index, std::string octets) {
  if (index < 0 || index >= Length()) {
    throw std::out_of_range("multi-part message " + std::to_string(FKey.ReferenceNo) + " has " +
                            std::to_string(Length()) + " parts; part " + std::to_string(index + 1) +
                            " does not exist");
  }
  std::optional<std::string>& slot = FParts[static_cast<std::size_t>(index)];
  // Only a first fill is counted. With 3 parts, if part 2 arrives twice, FArrived stays at 2 and
  // the message is still incomplete.
  if (!slot) ++FArrived;
  slot = std::move(octets);
}

std::string TConcatenatedSMS::GetEntireSMS() const {
  std::string whole;
  for (const auto& part : FParts) {
    if (part) whole += *part;
  }
  return whole;
}

std::size_t TConcatenatedSMSKeyHash::operator()(const TConcatenatedSMSKey& key) const {
  const std::size_t numbers =
      (static_cast<std::size_t>(static_cast<unsigned>(key.ReferenceNo)) << 16) ^
      static_cast<std::size_t>(static_cast<unsigned>(key.Count));
  // Reference and count are packed together and multiplied by a fixed constant before being xored
  // with the sender's hash, so all three fields take part in the hash.
  return std::hash<std::string>()(key.Sender) ^ (numbers * 0x9E3779B97F4A7C15ull);
}

TConcatenatedSMSCollection::Link* TConcatenatedSMSCollection::At(int idx) const {
  Link* link = fFirst;
  // Linear walk with no null check; Insert, Take and Item call it only after InRange has passed.
  for (int i = 0; i < idx; ++i) link = link->next;
  return link;
}

void TConcatenatedSMSCollection::LinkBefore(Link& link, Link* before) {
  // When before is nullptr, the predecessor is fLast and the link becomes the new fLast. A null
  // predecessor makes the link the new fFirst.
  link.next = before;
  link.previous = before ? before->previous : fLast;
  (link.previous ? link.previous->next : fFirst) = &link;
  (before ? before->previous : fLast) = &link;
}

void TConcatenatedSMSCollection::Unlink(Link& link) {
  (link.previous ? link.previous->next : fFirst) = link.next;
  (link.next ? link.next->previous : fLast) = link.previous;
  link.previous = link.next = nullptr;
}

bool TConcatenatedSMSCollection::Place(Link* before, std::unique_ptr<TConcatenatedSMS> item) {
  if (!item) return false;
  // A duplicate key inserts nothing, and `item` is freed when it goes out of scope on return.
  const auto [found, added] = fEntries.try_emplace(item->Key());
  if (!added) return false;
  found->second.entry = std::move(item);
  LinkBefore(found->second, before);
  return true;
}

std::unique_ptr<TConcatenatedSMS> TConcatenatedSMSCollection::Remove(Entries::iterator found) {
  // Unlinked before erase, because erase destroys the node that its neighbours still point at.
  Unlink(found->second);
  std::unique_ptr<TConcatenatedSMS> item = std::move(found->second.entry);
  fEntries.erase(found);
  return item;
}

bool TConcatenatedSMSCollection::Add(std::unique_ptr<TConcatenatedSMS> item) {
  return Place(nullptr, std::move(item));
}

bool TConcatenatedSMSCollection::Insert(int idx, std::unique_ptr<TConcatenatedSMS> item) {
  return InRange(idx) && Place(At(idx), std::move(item));
}

TConcatenatedSMS& TConcatenatedSMSCollection::Obtain(const TConcatenatedSMSKey& key,
                                                     platform::Clock& clock) {
  const auto [found, added] = fEntries.try_emplace(key);
  Link& link = found->second;
  if (added) {
    link.entry = std::make_unique<TConcatenatedSMS>(key, clock.Now());
    LinkBefore(link, nullptr);
  }
  return *link.entry;
}

void TConcatenatedSMSCollection::Delete(int idx) {
  Take(idx);
}

std::unique_ptr<TConcatenatedSMS> TConcatenatedSMSCollection::Take(int idx) {
  // At yields a node, but Remove needs a map iterator, so the node's key is looked up again.
  return InRange(idx) ? Remove(fEntries.find(At(idx)->entry->Key())) : nullptr;
}

void TConcatenatedSMSCollection::DeleteByID(const TConcatenatedSMSKey& key) {
  const auto found = fEntries.find(key);
  if (found != fEntries.end()) Remove(found);
}

void TConcatenatedSMSCollection::Clear() {
  fEntries.clear();
  fFirst = fLast = nullptr;
}

int TConcatenatedSMSCollection::IndexOf(const TConcatenatedSMSKey& key) const {
  const auto found = fEntries.find(key);
  if (found == fEntries.end()) return -1;
  int idx = 0;
  // Counts the steps from fFirst to the node, so the cost grows with the position.
  for (const Link* link = fFirst; link != &found->second; link = link->next) ++idx;
  return idx;
}

TConcatenatedSMS* TConcatenatedSMSCollection::GetByID(const TConcatenatedSMSKey& key) const {
  const auto found = fEntries.find(key);
  return found == fEntries.end() ? nullptr : found->second.entry.get();
}

TConcatenatedSMS* TConcatenatedSMSCollection::Item(int idx) const {
  return InRange(idx) ? At(idx)->entry.get() : nullptr;
}

void TConcatenatedSMSCollection::Swap(const TConcatenatedSMSKey& source,
                                      const TConcatenatedSMSKey& destination) {
  const auto a = fEntries.find(source);
  const auto b = fEntries.find(destination);
  if (a == fEntries.end() || b == fEntries.end() || a == b) return;
  Link& first = a->second;
  Link& second = b->second;
  // Adjacent entries need one move. For A B C, swapping A and B unlinks A and relinks it before C,
  // giving B A C.
  if (first.next == &second) {
    Unlink(first);
    LinkBefore(first, second.next);
  } else if (second.next == &first) {
    Unlink(second);
    LinkBefore(second, first.next);
  } else {
    // Otherwise: for A B C D, swapping A and C saves B, moves A before C (B A C D), then moves C
    // before B (C B A D).
    Link* const after_first = first.next;
    Unlink(first);
    LinkBefore(first, &second);
    Unlink(second);
    LinkBefore(second, after_first);
  }
}

}  // namespace tavorel::direct_driver
