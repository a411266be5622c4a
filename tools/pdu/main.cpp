// tavorel-pdu: decode and build SMS PDUs from the command line.

#include <iostream>
#include <string_view>
#include <vector>

#include "pdu_tool.h"

int main(int argc, char** argv) {
  // "decode -" may read millions of lines: no stdio sync, no flush of stdout before each read.
  std::ios::sync_with_stdio(false);
  std::cin.tie(nullptr);
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  return tavorel::sms::RunPduTool(args, std::cin, std::cout, std::cerr);
}
