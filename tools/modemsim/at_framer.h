#pragma once
// Cuts the bytes a terminal sends into what a modem acts on: command lines ending in CR, and,
// after a `> ` prompt, a message body ending in Ctrl-Z (send) or ESC (cancel).

#include <string>
#include <string_view>
#include <vector>

namespace tavorel::modemsim {

struct FramedInput {
  // BodyLineBreak: a CR inside a body (text mode answers it with a new prompt); the body goes
  // on, and `text` holds it so far, CR included. OverlongLine: a line longer than any command,
  // dropped whole (`text` empty).
  enum class Kind { CommandLine, Body, BodyCancelled, BodyLineBreak, OverlongLine };
  Kind kind;
  std::string text;  // the line without its CR, or the body without Ctrl-Z / ESC
};

class AtFramer {
 public:
  // Bytes in; every complete line or body out, in order.
  std::vector<FramedInput> Feed(std::string_view bytes);
  // After the modem printed `> `: the next bytes are a message body.
  void ExpectBody() { inBody_ = true; }
  bool InBody() const { return inBody_; }
  void Reset();

 private:
  void FeedCommandByte(char c, std::vector<FramedInput>& out);
  void FeedBodyByte(char c, std::vector<FramedInput>& out);

  std::string pending_;
  bool inBody_ = false;
  bool overlong_ = false;  // the line being typed outgrew kMaxLine
};

}  // namespace tavorel::modemsim
