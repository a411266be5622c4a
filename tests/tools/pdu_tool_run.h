#pragma once
// Runs tavorel-pdu in-process and keeps what it wrote.

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "pdu_tool.h"

namespace tavorel::sms {

struct ToolRun {
  int status = 0;
  std::string out;
  std::string err;
};

// `input` is what "decode -" reads as standard input.
inline ToolRun Tool(std::vector<std::string_view> args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  ToolRun run;
  run.status = RunPduTool(args, in, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace tavorel::sms
