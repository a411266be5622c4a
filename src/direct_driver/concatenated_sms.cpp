#include "direct_driver/concatenated_sms.h"

#include <stdexcept>
#include <utility>

namespace tavorel::direct_driver {

TConcatenatedSMS::TConcatenatedSMS(TConcatenatedSMSKey key, platform::TDateTime timeStamp)
    : FKey(std::move(key)), FTimeStamp(timeStamp) {
  FParts.resize(FKey.Count > 0 ? static_cast<std::size_t>(FKey.Count) : 0);
}

void TConcatenatedSMS::SetPart(int index, std::string octets) {
  if (index < 0 || index >= Length()) {
    throw std::out_of_range("multi-part message " + std::to_string(FKey.ReferenceNo) + " has " +
                            std::to_string(Length()) + " parts; part " + std::to_string(index + 1) +
                            " does not exist");
  }
  FParts[static_cast<std::size_t>(index)] = std::move(octets);
}

bool TConcatenatedSMS::IsComplete() const {
  for (const auto& part : FParts) {
    if (!part) return false;
  }
  return true;
}

std::string TConcatenatedSMS::GetEntireSMS() const {
  std::string whole;
  for (const auto& part : FParts) {
    if (part) whole += *part;
  }
  return whole;
}

bool TConcatenatedSMSCollection::Add(std::unique_ptr<TConcatenatedSMS> item) {
  if (!item || IndexOf(item->Key()) >= 0) return false;
  fItems.push_back(std::move(item));
  return true;
}

bool TConcatenatedSMSCollection::Insert(int idx, std::unique_ptr<TConcatenatedSMS> item) {
  if (!item || !InRange(idx) || IndexOf(item->Key()) >= 0) return false;
  fItems.insert(fItems.begin() + idx, std::move(item));
  return true;
}

void TConcatenatedSMSCollection::Delete(int idx) {
  Take(idx);
}

std::unique_ptr<TConcatenatedSMS> TConcatenatedSMSCollection::Take(int idx) {
  if (!InRange(idx)) return nullptr;
  auto item = std::move(fItems[static_cast<std::size_t>(idx)]);
  fItems.erase(fItems.begin() + idx);
  return item;
}

void TConcatenatedSMSCollection::DeleteByID(const TConcatenatedSMSKey& key) {
  Delete(IndexOf(key));
}

int TConcatenatedSMSCollection::IndexOf(const TConcatenatedSMSKey& key) const {
  for (int i = 0; i < Count(); ++i) {
    if (fItems[static_cast<std::size_t>(i)]->Key() == key) return i;
  }
  return -1;
}

TConcatenatedSMS* TConcatenatedSMSCollection::GetByID(const TConcatenatedSMSKey& key) const {
  return Item(IndexOf(key));
}

TConcatenatedSMS* TConcatenatedSMSCollection::Item(int idx) const {
  return InRange(idx) ? fItems[static_cast<std::size_t>(idx)].get() : nullptr;
}

void TConcatenatedSMSCollection::Swap(const TConcatenatedSMSKey& source,
                                      const TConcatenatedSMSKey& destination) {
  const int a = IndexOf(source);
  const int b = IndexOf(destination);
  if (a >= 0 && b >= 0) {
    std::swap(fItems[static_cast<std::size_t>(a)], fItems[static_cast<std::size_t>(b)]);
  }
}

}  // namespace tavorel::direct_driver
