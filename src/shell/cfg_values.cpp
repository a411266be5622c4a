/*
 * Reads and writes the settings file's texts for booleans, integers and line lists in the forms
 * the window's controls use.
 */
#include "shell/cfg_values.h"

#include <QRegularExpression>

namespace tavorel::shell {

bool StrToBoolDef(const QString& text, bool fallback) {
  const QString number = text.trimmed();
  // Plain decimal notation only: toDouble alone would also take "inf" and "nan".
  static const QRegularExpression decimal(
      QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
  // For example, " 0.0 " trims to "0.0", matches and gives false; "2e3" gives true; "nan" fails
  // the pattern and falls through to the word checks.
  if (decimal.match(number).hasMatch()) {
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (ok) return value != 0;
  }
  // The words are compared untrimmed, so " True" gives fallback while " 1" gives true.
  if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
  if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
  return fallback;
}

QString BoolWord(bool value) {
  return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString BoolNumber(bool value) {
  return value ? QStringLiteral("-1") : QStringLiteral("0");
}

int StrToIntDef(const QString& text, int fallback) {
  bool ok = false;
  const int value = text.toInt(&ok, 10);
  // For example, " 7" gives fallback even though toInt would read 7.
  const bool plain = !text.isEmpty() && !text.front().isSpace() && !text.back().isSpace();
  return ok && plain ? value : fallback;
}

QString ListText(const QStringList& items) {
  QString text;
  for (const QString& item : items) text += item + QStringLiteral("\r\n");
  return text;
}

QStringList ListFromText(const QString& text) {
  QStringList items;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r' && text[i] != u'\n') continue;
    items.append(text.mid(start, i - start));
    // A CR followed directly by LF is one line end: "a\r\nb" gives a and b, while "a\r\rb" gives
    // a, an empty item, and b.
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) items.append(text.mid(start));
  return items;
}

bool ListTextContains(const QStringList& items, const QString& text) {
  return !text.isEmpty() && ListText(items).contains(text);
}

}  // namespace tavorel::shell
