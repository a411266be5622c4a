// The "Quick Test" page: number check, recent numbers and messages, message length colours.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "shell/cfg_values.h"
#include "shell/form_principal.h"

namespace tavorel::shell {

namespace {

// A cleaned number shorter than this is rejected by btnSendSmsClick. The lists keep at most 9
// recent numbers and 10 recent messages.
constexpr qsizetype kShortestNumber = 3;
constexpr qsizetype kRecentNumbers = 9;
constexpr qsizetype kRecentMessages = 10;

}  // namespace

// Keeps only '+' and the ASCII digits, in their order. For example, "+55 (11) 9876-5432" becomes
// "+551198765432".
QString CleanNumber(const QString& text) {
  QString number;
  for (const QChar c : text) {
    if (c == u'+' || (c >= u'0' && c <= u'9')) number += c;
  }
  return number;
}

QStringList TFormPrincipal::Items(const QComboBox* list) {
  QStringList items;
  items.reserve(list->count());
  for (int i = 0; i < list->count(); ++i) items.append(list->itemText(i));
  return items;
}

void TFormPrincipal::SetItems(QComboBox* list, const QStringList& items) {
  // Blocks the list's signals while it is rebuilt, so clear and addItems do not fire the change
  // handlers.
  const QSignalBlocker quiet(list);
  const QString text = list->currentText();
  list->clear();
  list->addItems(items);
  // Deselects any item and puts back the text that was being typed, which clear() had discarded.
  list->setCurrentIndex(-1);
  list->setEditText(text);
}

void TFormPrincipal::ButtonStatus(bool mState) {
  btnSendSms->setEnabled(mState);
}

void TFormPrincipal::btnSendSmsClick() {
  // Country, area and number are joined before cleaning. For example, "55", "11" and "9876-5432"
  // give "55119876543" plus "2".
  const QString number =
      CleanNumber(edCountry->text() + edArea->text() + cbTelToSend->currentText());
  if (number.size() < kShortestNumber) {
    cbTelToSend->setFocus();
    LogEvent(QStringLiteral("Invalid SMS number"));
    return;
  }
  // The log is cleared and the list saved only once the number has passed the length check.
  ClearLog();
  WriteCfg(QStringLiteral("cbTelToSend"), ListText(Items(cbTelToSend)));
  WriteCfg(QStringLiteral("cbTelToSendLast"), cbTelToSend->currentText());
  if (gsmConnected_) {
    ButtonStatus(false);
    SendAlertSms(number, cbMessage->currentText(), false);
  }
  // Restores the button to match the connection, including after the send above.
  ButtonStatus(gsmConnected_);
}

void TFormPrincipal::cbTelToSendExit() {
  const QString text = cbTelToSend->currentText();
  QStringList numbers = Items(cbTelToSend);
  // Text that is already listed changes neither the list nor the stored settings.
  if (ListTextContains(numbers, text)) return;
  numbers.append(text);
  // New numbers go to the end, so the first, oldest entry is dropped once there are 10.
  if (numbers.size() > kRecentNumbers) numbers.removeFirst();
  SetItems(cbTelToSend, numbers);
  WriteCfg(QStringLiteral("cbTelToSend"), ListText(numbers));
  WriteCfg(QStringLiteral("cbTelToSendLast"), text);
}

void TFormPrincipal::cbMessageExit() {
  const QString text = cbMessage->currentText();
  QStringList messages = Items(cbMessage);
  if (ListTextContains(messages, text)) return;
  // New messages go to the front, so the last entry is dropped once there are 11.
  messages.prepend(text);
  if (messages.size() > kRecentMessages) messages.removeLast();
  SetItems(cbMessage, messages);
  WriteCfg(QStringLiteral("cbMessage"), ListText(messages));
}

void TFormPrincipal::cbMessageChange() {
  const QColor window = palette().color(QPalette::Base);
  const qsizetype length = cbMessage->currentText().size();
  // For example: exactly 100 characters turns only the field yellow; 121 or more turns it red with
  // yellow text and a red counter; 80 to 120 (other than 100) resets all three; below 80 resets
  // only the field, and the text and counter colours keep whatever an earlier branch set.
  if (length == 100) {
    messageBackground_ = Qt::yellow;
  } else if (length > 120) {
    messageBackground_ = Qt::red;
    counterBackground_ = QColor(Qt::red);
    messageFont_ = QColor(Qt::yellow);
  } else if (length >= 80) {
    messageBackground_ = window;
    counterBackground_ = window;
    messageFont_ = QColor(Qt::black);
  } else {
    messageBackground_ = window;
  }
  PanelText->setText(QStringLiteral("(%1) ").arg(length));
  ShowMessageColours();
}

void TFormPrincipal::ShowMessageColours() {
  QPalette field = cbMessage->palette();
  field.setColor(QPalette::Base, messageBackground_);
  // If no text colour has been chosen yet, the field keeps its palette's own text colour.
  if (messageFont_) field.setColor(QPalette::Text, *messageFont_);
  cbMessage->setPalette(field);

  QPalette counter = PanelText->palette();
  // The counter's text always matches the field's text colour.
  counter.setColor(QPalette::WindowText, field.color(QPalette::Text));
  if (counterBackground_) {
    counter.setColor(QPalette::Window, *counterBackground_);
    // Without auto-fill, the label would not paint the Window colour behind its text.
    PanelText->setAutoFillBackground(true);
  }
  PanelText->setPalette(counter);
}

void TFormPrincipal::edCountryExit() {
  WriteCfg(QStringLiteral("edCountry"), edCountry->text());
}

void TFormPrincipal::edAreaExit() {
  WriteCfg(QStringLiteral("edArea"), edArea->text());
}

}  // namespace tavorel::shell
