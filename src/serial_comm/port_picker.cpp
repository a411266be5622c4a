/*
 * Mirrors the linked TSerialComm's port list and keeps the selection in step with it. SetComm adds
 * the picker to the component's pickers_, so the component can call Refill on each change. Pick
 * sends the chosen entry's number back to the component. Every selection change and every refill
 * ends in Changed, which fires OnChange.
 */
#include "serial_comm/port_picker.h"

#include <algorithm>

namespace tavorel::serial_comm {

TPortPicker::~TPortPicker() {
  // Takes the picker out of the component's list so the component never calls Refill on a
  // destroyed picker.
  SetComm(nullptr);
}

void TPortPicker::SetComm(TSerialComm* comm) {
  if (comm_ != nullptr) {
    auto& pickers = comm_->pickers_;
    pickers.erase(std::remove(pickers.begin(), pickers.end(), this), pickers.end());
  }
  comm_ = comm;
  if (comm_ != nullptr) comm_->pickers_.push_back(this);
  Refill();
}

std::string TPortPicker::ItemText(int index) const {
  const TCommDevice& d = Device(index);
  if (d.description.empty()) return ItemPortText(index);
  return d.name + " (" + d.device + ", " + d.description + ")";
}

std::string TPortPicker::ItemPortText(int index) const {
  const TCommDevice& d = Device(index);
  return d.name + " (" + d.device + ")";
}

void TPortPicker::SetItemIndex(int index) {
  const int next = index >= 0 && index < Count() ? index : -1;
  if (next == itemIndex_) return;
  itemIndex_ = next;
  Changed();
}

std::string TPortPicker::Text() const {
  return itemIndex_ >= 0 ? ItemText(itemIndex_) : std::string();
}

std::string TPortPicker::PortText() const {
  return itemIndex_ >= 0 ? ItemPortText(itemIndex_) : std::string();
}

void TPortPicker::Pick(int index) {
  SetItemIndex(index);
  // SetComPortNo notifies the pickers, so this picker is refilled and then reselects the entry
  // that has the new number.
  if (comm_ != nullptr && itemIndex_ >= 0) comm_->SetComPortNo(Device(itemIndex_).number);
}

void TPortPicker::Refill() {
  items_ = comm_ != nullptr ? comm_->Devices() : std::vector<TCommDevice>{};
  itemIndex_ = -1;
  if (comm_ != nullptr && !resetOnChanged_) {
    for (int i = 0; i < Count(); ++i) {
      if (items_[static_cast<std::size_t>(i)].number == comm_->ComPortNo()) itemIndex_ = i;
    }
  }
  Changed();
}

void TPortPicker::Changed() {
  if (OnChange) OnChange(*this);
}

}  // namespace tavorel::serial_comm
