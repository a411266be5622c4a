// +CMGS, +CMGW, +CMSS, +CMGR, +CMGL, +CMGD: sending, writing, sending from storage, reading,
// listing and deleting messages.

#include <cctype>

#include "charset.h"
#include "message_format.h"
#include "session.h"
#include "sms_pdu.h"

namespace tavorel::modemsim {

namespace {

// <mem1> and <mem2> of AT+CPMS; only storages the world has can be selected.
Memory ReadStore(Session& s) {
  // Dereferences the lookup without a check; ReadStore uses <mem1> (memories[0]) and WriteStore
  // uses <mem2> (memories[1]).
  return *s.world.MemoryNamed(s.settings.memories[0]);
}
Memory WriteStore(Session& s) {
  return *s.world.MemoryNamed(s.settings.memories[1]);
}

// A PDU-mode body: hex whose TPDU has `length` octets; nullopt otherwise.
std::optional<std::string> CheckedPdu(std::string_view body, int length) {
  // Drops CR, LF and spaces and upper-cases the rest, so a body typed over several lines or in
  // lower case still matches.
  std::string pdu;
  for (char c : body) {
    if (c == '\r' || c == '\n' || c == ' ') continue;
    pdu.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  try {
    // Any parse failure, like a length mismatch, gives nullopt; the caller turns it into the
    // invalid-PDU error.
    if (static_cast<int>(sms::AtCmgsLength(pdu)) != length) return std::nullopt;
  } catch (const sms::PduError&) {
    return std::nullopt;
  }
  return pdu;
}

// The PDU a text-mode body makes for `destination`, both in the terminal's character set.
std::optional<std::string> TextModePdu(Session& s, const std::string& destination,
                                       std::string_view body, int reference) {
  const std::string& charset = s.settings.charset;
  // The destination becomes UTF-8 and the body UTF-16; if either conversion fails, the result is
  // nullopt.
  auto number = Utf8FromTerminal(destination, charset);
  auto text = FromTerminal(body, charset);
  if (!number || !text) return std::nullopt;
  const auto& csmp = s.settings.csmp;
  try {
    // Passes the +CSMP <fo>, <vp> and <pid>; <dcs> (csmp[3]) is not used, because BuildSubmitPdu
    // picks the coding itself.
    return BuildSubmitPdu(*number, *text, reference, s.world.serviceCentre,
                          {csmp[0], csmp[1], csmp[2]});
  } catch (const sms::PduError&) {
    return std::nullopt;
  }
}

// A send the network takes gets the next message reference; a refused one takes none.
Outcome Record(Session& s, SentSms sent, const char* answer) {
  // A PDU that DescribeSent could not read answers the invalid-PDU error and takes no reference;
  // otherwise the send is stamped and logged, and the answer is e.g. "+CMGS: 5".
  if (!sent.error.empty()) return Outcome::Cms(cms::kInvalidPduParameter);
  int reference = s.world.TakeReference();
  sent.when = s.world.Now();
  s.world.sent.push_back(std::move(sent));
  s.Info(std::string(answer) + ": " + std::to_string(reference));
  return Outcome::Ok();
}

Outcome Record(Session& s, std::string pdu, bool textMode) {
  // Describes the PDU with world.nextReference as it stands at the moment the body arrives.
  return Record(s, DescribeSent(std::move(pdu), s.world.nextReference, textMode), "+CMGS");
}

Outcome Send(Session& s, const AtCommand& cmd) {
  if (cmd.form == AtCommand::Form::Test) return Outcome::Ok();
  if (cmd.form != AtCommand::Form::Set) return Outcome::Error();
  auto args = SplitArgs(cmd.args);
  if (args.empty()) return Outcome::Cms(cms::kOperationNotAllowed);
  if (!s.settings.textMode) {
    auto length = ParseInt(args[0]);
    // PDU mode: accepts lengths 7..164 only. The handler stored in pendingBody checks the typed
    // body against this length, and Prompt makes the caller show "> ".
    if (!length || *length < 7 || *length > 164) return Outcome::Cms(cms::kInvalidPduParameter);
    s.pendingBody = [length = *length](Session& session, std::string_view body) {
      auto pdu = CheckedPdu(body, length);
      if (!pdu) return Outcome::Cms(cms::kInvalidPduParameter);
      return Record(session, *pdu, false);
    };
    return Outcome::Prompt();
  }
  // Text mode: the destination must be quoted; it is kept unquoted in the capture and converted
  // only when the body arrives.
  if (!IsQuoted(args[0])) return Outcome::Cms(cms::kInvalidTextParameter);
  s.pendingBody = [destination = Unquote(args[0])](Session& session, std::string_view body) {
    auto pdu = TextModePdu(session, destination, body, session.world.nextReference);
    if (!pdu) return Outcome::Cms(cms::kInvalidTextParameter);
    return Record(session, *pdu, true);
  };
  return Outcome::Prompt();
}

// Snapshots the storages before Add so that Commit can roll back. Add gives nullopt when the store
// is full, and the index is announced only after the change is kept.
Outcome Store(Session& s, std::string pdu, MessageStatus status) {
  MessageStores before = s.world.messageStores;
  auto index = WriteStore(s).Add({status, std::move(pdu)});
  if (!index) return Outcome::Cms(cms::kMemoryFull);
  if (auto failed = s.Commit(std::move(before))) return *failed;
  s.Info("+CMGW: " + std::to_string(*index));
  return Outcome::Ok();
}

// +CMSS=<index>[,<da>[,<toda>]]: sends a stored SMS-SUBMIT from <mem2>, to <da> when given; an
// unsent one is marked sent first.
Outcome SendFromStorage(Session& s, const AtCommand& cmd) {
  if (cmd.form == AtCommand::Form::Test) return Outcome::Ok();
  if (cmd.form != AtCommand::Form::Set) return Outcome::Error();
  auto args = SplitArgs(cmd.args);
  auto index = args.empty() ? std::nullopt : ParseInt(args[0]);
  if (!index) return Outcome::Cms(cms::kOperationNotAllowed);
  StoredMessage* message = WriteStore(s).Find(*index);
  if (message == nullptr) return Outcome::Cms(cms::kInvalidMemoryIndex);
  std::string pdu = message->pdu;
  if (args.size() > 1 && !args[1].empty()) {
    std::string destination = Unquote(args[1]);
    if (s.settings.textMode) {
      auto number = Utf8FromTerminal(destination, s.settings.charset);
      if (!number) return Outcome::Cms(cms::kInvalidTextParameter);
      destination = *number;
    }
    auto type = args.size() > 2 ? ParseInt(args[2]) : std::nullopt;
    // Type 145 adds a missing '+' ("4917" becomes "+4917"); other types leave the destination
    // unchanged.
    if (type == 145 && !destination.starts_with("+")) destination.insert(0, "+");
    try {
      // Replaces only the destination address inside the stored PDU; the stored message itself
      // keeps its old address.
      pdu = WithDestination(pdu, destination);
    } catch (const sms::PduError&) {
      return Outcome::Cms(s.settings.textMode ? cms::kInvalidTextParameter
                                              : cms::kInvalidPduParameter);
    }
  }
  SentSms sent = DescribeSent(pdu, s.world.nextReference, s.settings.textMode);
  // A stored message that is not a readable SMS-SUBMIT answers operation not allowed, not a PDU
  // error.
  if (!sent.error.empty()) return Outcome::Cms(cms::kOperationNotAllowed);  // no SMS-SUBMIT
  // An unsent message is marked sent and committed before Record runs, so a failed save answers
  // the storage error and no send is logged.
  if (message->status == MessageStatus::StoredUnsent) {
    MessageStores before = s.world.messageStores;
    message->status = MessageStatus::StoredSent;
    if (auto failed = s.Commit(std::move(before))) return *failed;
  }
  return Record(s, std::move(sent), "+CMSS");
}

// Text mode takes status names through StatusFromText. PDU mode takes 0..3 and casts them straight
// to MessageStatus, so the numeric codes rely on the enum's order.
std::optional<MessageStatus> StatusArg(Session& s, const std::string& field) {
  if (s.settings.textMode) return StatusFromText(Unquote(field));
  auto n = ParseInt(field);
  if (!n || *n < 0 || *n > 3) return std::nullopt;
  return static_cast<MessageStatus>(*n);
}

Outcome Write(Session& s, const AtCommand& cmd) {
  if (cmd.form == AtCommand::Form::Test) return Outcome::Ok();
  if (cmd.form != AtCommand::Form::Set) return Outcome::Error();
  auto args = SplitArgs(cmd.args);
  if (args.empty()) return Outcome::Cms(cms::kOperationNotAllowed);
  // The status is the third field in text mode (after <da>,<toda>) and the second in PDU mode
  // (after <length>): "=23,2" stores status 2.
  std::size_t statusField = s.settings.textMode ? 2 : 1;
  MessageStatus status = MessageStatus::StoredUnsent;
  if (args.size() > statusField) {
    auto parsed = StatusArg(s, args[statusField]);
    if (!parsed) return Outcome::Cms(cms::kOperationNotAllowed);
    status = *parsed;
  }
  if (!s.settings.textMode) {
    auto length = ParseInt(args[0]);
    // PDU mode for +CMGW accepts lengths 7..176, a wider range than +CMGS allows.
    if (!length || *length < 7 || *length > 176) return Outcome::Cms(cms::kInvalidPduParameter);
    s.pendingBody = [length = *length, status](Session& session, std::string_view body) {
      auto pdu = CheckedPdu(body, length);
      if (!pdu) return Outcome::Cms(cms::kInvalidPduParameter);
      try {
        // Parses the PDU only to reject one that ReadMessage cannot read; the result is discarded.
        ReadMessage(*pdu);
      } catch (const sms::PduError&) {
        return Outcome::Cms(cms::kInvalidPduParameter);
      }
      return Store(session, *pdu, status);
    };
    return Outcome::Prompt();
  }
  s.pendingBody = [destination = Unquote(args[0]), status](Session& session,
                                                           std::string_view body) {
    // Stored text-mode messages are built with reference 0, and no reference is taken from the
    // world.
    auto pdu = TextModePdu(session, destination, body, 0);
    if (!pdu) return Outcome::Cms(cms::kInvalidTextParameter);
    return Store(session, *pdu, status);
  };
  return Outcome::Prompt();
}

Outcome Read(Session& s, const AtCommand& cmd) {
  if (cmd.form == AtCommand::Form::Test) return Outcome::Ok();
  if (cmd.form != AtCommand::Form::Set) return Outcome::Error();
  auto index = ParseInt(cmd.args);
  if (!index) return Outcome::Cms(cms::kOperationNotAllowed);
  StoredMessage* message = ReadStore(s).Find(*index);
  if (message == nullptr) return Outcome::Cms(cms::kInvalidMemoryIndex);
  std::vector<std::string> answer;
  try {
    // The answer is rendered before the status changes, so a message that cannot be shown stays
    // unread.
    answer = ReadAnswer(*message, s.settings);
  } catch (const sms::PduError&) {
    return Outcome::Cms(cms::kUnknownError);
  }
  if (message->status == MessageStatus::ReceivedUnread) {
    MessageStores before = s.world.messageStores;
    message->status = MessageStatus::ReceivedRead;
    if (auto failed = s.Commit(std::move(before))) return *failed;
  }
  // The lines are emitted only after the status change has been committed, so a failed save shows
  // no message.
  for (auto& line : answer) s.Info(std::move(line));
  return Outcome::Ok();
}

// The PDU-mode code for ALL, one past the four status codes 0..3.
constexpr int kListAll = 4;

Outcome List(Session& s, const AtCommand& cmd) {
  if (cmd.form == AtCommand::Form::Test) {
    s.Info(s.settings.textMode
               ? "+CMGL: (\"REC UNREAD\",\"REC READ\",\"STO UNSENT\",\"STO SENT\",\"ALL\")"
               : "+CMGL: (0-4)");
    return Outcome::Ok();
  }
  if (cmd.form == AtCommand::Form::Read) return Outcome::Error();
  int wanted = 0;  // no argument lists the unread ones
  if (cmd.form == AtCommand::Form::Set) {
    // "ALL" is tried first because StatusArg only knows the four statuses; PDU mode accepts 4
    // after StatusArg has refused it.
    if (s.settings.textMode && ToUpper(Unquote(cmd.args)) == "ALL") {
      wanted = kListAll;
    } else if (auto status = StatusArg(s, cmd.args)) {
      wanted = static_cast<int>(*status);
    } else if (!s.settings.textMode && ParseInt(cmd.args) == kListAll) {
      wanted = kListAll;
    } else {
      return Outcome::Cms(cms::kOperationNotAllowed);
    }
  }
  MessageStores before = s.world.messageStores;
  bool changed = false;
  std::vector<std::string> answer;
  for (auto& [index, message] : ReadStore(s).Messages()) {
    // Filters by comparing the status's numeric value with wanted, using the same enum order that
    // StatusArg relies on.
    if (wanted != kListAll && static_cast<int>(message->status) != wanted) continue;
    try {
      for (auto& line : ListEntry(index, *message, s.settings)) answer.push_back(std::move(line));
    } catch (const sms::PduError&) {
      // Because of this continue, a message that cannot be shown is also not marked read.
      continue;  // a stored PDU text mode cannot show is left out of the list
    }
    // Listing marks unread messages as read, as reading them does. All such changes are committed
    // once, after the loop.
    if (message->status == MessageStatus::ReceivedUnread) {
      message->status = MessageStatus::ReceivedRead;
      changed = true;
    }
  }
  // Commits only when a status changed, so a plain listing never triggers a save.
  if (changed) {
    if (auto failed = s.Commit(std::move(before))) return *failed;
  }
  for (auto& line : answer) s.Info(std::move(line));
  return Outcome::Ok();
}

// <delflag> 1..4: which statuses go.
bool DeletedByFlag(MessageStatus status, int flag) {
  switch (flag) {
    case 1:
      return status == MessageStatus::ReceivedRead;
    case 2:
      return status == MessageStatus::ReceivedRead || status == MessageStatus::StoredSent;
    case 3:
      return status != MessageStatus::ReceivedUnread;
    case 4:
      return true;
  }
  return false;
}

Outcome Delete(Session& s, const AtCommand& cmd) {
  Memory store = ReadStore(s);
  if (cmd.form == AtCommand::Form::Test) {
    std::string list;
    for (const auto& [index, message] : store.Messages()) {
      // Lists the occupied indexes, e.g. "+CMGD: (1,3),(0-4)".
      list += (list.empty() ? "" : ",") + std::to_string(index);
    }
    s.Info("+CMGD: (" + list + "),(0-4)");
    return Outcome::Ok();
  }
  if (cmd.form != AtCommand::Form::Set) return Outcome::Error();
  auto args = SplitArgs(cmd.args);
  auto index = args.empty() ? std::nullopt : ParseInt(args[0]);
  int flag = 0;
  if (args.size() > 1) {
    auto parsed = ParseInt(args[1]);
    if (!parsed || *parsed < 0 || *parsed > 4) return Outcome::Cms(cms::kOperationNotAllowed);
    flag = *parsed;
  }
  MessageStores before = s.world.messageStores;
  // Flag 0 deletes one index and needs it to be occupied; flags 1..4 ignore the index and sweep
  // the whole store.
  if (flag == 0) {
    if (!index) return Outcome::Cms(cms::kOperationNotAllowed);
    if (!store.Erase(*index)) return Outcome::Cms(cms::kInvalidMemoryIndex);
  } else {
    for (const auto& [stored, message] : store.Messages()) {
      if (DeletedByFlag(message->status, flag)) store.Erase(stored);
    }
  }
  // Commits even when the sweep removed nothing.
  if (auto failed = s.Commit(std::move(before))) return *failed;
  return Outcome::Ok();
}

}  // namespace

void RegisterSmsMessageCommands(CommandTable& table) {
  table.Add("+CMGS", Send, Access::SmsSimReady);
  table.Add("+CMGW", Write, Access::SmsSimReady);
  table.Add("+CMSS", SendFromStorage, Access::SmsSimReady);
  table.Add("+CMGR", Read, Access::SmsSimReady);
  table.Add("+CMGL", List, Access::SmsSimReady);
  table.Add("+CMGD", Delete, Access::SmsSimReady);
}

}  // namespace tavorel::modemsim
