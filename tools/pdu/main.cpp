// tavorel-pdu: decode and build SMS PDUs from the command line.

#include <iostream>
#include <string_view>
#include <vector>

#include "pdu_tool.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  return tavorel::sms::RunPduTool(args, std::cout, std::cerr);
}
