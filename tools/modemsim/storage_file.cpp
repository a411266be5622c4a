#include "storage_file.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "at_command.h"
#include "sms_pdu.h"

namespace tavorel::modemsim {

std::vector<std::string> LoadStorageFile(const std::filesystem::path& file, World& world) {
  std::vector<std::string> problems;
  std::ifstream in(file);
  if (!in) return problems;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line.front() == '#') continue;
    std::istringstream fields(line);
    std::string name, pdu;
    int index = 0, status = -1;
    auto where = file.string() + ":" + std::to_string(number) + ": ";
    if (!(fields >> name >> index >> status >> pdu) || status < 0 || status > 3) {
      problems.push_back(where + "expected <storage> <index> <stat 0-3> <pdu>");
      continue;
    }
    MessageStore* store = world.Store(name);
    if (store == nullptr) {
      problems.push_back(where + "unknown storage \"" + name + "\"");
      continue;
    }
    try {
      ReadMessage(pdu);
    } catch (const sms::PduError& error) {
      problems.push_back(where + error.what());
      continue;
    }
    if (!store->Put(index, {static_cast<MessageStatus>(status), ToUpper(pdu)})) {
      problems.push_back(where + "index " + std::to_string(index) + " outside 1.." +
                         std::to_string(store->Capacity()));
    }
  }
  return problems;
}

void SaveStorageFile(const std::filesystem::path& file, const World& world) {
  std::filesystem::path temporary = file;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << "# tavorel-modemsim message storage: <storage> <index> <stat> <pdu>\n";
    for (const auto& [name, store] : world.messageStores) {
      for (const auto& [index, message] : store.Slots()) {
        out << name << ' ' << index << ' ' << static_cast<int>(message.status) << ' ' << message.pdu
            << '\n';
      }
    }
    out.flush();
    if (!out) throw std::runtime_error("cannot write " + temporary.string());
  }
  std::error_code error;
  std::filesystem::rename(temporary, file, error);
  if (error) throw std::runtime_error("cannot replace " + file.string() + ": " + error.message());
}

}  // namespace tavorel::modemsim
