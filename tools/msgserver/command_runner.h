#pragma once
// The message server's command language, one command a line (stdin, a script, or a test):
//
//   send C [TEXT]        user message (kind U+0010) with command character C
//   internal C [TEXT]    internal message (kind U+0005), e.g. "internal R busy"
//   kind HHHH C [TEXT]   a message of any kind, given in hex (an unknown kind)
//   raw HEX              bytes as given, e.g. "raw 02 01 00 00 00 10"
//   split N C [TEXT]     a user message written in pieces of N bytes, 50 ms apart
//   merge ... end        the frames of the commands in between written in one piece
//   zero                 a frame whose length field is 0
//   badident C [TEXT]    a user message whose frame starts with 0x03 instead of 0x02
//   cutclose C [TEXT]    the first half of a user message's frame, then the connection closed
//   close                close the connection(s)
//   reset                drop the connection(s) with a TCP reset
//   echo on|off          send every user message a client sends back to it
//   sleep MS             pause the commands that follow
//   quit                 stop the server
//
// TEXT runs to the end of the line; "\n", "\t", "\\" and "\uHHHH" stand for those characters.
// Blank lines and lines starting with "#" are skipped.

#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <string>

namespace tavorel::server_link {

// What the commands act on; target is a client number, or 0 for every connected client.
class CommandSink {
 public:
  virtual ~CommandSink() = default;
  virtual void Write(int target, const std::string& bytes) = 0;
  virtual void Close(int target) = 0;
  virtual void Reset(int target) = 0;
  virtual void SetEcho(bool on) = 0;
  virtual void Quit() = 0;
};

// Runs command lines in order; pauses ("sleep", split frames) do not block the event loop.
class CommandRunner {
 public:
  CommandRunner(CommandSink& sink, int target);
  // Queues the line's work; returns an error text (and queues nothing) for a bad line.
  QString Add(const QString& line);

 private:
  struct Step {
    std::function<void()> action;
    int pauseMs = 0;  // after the action
  };
  QString AddFrameCommand(const QString& verb, const QString& args);
  void QueueBytes(std::string bytes);
  void Queue(Step step);
  void RunSteps();

  CommandSink& sink_;
  int target_;
  std::deque<Step> steps_;
  QTimer pause_;
  bool merging_ = false;
  std::string merged_;
};

}  // namespace tavorel::server_link
