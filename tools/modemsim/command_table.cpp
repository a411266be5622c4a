/*
 * Builds the single command table from every family's registrations and lets handlers save message
 * storage, rolling back when saving fails.
 */
#include "session.h"

namespace tavorel::modemsim {

std::optional<Outcome> Session::Commit(MessageStores before) {
  if (!saveStorage) return std::nullopt;
  auto error = saveStorage();
  if (!error) return std::nullopt;
  // When the save fails, the caller's snapshot replaces the changed stores and the saver's code
  // becomes +CMS ERROR.
  world.messageStores = std::move(before);
  return Outcome::Cms(*error);
}

void CommandTable::Add(std::string name, Handler handler, Access access) {
  specs_.emplace_back(std::move(name), CommandSpec{handler, access});
}

const CommandSpec* CommandTable::Find(const std::string& name) const {
  // The scan is linear in registration order, so with a duplicate name the first Add wins.
  for (const auto& [key, entry] : specs_) {
    if (key == name) return &entry;
  }
  return nullptr;
}

CommandTable BuildCommandTable() {
  CommandTable table;
  RegisterBasicCommands(table);
  RegisterIdentityCommands(table);
  RegisterSimCommands(table);
  RegisterNetworkCommands(table);
  RegisterSmsSettingCommands(table);
  RegisterSmsMessageCommands(table);
  RegisterCallCommands(table);
  RegisterUssdCommands(table);
  RegisterPhoneBookCommands(table);
  return table;
}

}  // namespace tavorel::modemsim
