/*
 * Keeps each message store as a map from index (1 to capacity) to message and hands out the lowest
 * free index. Memory joins one or two stores into a single numbered range through per-part
 * offsets, so AT+CPMS "MT" sees SM's indices first and ME's after them. World::MemoryNamed builds
 * these views on request from pointers into messageStores. The other World methods derive +CREG
 * status and message references from plain fields.
 */
#include "world.h"

#include <array>

#include "at_command.h"
#include "platform/clock.h"

namespace tavorel::modemsim {

namespace {
constexpr std::array<const char*, 4> kStatusTexts = {"REC UNREAD", "REC READ", "STO UNSENT",
                                                     "STO SENT"};
}  // namespace

// Failure, and any value outside the listed states, both reach "SIM FAILURE" after the switch.
std::string SimCard::PinCode() const {
  switch (state) {
    case SimState::Ready:
      return "READY";
    case SimState::PinRequired:
      return "SIM PIN";
    case SimState::PukRequired:
      return "SIM PUK";
    case SimState::Failure:
      break;
  }
  return "SIM FAILURE";
}

const char* StatusText(MessageStatus status) {
  // Indexes the table by the enum's value, so the enumerators 0..3 must keep the table's order.
  return kStatusTexts[static_cast<int>(status)];
}

std::optional<MessageStatus> StatusFromText(std::string_view text) {
  // Matching ignores case: "rec read" becomes "REC READ" and gives ReceivedRead.
  std::string upper = ToUpper(text);
  for (std::size_t i = 0; i < kStatusTexts.size(); ++i) {
    if (upper == kStatusTexts[i]) return static_cast<MessageStatus>(i);
  }
  return std::nullopt;
}

std::optional<int> MessageStore::Add(StoredMessage message) {
  // Scans 1..capacity in order, so with 1 and 3 taken, a new message lands in 2.
  for (int index = 1; index <= capacity_; ++index) {
    if (!slots_.contains(index)) {
      slots_.emplace(index, std::move(message));
      return index;
    }
  }
  return std::nullopt;
}

bool MessageStore::Put(int index, StoredMessage message) {
  // Unlike Add, this overwrites any message already at that index.
  if (index < 1 || index > capacity_) return false;
  slots_[index] = std::move(message);
  return true;
}

StoredMessage* MessageStore::Find(int index) {
  auto it = slots_.find(index);
  return it == slots_.end() ? nullptr : &it->second;
}

bool MessageStore::Erase(int index) {
  return slots_.erase(index) > 0;
}

int Memory::Capacity() const {
  int capacity = 0;
  for (const Part& part : parts_) capacity += part.store->Capacity();
  return capacity;
}

int Memory::Used() const {
  int used = 0;
  for (const Part& part : parts_) used += part.store->Used();
  return used;
}

std::optional<int> Memory::Add(StoredMessage message) {
  for (const Part& part : parts_) {
    if (part.store->Used() < part.store->Capacity()) {
      // Adds to the first part that has room and shifts the index by that part's offset. With SM
      // full at 30, ME's index 1 is reported as 31.
      return *part.store->Add(std::move(message)) + part.offset;
    }
  }
  return std::nullopt;
}

StoredMessage* Memory::Find(int index) {
  for (const Part& part : parts_) {
    // An index belongs to the part whose range (offset, offset + capacity] holds it: 31 falls
    // outside SM's 1..30 and reaches ME as 1.
    if (index > part.offset && index <= part.offset + part.store->Capacity()) {
      return part.store->Find(index - part.offset);
    }
  }
  return nullptr;
}

bool Memory::Erase(int index) {
  for (const Part& part : parts_) {
    if (index > part.offset && index <= part.offset + part.store->Capacity()) {
      return part.store->Erase(index - part.offset);
    }
  }
  return false;
}

std::vector<std::pair<int, StoredMessage*>> Memory::Messages() {
  std::vector<std::pair<int, StoredMessage*>> all;
  for (const Part& part : parts_) {
    for (auto& [index, message] : part.store->Slots())
      all.emplace_back(index + part.offset, &message);
  }
  return all;
}

World::World() {
  messageStores.emplace("SM", MessageStore(30));
  messageStores.emplace("ME", MessageStore(100));
  messageStores.emplace("SR", MessageStore(20));
  phoneBooks["SM"].capacity = 250;
  phoneBooks["ME"].capacity = 500;
  phoneBooks["ON"].capacity = 4;
}

std::chrono::system_clock::time_point World::Now() const {
  return clock != nullptr ? clock->Now() : std::chrono::system_clock::now();
}

int World::TakeReference() {
  int reference = nextReference;
  // Wraps after 255, so 255 is followed by 0.
  nextReference = (nextReference + 1) % 256;
  return reference;
}

int World::RegistrationStatus() const {
  // Reports 0 whenever the SIM is not ready or +COPS has deregistered, whatever network.status
  // holds.
  return sim.state == SimState::Ready && network.selection != 2 ? network.status : 0;
}

int World::PacketRegistrationStatus() const {
  return network.packetAttached ? RegistrationStatus() : 0;
}

MessageStore* World::Store(const std::string& name) {
  auto it = messageStores.find(ToUpper(name));
  return it == messageStores.end() ? nullptr : &it->second;
}

std::optional<Memory> World::MemoryNamed(const std::string& name) {
  Memory memory;
  if (ToUpper(name) == "MT") {
    MessageStore* sim = Store("SM");
    MessageStore* phone = Store("ME");
    if (sim == nullptr || phone == nullptr) return std::nullopt;
    // ME's offset is SM's capacity at the moment the view is built, so a view built earlier does
    // not follow later capacity changes.
    memory.parts_ = {{sim, 0}, {phone, sim->Capacity()}};
    return memory;
  }
  MessageStore* store = Store(name);
  if (store == nullptr) return std::nullopt;
  memory.parts_ = {{store, 0}};
  return memory;
}

void World::UseStorages(const std::map<std::string, int>& capacities) {
  for (const auto& [name, capacity] : capacities) {
    // try_emplace creates a store only for a new name. An existing store keeps its messages and
    // takes the new capacity.
    auto [store, added] = messageStores.try_emplace(name, capacity);
    if (!added) store->second.SetCapacity(capacity);
  }
}

PhoneBook* World::Book(const std::string& name) {
  auto it = phoneBooks.find(ToUpper(name));
  return it == phoneBooks.end() ? nullptr : &it->second;
}

}  // namespace tavorel::modemsim
