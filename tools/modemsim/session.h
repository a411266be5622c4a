#pragma once
// What a command handler works with: the session settings, the world, the identity worn, and
// where its information text and any follow-up lines go.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "at_command.h"
#include "model_profile.h"
#include "outcome.h"
#include "settings.h"
#include "world.h"

namespace tavorel::modemsim {

struct Session;
// Receives the body typed after the `> ` prompt (without its Ctrl-Z).
using BodyHandler = std::function<Outcome(Session&, std::string_view body)>;
// Keeps the message storages where they outlive the run; returns the +CMS error (322 memory
// full, 320 memory failure) when they could not be kept.
using StorageSaver = std::function<std::optional<int>()>;

struct Session {
  World& world;
  Settings& settings;
  const ModelProfile& profile;
  const Quirks& quirks;
  std::vector<std::string> info;      // information lines of the running command
  std::vector<std::string> urcAfter;  // unsolicited lines due once the final result is out
  BodyHandler pendingBody;            // set by a command that answers with the prompt
  StorageSaver saveStorage;           // unset: the storages live in memory only

  void Info(std::string line) { info.push_back(std::move(line)); }
  // Called after changing the message storages, which were `before`: keeps the change when it
  // could be saved; otherwise puts `before` back and returns the storage error to answer.
  std::optional<Outcome> Commit(MessageStores before);
};

using Handler = Outcome (*)(Session&, const AtCommand&);

// What a command needs before it may run.
enum class Access { Always, SimReady, SmsSimReady };

struct CommandSpec {
  Handler handler = nullptr;
  Access access = Access::Always;
};

class CommandTable {
 public:
  void Add(std::string name, Handler handler, Access access = Access::Always);
  const CommandSpec* Find(const std::string& name) const;

 private:
  std::vector<std::pair<std::string, CommandSpec>> specs_;
};

// One registration per command family.
// A command setting one number 0..max: =? lists the range, ? shows the value (then readSuffix),
// = sets it (empty: 0).
Outcome SwitchSetting(Session& s, const AtCommand& cmd, const char* name, int& value, int max,
                      const std::string& readSuffix = "");

void RegisterBasicCommands(CommandTable& table);
void RegisterIdentityCommands(CommandTable& table);
void RegisterSimCommands(CommandTable& table);
void RegisterNetworkCommands(CommandTable& table);
void RegisterSmsSettingCommands(CommandTable& table);
void RegisterSmsMessageCommands(CommandTable& table);
void RegisterCallCommands(CommandTable& table);
void RegisterUssdCommands(CommandTable& table);
void RegisterPhoneBookCommands(CommandTable& table);

CommandTable BuildCommandTable();
// The settings at power-on and after ATZ / AT&F.
Settings ProfileDefaults(const ModelProfile& profile);

}  // namespace tavorel::modemsim
