/*
 * Turns script lines into an ordered queue of steps against one target of a CommandSink. Steps can
 * write bytes, close, reset, switch echo, sleep or quit. Add handles the control verbs and passes
 * the rest to AddFrameCommand, which encodes a payload into a frame. QueueBytes gathers bytes
 * between "merge" and "end" so they go out as one write. Queue runs steps at once until a step
 * starts the single-shot pause, and the pause's timeout resumes them, so a pause delays every
 * later step.
 */
#include "command_runner.h"

#include "server_link/escaped_text.h"
#include "server_link/frame.h"
#include "server_link/payload.h"

namespace tavorel::server_link {

namespace {

constexpr int kSplitPauseMs = 50;

// "C [TEXT]": the command character and the unescaped text after one blank.
bool SplitCommand(const QString& args, QChar& command, QString& text) {
  // "S hi" gives 'S' and "hi", and a lone "S" gives empty text because mid(2) past the end is
  // empty. "Sx" is refused because the second character must be a blank.
  if (args.isEmpty() || (args.size() > 1 && args[1] != u' ')) return false;
  command = args[0];
  text = Unescape(args.mid(2));
  return true;
}

bool ParseHexBytes(QString hex, std::string& bytes) {
  hex.remove(u' ');
  // Blanks are dropped first, so "02 0a" and "020A" give the same two bytes. An odd digit count or
  // a non-hex pair rejects the line.
  if (hex.isEmpty() || hex.size() % 2 != 0) return false;
  for (qsizetype i = 0; i < hex.size(); i += 2) {
    bool ok = false;
    bytes.push_back(static_cast<char>(hex.mid(i, 2).toUShort(&ok, 16)));
    if (!ok) return false;
  }
  return true;
}

}  // namespace

CommandRunner::CommandRunner(CommandSink& sink, int target) : sink_(sink), target_(target) {
  pause_.setSingleShot(true);
  QObject::connect(&pause_, &QTimer::timeout, [this] { RunSteps(); });
}

QString CommandRunner::Add(const QString& rawLine) {
  QString line = rawLine;
  while (line.endsWith(u'\n') || line.endsWith(u'\r')) line.chop(1);
  if (line.trimmed().isEmpty() || line.trimmed().startsWith(u'#')) return {};
  // With no blank, indexOf returns -1 and left(-1) is the whole line, so "quit" becomes the verb
  // with empty arguments.
  const qsizetype blank = line.indexOf(u' ');
  const QString verb = line.left(blank);
  const QString args = blank < 0 ? QString() : line.mid(blank + 1);
  bool ok = true;
  if (verb == u"merge") {
    merging_ = true;
  } else if (verb == u"end" && merging_) {
    merging_ = false;
    // merging_ is cleared first, so QueueBytes queues the gathered bytes as one write instead of
    // appending them to merged_ again.
    QueueBytes(std::exchange(merged_, {}));
  } else if (verb == u"zero") {
    // The explicit length is needed because the literal holds NUL bytes, where a plain char*
    // constructor would stop.
    QueueBytes(std::string("\x02\0\0\0\0", kFrameHeaderSize));
  } else if (verb == u"raw") {
    std::string bytes;
    ok = ParseHexBytes(args, bytes);
    if (ok) QueueBytes(std::move(bytes));
  } else if (verb == u"close") {
    Queue({[this] { sink_.Close(target_); }});
  } else if (verb == u"reset") {
    Queue({[this] { sink_.Reset(target_); }});
  } else if (verb == u"echo" && (args == u"on" || args == u"off")) {
    const bool on = args == u"on";
    Queue({[this, on] { sink_.SetEcho(on); }});
  } else if (verb == u"sleep") {
    const int ms = args.toInt(&ok);
    ok = ok && ms >= 0;
    // A sleep is an empty action that carries the pause, and "sleep 0" does nothing.
    if (ok) Queue({[] {}, ms});
  } else if (verb == u"quit") {
    Queue({[this] { sink_.Quit(); }});
  } else {
    return AddFrameCommand(verb, args);
  }
  return ok ? QString() : QStringLiteral("bad arguments: ") + line;
}

QString CommandRunner::AddFrameCommand(const QString& verb, const QString& args) {
  QString rest = args;
  auto kind = MessageKind::User;
  int pieceSize = 0;
  if (verb == u"internal") {
    kind = MessageKind::Internal;
  } else if (verb == u"kind" || verb == u"split") {
    const qsizetype blank = args.indexOf(u' ');
    bool ok = false;
    // "kind" reads its number as hex and "split" as decimal, so "kind 1F S hi" gives kind 0x1F and
    // the rest "S hi".
    const int number = args.left(blank).toInt(&ok, verb == u"kind" ? 16 : 10);
    if (!ok || blank < 0 || number < (verb == u"kind" ? 0 : 1) || number > 0xFFFF) {
      return QStringLiteral("bad arguments: ") + verb + u' ' + args;
    }
    rest = args.mid(blank + 1);
    if (verb == u"kind")
      kind = MessageKind(number);
    else
      pieceSize = number;
  } else if (verb != u"send" && verb != u"badident" && verb != u"cutclose") {
    return QStringLiteral("unknown command: ") + verb;
  }
  QChar command;
  QString text;
  if (!SplitCommand(rest, command, text)) {
    return QStringLiteral("expected a command character and text: ") + verb + u' ' + args;
  }
  std::string frame = EncodeFrame(EncodePayload(kind, command, text));
  if (verb == u"badident") frame[0] = 0x03;
  if (verb == u"cutclose") {
    // Writes only the first half of the frame, e.g. 5 of 11 bytes, then closes the target.
    frame.resize(frame.size() / 2);
    QueueBytes(std::move(frame));
    Queue({[this] { sink_.Close(target_); }});
  } else if (pieceSize > 0 && !merging_) {
    // A 10-byte frame split by 4 goes out as 4, 4 and 2 bytes, pausing after the first two only.
    // While merging, the frame joins the merged bytes whole.
    for (std::size_t at = 0; at < frame.size(); at += std::size_t(pieceSize)) {
      const bool last = at + std::size_t(pieceSize) >= frame.size();
      Queue({[this, piece = frame.substr(at, std::size_t(pieceSize))] {
               sink_.Write(target_, piece);
             },
             last ? 0 : kSplitPauseMs});
    }
  } else {
    QueueBytes(std::move(frame));
  }
  return {};
}

void CommandRunner::QueueBytes(std::string bytes) {
  if (merging_) {
    merged_ += bytes;
    return;
  }
  Queue({[this, bytes = std::move(bytes)] { sink_.Write(target_, bytes); }});
}

void CommandRunner::Queue(Step step) {
  steps_.push_back(std::move(step));
  RunSteps();
}

void CommandRunner::RunSteps() {
  while (!steps_.empty() && !pause_.isActive()) {
    Step step = std::move(steps_.front());
    steps_.pop_front();
    step.action();
    // The pause starts after the action, so it separates this step from the next.
    if (step.pauseMs > 0) pause_.start(step.pauseMs);
  }
}

}  // namespace tavorel::server_link
