// +CSCS, +CSCA, +CMGF, +CSDH, +CSMS, +CNMI, +CPMS, +CNMA, +CSMP: message service settings.

#include <algorithm>
#include <array>

#include "charset.h"
#include "session.h"

namespace tavorel::modemsim {

namespace {

// The character sets the model offers (+CSCS=? in its order); a set it lacks is refused.
Outcome Charset(Session& s, const AtCommand& cmd) {
  // `offered` is the model's own list: the Test form prints it in that order, and the Set form
  // matches names against it exactly after upper-casing the request.
  const auto& offered = s.profile.charsets;
  switch (cmd.form) {
    case AtCommand::Form::Test: {
      std::string list;
      // The first name opens with a quote and each later one with comma-quote, so {"GSM","UCS2"}
      // gives "GSM","UCS2" and the reply reads +CSCS: ("GSM","UCS2").
      for (const auto& name : offered) list += (list.empty() ? "\"" : ",\"") + name + "\"";
      s.Info("+CSCS: (" + list + ")");
      return Outcome::Ok();
    }
    case AtCommand::Form::Read:
      s.Info("+CSCS: \"" + s.settings.charset + "\"");
      return Outcome::Ok();
    case AtCommand::Form::Set: {
      // Unquoting and upper-casing first means "ucs2" and "UCS2" both match, and the upper-case
      // form is what gets stored and shown by the Read form.
      std::string wanted = ToUpper(Unquote(cmd.args));
      if (std::find(offered.begin(), offered.end(), wanted) == offered.end()) {
        return Outcome::Cme(cme::kOperationNotSupported);
      }
      s.settings.charset = wanted;
      return Outcome::Ok();
    }
    case AtCommand::Form::Action:
      break;
  }
  // The Action form, and any form not handled above, gets a plain ERROR.
  return Outcome::Error();
}

// The service centre is held in the world as UTF-8 with its type of address; both reading and
// setting go through the current +CSCS character set.
Outcome ServiceCentre(Session& s, const AtCommand& cmd) {
  switch (cmd.form) {
    case AtCommand::Form::Test:
      return Outcome::Ok();
    case AtCommand::Form::Read:
      s.Info("+CSCA: \"" + Utf8ToTerminal(s.world.serviceCentre, s.settings.charset) + "\"," +
             std::to_string(s.world.serviceCentreType));
      return Outcome::Ok();
    case AtCommand::Form::Set: {
      auto args = SplitArgs(cmd.args);
      // The number must be the first argument and quoted; a bare number or an empty argument list
      // is refused with the operation-not-allowed CMS error.
      if (args.empty() || !IsQuoted(args[0])) return Outcome::Cms(cms::kOperationNotAllowed);
      auto typed = Utf8FromTerminal(Unquote(args[0]), s.settings.charset);
      // A number that cannot be read in the current character set is refused in the same way.
      if (!typed) return Outcome::Cms(cms::kOperationNotAllowed);
      std::string number = *typed;
      // The type follows the number unless a second argument gives one: "+447785016005" gets 145
      // and "07785016005" gets 129. An explicit type replaces either and is taken as parsed, with
      // no range check.
      int type = number.starts_with("+") ? 145 : 129;
      if (args.size() > 1) {
        auto t = ParseInt(args[1]);
        if (!t) return Outcome::Cms(cms::kOperationNotAllowed);
        type = *t;
      }
      // Number and type are stored together, and only once every argument has parsed, so a refused
      // set leaves the previous centre in place.
      s.world.serviceCentre = number;
      s.world.serviceCentreType = type;
      return Outcome::Ok();
    }
    case AtCommand::Form::Action:
      break;
  }
  return Outcome::Error();
}

// The flag goes to SwitchSetting as 0 or 1 with a maximum of 1, and is read back from `value`
// after the call, so the shared helper decides both the reply and any change.
Outcome MessageFormat(Session& s, const AtCommand& cmd) {
  int value = s.settings.textMode ? 1 : 0;
  Outcome outcome = SwitchSetting(s, cmd, "+CMGF", value, 1);
  s.settings.textMode = value == 1;
  return outcome;
}

Outcome ShowHeader(Session& s, const AtCommand& cmd) {
  int value = s.settings.showHeader ? 1 : 0;
  Outcome outcome = SwitchSetting(s, cmd, "+CSDH", value, 1);
  s.settings.showHeader = value == 1;
  return outcome;
}

// The Read form reports the chosen service followed by 1,1,1. A Set accepts only 0 or 1, and it
// answers +CSMS: 1,1,1 before the OK.
Outcome MessageService(Session& s, const AtCommand& cmd) {
  switch (cmd.form) {
    case AtCommand::Form::Test:
      s.Info("+CSMS: (0,1)");
      return Outcome::Ok();
    case AtCommand::Form::Read:
      s.Info("+CSMS: " + std::to_string(s.settings.messageService) + ",1,1,1");
      return Outcome::Ok();
    case AtCommand::Form::Set: {
      auto v = ParseInt(cmd.args);
      if (!v || *v < 0 || *v > 1) return Outcome::Cms(cms::kOperationNotSupported);
      s.settings.messageService = *v;
      s.Info("+CSMS: 1,1,1");
      return Outcome::Ok();
    }
    case AtCommand::Form::Action:
      break;
  }
  return Outcome::Error();
}

Outcome NewMessageIndications(Session& s, const AtCommand& cmd) {
  // The highest value allowed at each of the five positions of +CNMI, in argument order.
  constexpr std::array<int, 5> kMax = {2, 3, 3, 2, 1};
  auto& cnmi = s.settings.cnmi;
  switch (cmd.form) {
    case AtCommand::Form::Test:
      s.Info("+CNMI: (0-2),(0-3),(0,2),(0-2),(0,1)");
      return Outcome::Ok();
    case AtCommand::Form::Read:
      s.Info("+CNMI: " + std::to_string(cnmi[0]) + "," + std::to_string(cnmi[1]) + "," +
             std::to_string(cnmi[2]) + "," + std::to_string(cnmi[3]) + "," +
             std::to_string(cnmi[4]));
      return Outcome::Ok();
    case AtCommand::Form::Set: {
      auto args = SplitArgs(cmd.args);
      // More than five arguments are refused. Missing trailing arguments and empty ones keep their
      // current values, so AT+CNMI=2,,,,1 changes only the first and fifth.
      if (args.size() > cnmi.size()) return Outcome::Cms(cms::kOperationNotSupported);
      // The changes go into a copy first, so one bad argument leaves all five settings as they
      // were.
      std::array<int, 5> next = cnmi;
      for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i].empty()) continue;
        auto v = ParseInt(args[i]);
        if (!v || *v < 0 || *v > kMax[i]) return Outcome::Cms(cms::kOperationNotSupported);
        next[i] = *v;
      }
      cnmi = next;
      // Leaving <mode> 0 flushes the indications held meanwhile (<bfr> 0) or drops them (1).
      auto& held = s.world.bufferedIndications;
      if (cnmi[0] != 0 && !held.empty()) {
        // Held indications are queued after any already waiting in `urcAfter`, and they keep the
        // order they were held in.
        if (cnmi[4] == 0) s.urcAfter.insert(s.urcAfter.end(), held.begin(), held.end());
        held.clear();
      }
      return Outcome::Ok();
    }
    case AtCommand::Form::Action:
      break;
  }
  return Outcome::Error();
}

// The name must be one that MemoryNamed finds, because the result is dereferenced without a check.
// The result is "used,capacity", for example "3,30".
std::string Counts(World& world, const std::string& memory) {
  Memory store = *world.MemoryNamed(memory);
  return std::to_string(store.Used()) + "," + std::to_string(store.Capacity());
}

// The model's lists for <mem1>, <mem2> and, if it takes three, <mem3>.
std::vector<const std::vector<std::string>*> StorageLists(const MessageStorages& storages) {
  // Read and write lists are always present; the receive list is added only when the model offers
  // one, so there are two or three lists.
  std::vector<const std::vector<std::string>*> lists = {&storages.read, &storages.write};
  if (!storages.receive.empty()) lists.push_back(&storages.receive);
  return lists;
}

std::string StorageTest(const Session& s) {
  // With this quirk the Test form gives a fixed answer with all three memories as SM, whatever the
  // model lists.
  if (s.quirks.cpmsTestBare) return "+CPMS: \"SM\",\"SM\",\"SM\"";
  std::string lists;
  for (const auto* list : StorageLists(s.profile.storages)) {
    std::string names;
    // With read {"SM","ME"} and write {"SM"} this builds ("SM","ME"),("SM"); the nested quirk
    // wraps all of that in one more pair of parentheses.
    for (const auto& name : *list) names += (names.empty() ? "\"" : ",\"") + name + "\"";
    lists += (lists.empty() ? "(" : ",(") + names + ")";
  }
  return "+CPMS: " + (s.quirks.cpmsTestNested ? "(" + lists + ")" : lists);
}

// Storages are selected from the lists the model offers; "+CPMS: <used>,<total>" per memory.
Outcome SelectStorages(Session& s, const AtCommand& cmd) {
  auto lists = StorageLists(s.profile.storages);
  auto args = SplitArgs(cmd.args);
  // Arguments map by position onto <mem1>..<mem3>, and memories left unnamed keep their current
  // choice. Too many arguments gets a plain ERROR, while none at all gets a CMS error.
  if (args.size() > lists.size()) return Outcome::Error();  // more memories than it takes
  if (args.empty()) return Outcome::Cms(cms::kOperationNotAllowed);
  auto next = s.settings.memories;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = ToUpper(Unquote(args[i]));
    const auto& offered = *lists[i];
    // A name must be both in the model's list for that position and known to the world; otherwise
    // nothing changes.
    if (std::find(offered.begin(), offered.end(), name) == offered.end() ||
        !s.world.MemoryNamed(name)) {
      return Outcome::Cms(cms::kOperationNotAllowed);
    }
    next[i] = name;
  }
  s.settings.memories = next;
  std::string line = "+CPMS: ";
  // The reply counts every memory the model takes, including those not named in the command. With
  // three memories it reads like +CPMS: 3,30,3,30,0,100.
  for (std::size_t i = 0; i < lists.size(); ++i) {
    line += (i ? "," : "") + Counts(s.world, next[i]);
  }
  s.Info(line);
  return Outcome::Ok();
}

Outcome PreferredStorage(Session& s, const AtCommand& cmd) {
  const auto& memories = s.settings.memories;
  switch (cmd.form) {
    case AtCommand::Form::Test:
      s.Info(StorageTest(s));
      return Outcome::Ok();
    case AtCommand::Form::Read: {
      std::string line = "+CPMS: ";
      for (std::size_t i = 0; i < StorageLists(s.profile.storages).size(); ++i) {
        // Each memory appears as its quoted name followed by its counts, for example
        // "SM",3,30,"SM",3,30.
        line += (i ? ",\"" : "\"") + memories[i] + "\"," + Counts(s.world, memories[i]);
      }
      s.Info(line);
      return Outcome::Ok();
    }
    case AtCommand::Form::Set:
      return SelectStorages(s, cmd);
    case AtCommand::Form::Action:
      break;
  }
  return Outcome::Error();
}

// +CNMA acknowledges a +CMT / +CDS shown under AT+CSMS=1; with nothing to acknowledge a real
// modem answers +CMS ERROR: 340.
Outcome Acknowledge(Session& s, const AtCommand& cmd) {
  // Any form other than Test, arguments ignored, consumes the pending acknowledgement, so a second
  // +CNMA in a row is refused.
  if (cmd.form == AtCommand::Form::Test) return Outcome::Ok();
  if (!s.world.acknowledgementDue) return Outcome::Cms(cms::kNoAcknowledgementExpected);
  s.world.acknowledgementDue = false;
  return Outcome::Ok();
}

// <fo>,<vp>,<pid>,<dcs> for messages sent and written in text mode.
Outcome TextModeParameters(Session& s, const AtCommand& cmd) {
  auto& csmp = s.settings.csmp;
  switch (cmd.form) {
    case AtCommand::Form::Test:
      return Outcome::Ok();
    case AtCommand::Form::Read:
      s.Info("+CSMP: " + std::to_string(csmp[0]) + "," + std::to_string(csmp[1]) + "," +
             std::to_string(csmp[2]) + "," + std::to_string(csmp[3]));
      return Outcome::Ok();
    case AtCommand::Form::Set: {
      auto args = SplitArgs(cmd.args);
      // The four values are <fo>,<vp>,<pid>,<dcs>, each from 0 to 255. As with +CNMI, empty or
      // missing arguments keep their values, and one bad argument changes nothing.
      if (args.size() > csmp.size()) return Outcome::Cms(cms::kOperationNotAllowed);
      auto next = csmp;
      for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i].empty()) continue;
        auto v = ParseInt(args[i]);
        if (!v || *v < 0 || *v > 255) return Outcome::Cms(cms::kOperationNotAllowed);
        next[i] = *v;
      }
      csmp = next;
      return Outcome::Ok();
    }
    case AtCommand::Form::Action:
      break;
  }
  return Outcome::Error();
}

}  // namespace

// +CSCA and +CPMS are registered with Access::SmsSimReady; the other commands use the table's
// default access.
void RegisterSmsSettingCommands(CommandTable& table) {
  table.Add("+CSCS", Charset);
  table.Add("+CSCA", ServiceCentre, Access::SmsSimReady);
  table.Add("+CMGF", MessageFormat);
  table.Add("+CSDH", ShowHeader);
  table.Add("+CSMS", MessageService);
  table.Add("+CNMI", NewMessageIndications);
  table.Add("+CPMS", PreferredStorage, Access::SmsSimReady);
  table.Add("+CNMA", Acknowledge);
  table.Add("+CSMP", TextModeParameters);
}

}  // namespace tavorel::modemsim
