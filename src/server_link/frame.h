#pragma once
// Frames of the server link: 0x02, a signed 32-bit little-endian payload length, the payload.
// Qt-free so the cutter can be fuzzed and benchmarked on its own.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavorel::server_link {

inline constexpr char kFrameIdent = 0x02;
inline constexpr std::size_t kFrameHeaderSize = 5;
inline constexpr std::size_t kMaxPayloadSize = 2147483647;
// Largest payload a receiver takes unless told otherwise: far above any real message, far below
// what a frame length can announce (2 GiB).
inline constexpr std::size_t kDefaultMaxMessageSize = 64 << 20;
// Bytes a receiver takes from its socket per pass of the event loop, so one burst cannot hold
// the loop; the socket itself holds at most kSocketReadBufferSize unread bytes.
inline constexpr std::size_t kReadPerPass = 64 << 10;
inline constexpr std::size_t kSocketReadBufferSize = 4 * kReadPerPass;

// The whole frame for `payload`; throws LinkError "The message size is too large" when the
// payload does not fit the length field.
std::string EncodeFrame(std::string_view payload);
// The length check of EncodeFrame on its own (a 2 GiB payload is too big to build in a test).
void CheckPayloadSize(std::size_t size);

// Receive buffer that cuts the byte stream into payloads. Work is linear in the bytes received:
// cut frames are skipped with a read offset and the buffer is compacted only when the dead
// prefix outweighs the live bytes. Memory grown for a large frame is given back once the
// buffer holds little again.
class FrameCutter {
 public:
  // A frame announcing a payload above `maxPayloadSize` is a malformed frame.
  std::size_t MaxPayloadSize() const { return maxPayloadSize_; }
  void SetMaxPayloadSize(std::size_t size) { maxPayloadSize_ = size; }

  // Room for `size` more bytes at the end; the caller writes into it and then commits what it
  // actually wrote. Pointers stay valid until the next call on the cutter.
  char* PrepareAppend(std::size_t size);
  void CommitAppend(std::size_t written);
  void Append(std::string_view bytes);

  // Hands every complete payload to `take`, in order; the view lasts until `take` returns. On a
  // malformed frame the whole buffer is dropped (later frames already received too) and the
  // failure text returned: "Content does not start with ident char", "Invalid message size" or
  // "Message size N above the limit of M bytes". Payloads cut before the failure have been taken.
  std::optional<std::string> Cut(const std::function<void(std::string_view)>& take);
  // The same, appending copies of the payloads to `payloads`.
  std::optional<std::string> Cut(std::vector<std::string>& payloads);

  std::size_t Buffered() const { return end_ - begin_; }
  std::size_t Capacity() const { return capacity_; }
  void Clear();

 private:
  void ReleaseSpareCapacity();

  std::size_t maxPayloadSize_ = kDefaultMaxMessageSize;
  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;  // first byte not yet cut
  std::size_t end_ = 0;    // one past the last byte received
};

}  // namespace tavorel::server_link
