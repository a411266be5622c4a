/*
 * Converts between text and its escaped one-line form, one character at a time.
 */
#include "server_link/escaped_text.h"

namespace tavorel::server_link {

QString EscapeControls(QStringView text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (c == u'\\') {
      out.append(u"\\\\");
    } else if (c == u'\n') {
      out.append(u"\\n");
    } else if (c == u'\r') {
      out.append(u"\\r");
    } else if (c == u'\t') {
      out.append(u"\\t");
    } else if (c.category() == QChar::Other_Control) {
      out.append(u"\\u").append(QString::number(c.unicode(), 16).rightJustified(4, u'0').toUpper());
    } else {
      out.append(c);
    }
  }
  return out;
}

QString Unescape(QStringView text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // A lone backslash at the very end is kept as it is.
    if (c != u'\\' || i + 1 == text.size()) {
      out.append(c);
      continue;
    }
    const QChar next = text[++i];
    const QStringView hex = text.mid(i + 1, 4);
    bool ok = false;
    const ushort code = next == u'u' ? hex.toUShort(&ok, 16) : 0;
    if (next == u'n') {
      out.append(u'\n');
    } else if (next == u'r') {
      out.append(u'\r');
    } else if (next == u't') {
      out.append(u'\t');
    } else if (next == u'\\') {
      out.append(u'\\');
    } else if (ok && hex.size() == 4) {
      out.append(QChar(code));
      // Skips the four digits; the loop's ++i then moves past the last one.
      i += 4;
    } else {
      out.append(c).append(next);
    }
  }
  return out;
}

}  // namespace tavorel::server_link
