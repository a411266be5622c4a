#pragma once
// The terminal's end of a virtual port, as a test client of the simulated modem: sends bytes
// and reads exactly what a driver would read.

#include <chrono>
#include <string>
#include <string_view>

namespace tavorel::test {

class Terminal {
 public:
  explicit Terminal(const std::string& device);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void Send(std::string_view bytes);
  // Sets the line speed as a driver does (a termios rate constant such as B9600).
  void SetSpeed(unsigned rate);
  // Exactly `count` bytes (fewer when the safety limit passes first).
  std::string Read(std::size_t count);
  // Everything read until the text ends with `tail`, or until the safety limit of 5 s passes
  // (then the test fails on what it got).
  std::string ReadUntil(std::string_view tail);
  // True once the line has hung up (the modem's side closed); waits at most 5 s.
  bool HungUp();

 private:
  int fd_ = -1;
};

}  // namespace tavorel::test
