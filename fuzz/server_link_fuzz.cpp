// Frame cutter and payload decoding of the server link on arbitrary bytes, read in pieces of
// arbitrary size. Contract: payloads or a clear failure, never a crash; the cut does not depend
// on how the stream was split unless a bad frame dropped the buffer; a decoded message encodes
// back to the same message.

#include <fuzzer/FuzzedDataProvider.h>

#include <QStringDecoder>

#include <cstdlib>

#include "server_link/frame.h"
#include "server_link/payload.h"

namespace {

using tavorel::server_link::DecodePayload;
using tavorel::server_link::EncodePayload;
using tavorel::server_link::FrameCutter;

void Check(bool condition) {
  if (!condition) std::abort();
}

bool CutAll(FrameCutter& cutter, std::vector<std::string>& payloads) {
  const bool failed = cutter.Cut(payloads).has_value();
  for (const std::string& payload : payloads) Check(!payload.empty());
  return failed;
}

// The payload decoded as one text, then taken apart: what DecodePayload must agree with.
void CheckAgainstWholeText(const std::string& payload,
                           const tavorel::server_link::DecodedPayload& decoded) {
  QStringDecoder toUtf16(QStringDecoder::Utf8,
                         QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
  const QString text = toUtf16(QByteArrayView(payload.data(), qsizetype(payload.size())));
  if (!decoded.message) return;
  Check(text.size() >= 2 && decoded.message->command == text[1] &&
        decoded.message->data == text.mid(2));
}

void CheckRoundTrip(const std::string& payload) {
  const auto decoded = DecodePayload(payload);
  CheckAgainstWholeText(payload, decoded);
  if (!decoded.message) {
    Check(decoded.failure == "Invalid size of message part" ||
          decoded.failure == "Invalid internal command");
    return;
  }
  const auto& message = *decoded.message;
  const auto again = DecodePayload(EncodePayload(message.kind, message.command, message.data));
  Check(again.message && again.message->kind == message.kind &&
        again.message->command == message.command && again.message->data == message.data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto seed = input.ConsumeIntegral<std::uint32_t>();
  const std::string stream = input.ConsumeRemainingBytesAsString();

  FrameCutter whole;
  std::vector<std::string> wholePayloads;
  whole.Append(stream);
  const bool wholeFailed = CutAll(whole, wholePayloads);

  FrameCutter pieces;
  std::vector<std::string> piecePayloads;
  bool piecesFailed = false;
  std::uint32_t state = seed | 1;
  for (std::size_t at = 0; at < stream.size();) {
    state ^= state << 13, state ^= state >> 17, state ^= state << 5;  // xorshift
    const std::size_t piece = std::min<std::size_t>(stream.size() - at, 1 + state % 64);
    char* into = pieces.PrepareAppend(piece + state % 7);
    std::copy_n(stream.data() + at, piece, into);
    pieces.CommitAppend(piece);
    piecesFailed |= CutAll(pieces, piecePayloads);
    at += piece;
  }
  if (!wholeFailed && !piecesFailed) {
    Check(wholePayloads == piecePayloads);
    Check(whole.Buffered() == pieces.Buffered());
  }
  for (const std::string& payload : piecePayloads) CheckRoundTrip(payload);
  return 0;
}
