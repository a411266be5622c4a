#pragma once
// The payload of a frame: UTF-8 text whose first UTF-16 character is the kind (U+0005 internal,
// U+0010 user message), the second the command character and the rest the data text.

#include <QChar>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace tavorel::server_link {

enum class MessageKind : char16_t { Internal = 0x05, User = 0x10 };

struct Message {
  MessageKind kind;
  QChar command;
  QString data;
};

struct DecodedPayload {
  std::optional<Message> message;
  // "Invalid size of message part" or "Invalid internal command" when message is empty.
  std::string_view failure;
};

// UTF-8 as received; a byte-order mark is kept as a character (and so is no valid kind).
DecodedPayload DecodePayload(std::string_view payload);
std::string EncodePayload(MessageKind kind, QChar command, const QString& data);

}  // namespace tavorel::server_link
