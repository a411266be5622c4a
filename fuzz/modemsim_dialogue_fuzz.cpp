// Whatever a terminal sends, the simulated modem answers or refuses; it never crashes. The
// input's first line is put in storage as a PDU (so reading and listing meet malformed PDUs);
// the rest is what the terminal sends, in PDU mode and again in text mode.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dialogue.h"
#include "model_profile.h"
#include "world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavorel::modemsim;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t newline = input.find('\n');
  std::string_view pdu =
      newline == std::string_view::npos ? std::string_view() : input.substr(0, newline);
  std::string_view terminal = newline == std::string_view::npos ? input : input.substr(newline + 1);
  for (const char* setup : {"AT+CMGF=0\r", "AT+CMGF=1;+CSDH=1\r"}) {
    World world;
    world.messageStores.at("SM").Add({MessageStatus::ReceivedUnread, std::string(pdu)});
    ModelProfile profile = GenericProfile();
    SetQuirk(profile.quirks, "boot-noise", true);
    Dialogue dialogue(world, profile);
    dialogue.Feed(setup);
    dialogue.Feed(terminal);
    dialogue.Feed(
        "\x1b"
        "AT+CMGL=4;+CMGL=\"ALL\";+CMGR=1\r");
  }
  return 0;
}
