// Server link throughput: the frame cutter in-process, and whole frames through the link over
// loopback against raw TCP on the same machine in the same run.

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <thread>

#include "server_link/client_link.h"
#include "server_link/frame.h"
#include "server_link/payload.h"

namespace {

using namespace tavorel::server_link;

std::string UserFrame(std::size_t payloadSize) {
  return EncodeFrame(
      EncodePayload(MessageKind::User, u'X', QString(qsizetype(payloadSize - 2), u'a')));
}

std::string Frames(std::size_t payloadSize, std::size_t count) {
  const std::string frame = UserFrame(payloadSize);
  std::string stream;
  stream.reserve(frame.size() * count);
  for (std::size_t i = 0; i < count; ++i) stream += frame;
  return stream;
}

// Args: payload bytes, frames arriving in one read.
void BM_CutFramesPerRead(benchmark::State& state) {
  const std::string read = Frames(std::size_t(state.range(0)), std::size_t(state.range(1)));
  FrameCutter cutter;
  std::vector<std::string> payloads;
  for (auto _ : state) {
    cutter.Append(read);
    cutter.Cut(payloads);
    benchmark::DoNotOptimize(payloads.data());
    payloads.clear();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(read.size()));
  state.SetItemsProcessed(std::int64_t(state.iterations()) * state.range(1));
}
BENCHMARK(BM_CutFramesPerRead)
    ->Args({65536, 1})
    ->Args({65536, 16})
    ->Args({16, 1})
    ->Args({16, 64})
    ->Args({16, 1024})
    ->Args({16, 16384});

// For contrast: cutting each frame by copying the rest of the buffer, as a naive receive loop
// does; its cost per frame grows with the frames per read.
void BM_CopyTheRestBaseline(benchmark::State& state) {
  const std::string read = Frames(std::size_t(state.range(0)), std::size_t(state.range(1)));
  std::vector<std::string> payloads;
  for (auto _ : state) {
    std::string buffer = read;
    while (buffer.size() >= kFrameHeaderSize) {
      std::uint32_t length = 0;
      std::memcpy(&length, buffer.data() + 1, 4);  // little-endian host
      payloads.emplace_back(buffer.substr(kFrameHeaderSize, length));
      buffer = buffer.substr(kFrameHeaderSize + length);
    }
    payloads.clear();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(read.size()));
  state.SetItemsProcessed(std::int64_t(state.iterations()) * state.range(1));
}
BENCHMARK(BM_CopyTheRestBaseline)->Args({16, 64})->Args({16, 1024})->Args({16, 16384});

// 64 KiB frames arriving in 64 KiB reads, so nearly every frame is split over two reads.
void BM_CutUnalignedReads(benchmark::State& state) {
  const std::string stream = Frames(65536, 64);
  constexpr std::size_t kRead = 65536;
  FrameCutter cutter;
  std::vector<std::string> payloads;
  for (auto _ : state) {
    for (std::size_t at = 0; at < stream.size(); at += kRead) {
      cutter.Append(std::string_view(stream).substr(at, kRead));
      cutter.Cut(payloads);
      payloads.clear();
    }
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(stream.size()));
  state.SetItemsProcessed(std::int64_t(state.iterations()) * 64);
}
BENCHMARK(BM_CutUnalignedReads);

// Loopback pair of blocking sockets on 127.0.0.1.
struct LoopbackPair {
  int listener = -1;
  quint16 port = 0;

  LoopbackPair() {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      throw std::runtime_error("no loopback listener");
    }
    port = ntohs(address.sin_port);
  }
  ~LoopbackPair() { ::close(listener); }

  int ConnectBlocking() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("no loopback connection");
    }
    return fd;
  }
};

void WriteAll(int fd, const std::string& bytes, int times) {
  for (int i = 0; i < times; ++i) {
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t sent = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (sent <= 0) return;
      at += std::size_t(sent);
    }
  }
}

// Batches of 16 frames adding up to about 64 MiB per iteration.
int Batches(const std::string& batch) {
  return int((64u << 20) / batch.size()) + 1;
}

// Raw TCP: the bytes read and dropped by a plain blocking loop.
void RawTransfer(int receiver, int sender, const std::string& batch, int batches) {
  static std::vector<char> buffer(1 << 18);
  std::thread writer(WriteAll, sender, std::cref(batch), batches);
  for (std::size_t total = 0; total < batch.size() * std::size_t(batches);) {
    const ssize_t got = ::recv(receiver, buffer.data(), buffer.size(), 0);
    if (got <= 0) break;
    total += std::size_t(got);
  }
  writer.join();
}

// The link: event loop, frame cutting, UTF-8 decoding and OnRead for every frame.
void LinkTransfer(const std::int64_t& frames, int sender, const std::string& batch, int batches) {
  const std::int64_t expected = frames + 16 * std::int64_t(batches);
  std::thread writer(WriteAll, sender, std::cref(batch), batches);
  while (frames < expected) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  writer.join();
}

double SecondsOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration moves about 64 MiB of frames of the given payload size once over raw TCP and
// once through the link, one right after the other, so both see the same machine load.
void BM_LoopbackLinkAgainstRawTcp(benchmark::State& state) {
  const std::string batch = Frames(std::size_t(state.range(0)), 16);
  const int batches = Batches(batch);
  LoopbackPair pair;
  const int rawReceiver = pair.ConnectBlocking();
  const int rawSender = ::accept(pair.listener, nullptr, nullptr);

  ClientLink link;
  link.SetHost(QStringLiteral("127.0.0.1"));
  link.SetPort(pair.port);
  std::int64_t frames = 0;
  link.OnRead = [&](ClientLink&, QTcpSocket*, QChar, const QString& data) {
    frames += 1;
    benchmark::DoNotOptimize(data.size());
  };
  link.Connect();
  const int linkSender = ::accept(pair.listener, nullptr, nullptr);
  while (!link.Connected()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

  double rawSeconds = 0;
  double linkSeconds = 0;
  for (auto _ : state) {
    rawSeconds += SecondsOf([&] { RawTransfer(rawReceiver, rawSender, batch, batches); });
    linkSeconds += SecondsOf([&] { LinkTransfer(frames, linkSender, batch, batches); });
  }
  ::close(rawSender);
  ::close(rawReceiver);
  ::close(linkSender);
  const double bytes = double(state.iterations()) * double(batch.size()) * batches;
  state.counters["raw_MBps"] = bytes / rawSeconds / 1e6;
  state.counters["link_MBps"] = bytes / linkSeconds / 1e6;
  state.counters["link_frames_per_s"] = double(frames) / linkSeconds;
  state.counters["link_share"] = rawSeconds / linkSeconds;
}
BENCHMARK(BM_LoopbackLinkAgainstRawTcp)
    ->Arg(65536)
    ->Arg(1024)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
