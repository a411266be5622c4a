#include "server_link/payload.h"

#include <QStringDecoder>

namespace tavorel::server_link {

DecodedPayload DecodePayload(std::string_view payload) {
  QStringDecoder toUtf16(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
  const QString text = toUtf16(QByteArrayView(payload.data(), qsizetype(payload.size())));
  if (text.size() < 2) return {std::nullopt, "Invalid size of message part"};
  const char16_t kind = text[0].unicode();
  if (kind != char16_t(MessageKind::Internal) && kind != char16_t(MessageKind::User)) {
    return {std::nullopt, "Invalid internal command"};
  }
  return {Message{MessageKind(kind), text[1], text.mid(2)}, {}};
}

std::string EncodePayload(MessageKind kind, QChar command, const QString& data) {
  QString text;
  text.reserve(2 + data.size());
  text.append(QChar(char16_t(kind))).append(command).append(data);
  return text.toStdString();
}

}  // namespace tavorel::server_link
