#include "server_link/payload.h"

#include <QStringDecoder>

namespace tavorel::server_link {

namespace {

// Stateless: a sequence cut off at the end becomes U+FFFD instead of vanishing.
QString DecodeUtf8(std::string_view bytes) {
  QStringDecoder toUtf16(QStringDecoder::Utf8,
                         QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
  return toUtf16(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

bool IsAscii(char byte) {
  return static_cast<unsigned char>(byte) < 0x80;
}

}  // namespace

DecodedPayload DecodePayload(std::string_view payload) {
  QChar kind;
  QChar command;
  QString data;
  if (payload.size() >= 2 && IsAscii(payload[0]) && IsAscii(payload[1])) {
    // The usual case: one byte each for kind and command, so the data text is decoded on its
    // own rather than copied out of the whole text.
    kind = QLatin1Char(payload[0]);
    command = QLatin1Char(payload[1]);
    data = DecodeUtf8(payload.substr(2));
  } else {
    const QString text = DecodeUtf8(payload);
    if (text.size() < 2) return {std::nullopt, "Invalid size of message part"};
    kind = text[0];
    command = text[1];
    data = text.mid(2);
  }
  if (kind != QChar(char16_t(MessageKind::Internal)) &&
      kind != QChar(char16_t(MessageKind::User))) {
    return {std::nullopt, "Invalid internal command"};
  }
  return {Message{MessageKind(kind.unicode()), command, std::move(data)}, {}};
}

std::string EncodePayload(MessageKind kind, QChar command, const QString& data) {
  QString text;
  text.reserve(2 + data.size());
  text.append(QChar(char16_t(kind))).append(command).append(data);
  return text.toStdString();
}

}  // namespace tavorel::server_link
