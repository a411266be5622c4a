#pragma once
// Everything around the dialogue: the SIM, the message and phone-book storages, the network
// (signal, service centre, calls, USSD), the battery, and what was sent on the air.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sms_pdu.h"

namespace tavorel::platform {
class Clock;
}

namespace tavorel::modemsim {

enum class SimState { Ready, PinRequired, PukRequired, Failure };

struct SimCard {
  std::string pin;  // empty: no PIN asked
  std::string puk = "12345678";
  SimState state = SimState::Ready;
  int pinTriesLeft = 3;
  int pukTriesLeft = 10;
  std::string imsi = "001010123456789";

  // "+CPIN: <code>" of the current state ("READY", "SIM PIN", ...).
  std::string PinCode() const;
};

// <stat> of +CMGL / +CMGR: 0..3 in PDU mode, "REC UNREAD".. in text mode.
enum class MessageStatus { ReceivedUnread = 0, ReceivedRead = 1, StoredUnsent = 2, StoredSent = 3 };
const char* StatusText(MessageStatus status);
std::optional<MessageStatus> StatusFromText(std::string_view text);

struct StoredMessage {
  MessageStatus status = MessageStatus::ReceivedUnread;
  std::string pdu;  // hex: service-centre field + TPDU
};

class MessageStore {
 public:
  explicit MessageStore(int capacity = 0) : capacity_(capacity) {}
  int Capacity() const { return capacity_; }
  void SetCapacity(int capacity) { capacity_ = capacity; }
  int Used() const { return static_cast<int>(slots_.size()); }
  // The lowest free index from 1, or nullopt when full.
  std::optional<int> Add(StoredMessage message);
  bool Put(int index, StoredMessage message);  // for loading a saved storage
  StoredMessage* Find(int index);
  bool Erase(int index);
  const std::map<int, StoredMessage>& Slots() const { return slots_; }
  std::map<int, StoredMessage>& Slots() { return slots_; }

 private:
  int capacity_;
  std::map<int, StoredMessage> slots_;
};

using MessageStores = std::map<std::string, MessageStore>;  // "SM", "ME", "SR", "BM"

// A storage as AT+CPMS names it: one of the world's stores, or "MT", the SIM's and the phone's
// storages as one (SM's slots first, then ME's). Valid while the stores it spans are.
class Memory {
 public:
  int Capacity() const;
  int Used() const;
  // The lowest free index from 1, or nullopt when full.
  std::optional<int> Add(StoredMessage message);
  StoredMessage* Find(int index);
  bool Erase(int index);
  // Every stored message with its index, in index order.
  std::vector<std::pair<int, StoredMessage*>> Messages();

 private:
  friend struct World;
  struct Part {
    MessageStore* store;
    int offset;  // index in the memory = index in the store + offset
  };
  std::vector<Part> parts_;
};

struct PhoneBookEntry {
  std::string number;
  int type = 129;
  std::string text;
};

struct PhoneBook {
  int capacity = 0;
  std::map<int, PhoneBookEntry> entries;  // index from 1
};

// The network the modem is on: registration, the cell and the operator.
struct Network {
  // +CREG/+CGREG <stat> while the SIM is ready and the modem is not deregistered:
  // 0 not registered, 1 home, 2 searching, 3 denied, 5 roaming.
  int status = 1;
  std::string lac = "1A2B";         // location area code, hex
  std::string cellId = "00C3D4E5";  // cell id, hex
  int selection = 0;                // +COPS <mode>: 0 automatic, 1 manual, 2 deregistered
  bool packetAttached = true;       // +CGATT
  std::string longName = "Tavorel Net";
  std::string shortName = "Tavorel";
  std::string numeric = "00101";
};

enum class CallState { Idle, Ringing, Active, Dialling };

struct Call {
  CallState state = CallState::Idle;
  std::string number;  // empty when the caller withheld it
  bool voice = true;
  int rings = 0;
};

struct World {
  World();

  platform::Clock* clock = nullptr;  // null: the system clock
  std::chrono::system_clock::time_point Now() const;

  SimCard sim;
  MessageStores messageStores;
  std::map<std::string, PhoneBook> phoneBooks;  // "SM", "ME", "ON", ...
  Network network;
  int rssi = 21;  // +CSQ
  int ber = 99;
  int batteryStatus = 0;  // +CBC <bcs>
  int batteryLevel = 80;  // +CBC <bcl>
  std::string serviceCentre = "+447785016005";
  int serviceCentreType = 145;
  std::string ussdReply = "Your balance is 10.00";
  Call call;
  std::vector<SentSms> sent;
  // "+CMTI" / "+CDSI" held while AT+CNMI <mode> is 0; the oldest go first when it is full.
  std::vector<std::string> bufferedIndications;
  static constexpr std::size_t kIndicationBuffer = 32;
  // A message shown with +CMT/+CDS under AT+CSMS=1 waits for the terminal's AT+CNMA.
  bool acknowledgementDue = false;
  int nextReference = 0;  // TP-MR of the next send, 0..255
  int nextConcatReference = 1;

  // A message reference for a send; steps through 0..255.
  int TakeReference();
  // <stat> as +CREG shows it now, and as +CGREG does (attached to the packet domain too).
  int RegistrationStatus() const;
  int PacketRegistrationStatus() const;
  MessageStore* Store(const std::string& name);
  std::optional<Memory> MemoryNamed(const std::string& name);
  // Gives each named store its capacity (making the stores it lacks); stored messages stay.
  void UseStorages(const std::map<std::string, int>& capacities);
  PhoneBook* Book(const std::string& name);
};

}  // namespace tavorel::modemsim
