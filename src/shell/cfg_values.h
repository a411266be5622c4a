#pragma once
// Texts of the settings file as the window's controls use them: booleans, numbers and lists.

#include <QString>
#include <QStringList>

namespace tavorel::shell {

// "True"/"False" in any letter case, or a number (non-zero is true, blanks around it allowed);
// anything else, the empty text included, gives fallback.
bool StrToBoolDef(const QString& text, bool fallback);
// The two spellings the controls write.
QString BoolWord(bool value);    // "True" / "False"
QString BoolNumber(bool value);  // "-1" / "0"

// A decimal integer, or fallback when the text is not one (no blanks, no hex).
int StrToIntDef(const QString& text, int fallback);

// A list as one text: every item followed by CR LF.
QString ListText(const QStringList& items);
// One item per line (CR LF, LF or CR ends a line); a last line end adds no empty item.
QStringList ListFromText(const QString& text);

// The substring rule of the recent lists: text occurs somewhere in the list's text. The empty
// text never occurs.
bool ListTextContains(const QStringList& items, const QString& text);

}  // namespace tavorel::shell
