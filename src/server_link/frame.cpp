/*
 * Builds outgoing frames and cuts incoming bytes back into payloads. FrameCutter keeps one buffer
 * with a read offset begin_ and a write offset end_: bytes come in through PrepareAppend and
 * CommitAppend or Append, Cut moves begin_ past each whole frame, and ReleaseSpareCapacity shrinks
 * the buffer after a large frame.
 */
#include "server_link/frame.h"

#include <algorithm>
#include <cstring>

#include "server_link/link_error.h"

namespace tavorel::server_link {

namespace {

// The buffer keeps up to this much memory for the next frames.
constexpr std::size_t kRetainedCapacity = 1 << 20;

// Assembled byte by byte, so the result does not depend on the host's byte order; a length with
// the top bit set comes out negative.
std::int32_t ReadLength(const char* at) {
  unsigned char b[4];
  std::memcpy(b, at, 4);
  const std::uint32_t raw = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 |
                            std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
  return static_cast<std::int32_t>(raw);
}

}  // namespace

void CheckPayloadSize(std::size_t size) {
  if (size > kMaxPayloadSize) throw LinkError("The message size is too large");
}

std::string EncodeFrame(std::string_view payload) {
  CheckPayloadSize(payload.size());
  const auto length = static_cast<std::uint32_t>(payload.size());
  std::string frame;
  frame.reserve(kFrameHeaderSize + payload.size());
  frame.push_back(kFrameIdent);
  // Least significant byte first, the order ReadLength reads back.
  for (int shift = 0; shift < 32; shift += 8) frame.push_back(static_cast<char>(length >> shift));
  frame.append(payload);
  return frame;
}

char* FrameCutter::PrepareAppend(std::size_t size) {
  const std::size_t live = end_ - begin_;
  if (capacity_ - end_ >= size) return data_.get() + end_;
  // E.g. capacity 4096, begin_ 3000, end_ 3500, 1000 wanted: 596 free at the end is too little,
  // but the 3000 dead bytes outweigh the 500 live and 3596 is free after a move, so the bytes
  // shift down instead of growing.
  if (begin_ >= live && capacity_ - live >= size) {
    // Moving the live bytes costs no more than the bytes already cut since the last move.
    std::memmove(data_.get(), data_.get() + begin_, live);
  } else {
    // At least doubles, e.g. 4096 with 500 live and 8000 wanted gives 8500; the first allocation
    // is at least 4096.
    const std::size_t capacity = std::max({capacity_ * 2, live + size, std::size_t{4096}});
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    if (live > 0) std::memcpy(data.get(), data_.get() + begin_, live);
    data_ = std::move(data);
    capacity_ = capacity;
  }
  begin_ = 0;
  end_ = live;
  return data_.get() + end_;
}

void FrameCutter::CommitAppend(std::size_t written) {
  end_ += written;
}

void FrameCutter::Append(std::string_view bytes) {
  if (bytes.empty()) return;
  std::memcpy(PrepareAppend(bytes.size()), bytes.data(), bytes.size());
  CommitAppend(bytes.size());
}

std::optional<std::string> FrameCutter::Cut(std::vector<std::string>& payloads) {
  return Cut([&](std::string_view payload) { payloads.emplace_back(payload); });
}

std::optional<std::string> FrameCutter::Cut(const std::function<void(std::string_view)>& take) {
  std::optional<std::string> failure;
  while (end_ - begin_ >= kFrameHeaderSize) {
    const char* frame = data_.get() + begin_;
    if (frame[0] != kFrameIdent) {
      failure = "Content does not start with ident char";
      break;
    }
    const std::int32_t length = ReadLength(frame + 1);
    if (length < 1) {
      failure = "Invalid message size";
      break;
    }
    const auto size = static_cast<std::size_t>(length);
    if (size > maxPayloadSize_) {
      failure = "Message size " + std::to_string(size) + " above the limit of " +
                std::to_string(maxPayloadSize_) + " bytes";
      break;
    }
    // A frame whose payload has not fully arrived stays for the next Cut.
    if (end_ - begin_ - kFrameHeaderSize < size) break;
    // Advanced before take runs, so a frame counts as cut even when take throws.
    begin_ += kFrameHeaderSize + size;
    take(std::string_view(frame + kFrameHeaderSize, size));
  }
  if (failure) {
    Clear();
  } else if (begin_ == end_) {
    begin_ = end_ = 0;
  }
  ReleaseSpareCapacity();
  return failure;
}

void FrameCutter::Clear() {
  begin_ = end_ = 0;
  ReleaseSpareCapacity();
}

// A buffer grown beyond the retained size for a large frame goes back to that size once the
// bytes it holds fit in half of it; while a large frame is still arriving it holds more.
void FrameCutter::ReleaseSpareCapacity() {
  const std::size_t live = end_ - begin_;
  // E.g. a 4 MiB buffer holding 600 KiB keeps its size; at 400 KiB it is copied into a fresh 1 MiB
  // one.
  if (capacity_ <= kRetainedCapacity || live > kRetainedCapacity / 2) return;
  // An empty buffer frees its memory; the next PrepareAppend allocates again.
  if (live == 0) {
    data_.reset();
    capacity_ = begin_ = end_ = 0;
    return;
  }
  auto data = std::make_unique_for_overwrite<char[]>(kRetainedCapacity);
  std::memcpy(data.get(), data_.get() + begin_, live);
  data_ = std::move(data);
  capacity_ = kRetainedCapacity;
  begin_ = 0;
  end_ = live;
}

}  // namespace tavorel::server_link
