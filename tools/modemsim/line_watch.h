#pragma once
// The terminal's end of the virtual port as the modem sees it: whether a terminal has the line
// open (the kernel tells every open and close of the device), the line speed it set, and the
// bytes it has not read yet. The line is opened here at start, before a terminal may open it
// exclusively, and never read from.

#include <string>

namespace tavorel::modemsim {

class LineWatch {
 public:
  explicit LineWatch(const std::string& device);
  ~LineWatch();
  LineWatch(const LineWatch&) = delete;
  LineWatch& operator=(const LineWatch&) = delete;

  // Readable when a terminal opened or closed the line: then call Update.
  int NoticeFd() const { return notices_; }
  // Takes the open and close notices; true when the last terminal closed the line meanwhile
  // (another may have opened it since).
  bool Update();
  // A terminal has the line open.
  bool Open() const { return openers_ > 0; }
  // The terminal sent bytes: it has the line open, even when it opened it before the modem
  // started watching and so was never announced.
  void Heard() {
    if (openers_ == 0) openers_ = 1;
  }
  // What the last terminal left behind: its exclusive claim (TIOCEXCL outlives it because the
  // modem keeps the line open) and the answers it did not read.
  void Release();

  // Bits per second the terminal applied to the line; 0 when unknown.
  unsigned Speed() const;
  // Bytes the modem wrote that the terminal has not read yet.
  int Unread() const;

 private:
  int line_ = -1;
  int notices_ = -1;
  int openers_ = 0;  // opens of the device other than the modem's own
};

}  // namespace tavorel::modemsim
