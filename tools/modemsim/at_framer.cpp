/*
 * Turns terminal bytes into framed inputs with a two-state machine. Feed sends each byte to the
 * command or body handler according to inBody_. In command mode, pending_ collects a line until
 * CR. ExpectBody switches to body mode, where bytes collect until Ctrl-Z or ESC and the framer
 * then returns to command mode. Reset clears pending_ and both flags.
 */
#include "at_framer.h"

namespace tavorel::modemsim {

namespace {
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kBackspace = '\b';
constexpr char kCtrlZ = 0x1A;
constexpr char kEsc = 0x1B;
// A line longer than any command a modem takes is dropped whole rather than grown without end.
constexpr std::size_t kMaxLine = 4096;
// A longer body is cut off at this size, but it still ends only on Ctrl-Z or ESC.
constexpr std::size_t kMaxBody = 16384;
}  // namespace

std::vector<FramedInput> AtFramer::Feed(std::string_view bytes) {
  std::vector<FramedInput> out;
  for (char c : bytes) {
    if (inBody_) {
      FeedBodyByte(c, out);
    } else {
      FeedCommandByte(c, out);
    }
  }
  return out;
}

void AtFramer::Reset() {
  pending_.clear();
  inBody_ = false;
  overlong_ = false;
}

void AtFramer::FeedCommandByte(char c, std::vector<FramedInput>& out) {
  // Every CR emits a line, including an empty one. After an overflow the line is emitted as
  // OverlongLine with empty text.
  if (c == kCr) {
    std::string line;
    line.swap(pending_);
    auto kind = overlong_ ? FramedInput::Kind::OverlongLine : FramedInput::Kind::CommandLine;
    overlong_ = false;
    out.push_back({kind, std::move(line)});
    return;
  }
  // Ignoring LF lets terminals that send CRLF work. Ctrl-Z, ESC and NUL do nothing outside a body.
  if (c == kLf || c == kCtrlZ || c == kEsc || c == '\0') return;
  if (c == kBackspace) {
    if (!pending_.empty()) pending_.pop_back();
    return;
  }
  if (overlong_) return;
  // The 4097th character sets overlong_ and clears the buffer, and every byte until the next CR is
  // then dropped. A backspace in that state finds the buffer empty and does nothing.
  if (pending_.size() == kMaxLine) {
    overlong_ = true;
    pending_.clear();
    return;
  }
  pending_.push_back(c);
}

void AtFramer::FeedBodyByte(char c, std::vector<FramedInput>& out) {
  if (c == kCtrlZ || c == kEsc) {
    std::string body;
    body.swap(pending_);
    inBody_ = false;
    auto kind = c == kCtrlZ ? FramedInput::Kind::Body : FramedInput::Kind::BodyCancelled;
    out.push_back({kind, std::move(body)});
    return;
  }
  if (c == kBackspace) {
    if (!pending_.empty()) pending_.pop_back();
    return;
  }
  if (pending_.size() < kMaxBody) pending_.push_back(c);
  // A CR is kept in the body and reported along with the body so far. Past kMaxBody the CR is not
  // stored, but it is still reported.
  if (c == kCr) out.push_back({FramedInput::Kind::BodyLineBreak, pending_});
}

}  // namespace tavorel::modemsim
