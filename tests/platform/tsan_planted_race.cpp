// A deliberate data race for the ThreadSanitizer build to find: a std::thread and a QTimer slot
// on the main thread both increment one unguarded int. Nothing orders the two increments, so
// the race is there in every run, whichever comes first. Exits 0 when nothing is reported.

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <thread>

namespace {

int unguarded = 0;

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  std::thread worker([] { ++unguarded; });
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, [] {
    ++unguarded;
    QCoreApplication::quit();
  });
  timer.start(0);
  QCoreApplication::exec();
  worker.join();
  std::printf("%d\n", unguarded);
  return 0;
}
