#pragma once
// Serialises transactions between threads and pauses the reader, both counted so that a
// transaction started while another one's reply is dispatched (on the same thread) leaves
// the outer one's state as it found it.

#include "direct_driver/com_thread.h"
#include "direct_driver/direct_gsm.h"

namespace tavorel::direct_driver {

class TDirectGsm::TransactionScope {
 public:
  TransactionScope(TDirectGsm& gsm, const TComThread& link) : gsm_(gsm) {
    gsm_.LockTransactions(link);
    gsm_.FPauseThread.fetch_add(1);
    std::lock_guard pass(gsm_.FCriticalSection);  // a read pass in progress ends first
  }
  ~TransactionScope() {
    gsm_.FPauseThread.fetch_sub(1);
    gsm_.FTransactionMutex.Unlock();
  }
  TransactionScope(const TransactionScope&) = delete;
  TransactionScope& operator=(const TransactionScope&) = delete;

 private:
  TDirectGsm& gsm_;
};

}  // namespace tavorel::direct_driver
