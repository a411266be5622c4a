// The console's start-up beside a bare Qt Widgets window, and the event list at a million lines.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractListModel>
#include <QApplication>
#include <QListView>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/main_thread.h"
#include "shell/activity_log.h"
#include "shell/event_list.h"

// Declared so that posix_spawn hands the helper this process's environment, which includes the
// QT_QPA_PLATFORM value that main sets before any benchmark runs.
extern char** environ;

namespace {

using tavorel::shell::ActivityLog;
using tavorel::shell::EventListModel;
using tavorel::shell::EventListView;

// --- Start, show, quit ------------------------------------------------------------------------

struct ChildRun {
  // Zero marks failure. RunHelper returns {} on every failed path, and callers test seconds == 0.
  double seconds = 0;
  double peakMb = 0;
};

// Runs the helper with its output on a pipe; its last words give its peak memory.
ChildRun RunHelper(const char* mode, const char* lines = "0") {
  // The helper is given its path, the mode, and the line count, followed by the null terminator
  // that posix_spawn needs.
  const char* argv[] = {TAVOREL_START_HELPER, mode, lines, nullptr};
  int out[2];
  if (::pipe(out) != 0) return {};
  // In the child, stdout goes to the pipe's write end and the read end is closed. The parent
  // closes its own write end after spawning, so the read loop below reaches end of file once the
  // child exits.
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  ::posix_spawn_file_actions_addclose(&actions, out[0]);
  // The clock starts before the spawn and stops after waitpid, so process creation and exit are
  // part of the measured time.
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, TAVOREL_START_HELPER, &actions, nullptr,
                                    const_cast<char**>(argv), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string said;
  char buffer[256];
  // The loop reads until end of file and never runs if the spawn failed. The read end is still
  // closed either way.
  for (ssize_t got; spawned == 0 && (got = ::read(out[0], buffer, sizeof buffer)) > 0;) {
    said.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(out[0]);
  if (spawned != 0) return {};
  int status = 0;
  ::waitpid(pid, &status, 0);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  // rfind takes the last "peak_kB " in the output. For example, output ending "peak_kB 51200"
  // gives stod("51200") / 1024 = 50 MB. The 8 skips the marker itself.
  const std::size_t peak = said.rfind("peak_kB ");
  // A non-zero exit, a death by signal, or a missing peak line all give {}.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || peak == std::string::npos) return {};
  return {took.count(), std::stod(said.substr(peak + 8)) / 1024.0};
}

void BM_StartShowQuit(benchmark::State& state, const char* mode) {
  double peak = 0;
  for (auto _ : state) {
    const ChildRun run = RunHelper(mode);
    // The first failed run stops the benchmark, because it has no time to report.
    if (run.seconds == 0) {
      state.SkipWithError("the helper failed");
      return;
    }
    state.SetIterationTime(run.seconds);
    peak += run.peakMb;
  }
  // This reports the mean peak over the 15 runs. BM_ConsoleWithLines reports the largest instead.
  state.counters["peak_MB"] = peak / static_cast<double>(state.iterations());
}
BENCHMARK_CAPTURE(BM_StartShowQuit, bare_qt_window, "bare")
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StartShowQuit, tavorel_console, "console")
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);

// --- The event list ---------------------------------------------------------------------------

QString Line(int i) {
  return QStringLiteral("Sender: +5511987654321 Msg.:Quick test message number %1").arg(i);
}

// The window's list: model, view on screen, and the log that stamps and appends.
struct EventList {
  // The model is attached and the view shown before any line is logged, so every append passes
  // through a visible view.
  EventList() {
    view.setModel(&model);
    view.resize(555, 150);
    view.show();
  }
  void Fill(int lines) {
    // Events are processed once after all lines, not after each one, so filling stays outside the
    // per-line cost.
    for (int i = 0; i < lines; ++i) log.LogEvent(Line(i));
    QCoreApplication::processEvents();
  }
  EventListModel model;
  EventListView view;
  tavorel::platform::QueuedMainThread mainThread;
  // The log is declared last, so model and mainThread already exist when it binds to them, and it
  // is destroyed before them.
  ActivityLog log{model, mainThread, tavorel::platform::SystemClock()};
};

// Appending one line, and letting the window handle what follows, with the list already
// holding range(0) lines.
void BM_EventListAppend(benchmark::State& state) {
  // Each iteration times 20000 appends. With 2 iterations, 40000 items are reported.
  constexpr int kTimed = 20000;
  for (auto _ : state) {
    state.PauseTiming();
    // A new list each iteration means each timed run starts from exactly range(0) lines. Filling
    // and teardown are excluded by the pauses.
    auto list = std::make_unique<EventList>();
    list->Fill(static_cast<int>(state.range(0)));
    state.ResumeTiming();
    for (int i = 0; i < kTimed; ++i) {
      list->log.LogEvent(Line(i));
      // Processing events after each append puts the window's handling of every line into the
      // timed cost.
      QCoreApplication::processEvents();
    }
    state.PauseTiming();
    list.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kTimed);
}
BENCHMARK(BM_EventListAppend)
    ->Arg(0)
    ->Arg(250000)
    ->Arg(500000)
    ->Arg(1000000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// A million lines in the console's event list, in a process of their own: the time to log them
// and the process's peak memory, beside the console with an empty list.
void BM_ConsoleWithLines(benchmark::State& state, const char* lines) {
  double peak = 0;
  for (auto _ : state) {
    const ChildRun run = RunHelper("console", lines);
    if (run.seconds == 0) {
      state.SkipWithError("the helper failed");
      return;
    }
    state.SetIterationTime(run.seconds);
    // The larger peak of the two runs is kept.
    peak = std::max(peak, run.peakMb);
  }
  state.counters["peak_MB"] = peak;
}
BENCHMARK_CAPTURE(BM_ConsoleWithLines, empty_list, "0")
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConsoleWithLines, million_lines, "1000000")
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// For comparison: QListView over a plain model lays out every row again after each insertion.
class PlainModel final : public QAbstractListModel {
 public:
  int rowCount(const QModelIndex& parent = {}) const override {
    // A valid parent has no rows, which keeps the model a flat list.
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    return role == Qt::DisplayRole ? QVariant(lines_[static_cast<std::size_t>(index.row())])
                                   : QVariant();
  }
  void Append(QString line) {
    // Appending at row == rowCount() inside begin/endInsertRows tells the view about exactly the
    // one new last row.
    const int row = rowCount();
    beginInsertRows({}, row, row);
    lines_.push_back(std::move(line));
    endInsertRows();
  }

 private:
  std::vector<QString> lines_;
};

void BM_QListViewAppend(benchmark::State& state) {
  constexpr int kTimed = 200;
  for (auto _ : state) {
    state.PauseTiming();
    PlainModel model;
    QListView view;
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(555, 150);
    view.show();
    // The pre-fill happens while timing is paused, and one processEvents lets the view settle
    // before the timed appends.
    for (int i = 0; i < state.range(0); ++i) model.Append(Line(i));
    QCoreApplication::processEvents();
    state.ResumeTiming();
    for (int i = 0; i < kTimed; ++i) {
      model.Append(Line(i));
      QCoreApplication::processEvents();
    }
  }
  state.SetItemsProcessed(state.iterations() * kTimed);
}
BENCHMARK(BM_QListViewAppend)->Arg(0)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform must be set before QApplication is constructed. The spawned helpers
  // inherit it too.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Any argument the benchmark library does not recognise ends the run with status 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
