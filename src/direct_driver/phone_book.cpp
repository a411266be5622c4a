/*
 * Implements the locked contact list. Every method holds fMutex for its whole body, and each index
 * check in InRange runs under that same lock, so another thread's Add, Delete or Clear cannot come
 * between the check and the access it guards.
 */
#include "direct_driver/phone_book.h"

namespace tavorel::direct_driver {

int TPhoneBookContacts::Count() const {
  std::lock_guard lock(fMutex);
  return static_cast<int>(fItems.size());
}

void TPhoneBookContacts::Add(TPhoneBookContact contact) {
  std::lock_guard lock(fMutex);
  fItems.push_back(std::move(contact));
}

std::optional<TPhoneBookContact> TPhoneBookContacts::Items(int Idx) const {
  std::lock_guard lock(fMutex);
  if (!InRange(Idx)) return std::nullopt;
  // Returns a copy, so a later change to the list never reaches the caller.
  return fItems[static_cast<std::size_t>(Idx)];
}

bool TPhoneBookContacts::SetItem(int Idx, TPhoneBookContact Item) {
  std::lock_guard lock(fMutex);
  if (!InRange(Idx)) return false;
  fItems[static_cast<std::size_t>(Idx)] = std::move(Item);
  return true;
}

bool TPhoneBookContacts::Delete(int Idx) {
  std::lock_guard lock(fMutex);
  if (!InRange(Idx)) return false;
  fItems.erase(fItems.begin() + Idx);
  return true;
}

void TPhoneBookContacts::Clear() {
  std::lock_guard lock(fMutex);
  fItems.clear();
}

std::vector<TPhoneBookContact> TPhoneBookContacts::Contacts() const {
  std::lock_guard lock(fMutex);
  // The whole vector is copied while the lock is held, so the snapshot never mixes two states of
  // the list.
  return fItems;
}

}  // namespace tavorel::direct_driver
