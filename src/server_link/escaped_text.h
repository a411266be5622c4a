#pragma once
// Text in the escaped form of the message server's commands and of the line-oriented tools'
// output: "\n", "\r", "\t", "\\" and "\uHHHH" (four hex digits) for a control character.

#include <QString>
#include <QStringView>

namespace tavorel::server_link {

// Every control character (U+0000..U+001F, U+007F..U+009F) and the backslash in escaped form,
// so a received text printed as one line stays one line: a NUL cannot cut it short and a line
// break cannot forge a line of its own.
QString EscapeControls(QStringView text);

// The escapes back to their characters; a backslash before anything else stays as it is.
QString Unescape(QStringView text);

}  // namespace tavorel::server_link
