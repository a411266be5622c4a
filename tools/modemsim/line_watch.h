#pragma once
// The terminal's end of the virtual port as the modem sees it: the line speed the terminal set
// and the bytes it has not read yet. The line is opened at start (before a terminal may open it
// exclusively) and never read from.

#include <string>

namespace tavorel::modemsim {

class LineWatch {
 public:
  explicit LineWatch(const std::string& device);
  ~LineWatch();
  LineWatch(const LineWatch&) = delete;
  LineWatch& operator=(const LineWatch&) = delete;

  // Bits per second the terminal applied to the line; 0 when unknown.
  unsigned Speed() const;
  // Bytes the modem wrote that the terminal has not read yet.
  int Unread() const;

 private:
  int line_ = -1;
};

}  // namespace tavorel::modemsim
