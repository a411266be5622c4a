// The "Quick Test" page: number check, recent lists and the message field's colours.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "window_fixture.h"

namespace tavorel::shell::test {
namespace {

// Opens the shown window and looks up the Quick Test page's controls by object name, so each test
// can drive them the way the operator would. Find records a failed expectation for any name it
// cannot resolve.
class QuickSendTest : public WindowTest {
 protected:
  void SetUp() override {
    // Open waits until the window is active; without that, setFocus would not really move focus,
    // and the leave handlers that Leave relies on would never run.
    Open();
    country_ = Find<QLineEdit>("edCountry");
    area_ = Find<QLineEdit>("edArea");
    number_ = Find<QComboBox>("cbTelToSend");
    message_ = Find<QComboBox>("cbMessage");
    send_ = Find<QPushButton>("btnSendSms");
    // Moving focus to the event list fires the number and message fields' leave handlers, and
    // nothing else.
    neutral_ = Find<EventListView>("OutputBox");
  }

  // Types into the number field and leaves it.
  void EnterNumber(const QString& text) {
    number_->setFocus();
    // Selecting all and deleting, then typing key by key, edits the combo through its line edit as
    // typing does, rather than by setting its text.
    number_->lineEdit()->selectAll();
    QTest::keyClick(number_, Qt::Key_Delete);
    QTest::keyClicks(number_, text);
    // Leaving the field is the step that adds the number to the recent list and stores it.
    Leave(number_, neutral_);
  }
  void EnterMessage(const QString& text) {
    message_->setFocus();
    message_->setEditText(text);
    Leave(message_, neutral_);
  }
  // Returns the items in index order. Text typed into the edit field is not an item, so it is
  // missing here until the window adds it.
  QStringList Items(const QComboBox* list) const {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items.append(list->itemText(i));
    return items;
  }
  // Presses Send (as its access key does: the focus stays) once a driver would have enabled it.
  void ClickSend() {
    // A disabled button ignores click(), so without ButtonStatus(true) the Send handler would
    // never run.
    form_->ButtonStatus(true);
    send_->click();
  }

  QLineEdit* country_ = nullptr;
  QLineEdit* area_ = nullptr;
  QComboBox* number_ = nullptr;
  QComboBox* message_ = nullptr;
  QPushButton* send_ = nullptr;
  QWidget* neutral_ = nullptr;  // leaving for it runs no handler of its own
};

// Brackets, blanks and letters are dropped, and '+' is kept wherever it stands. Empty input gives
// empty output. The non-ASCII character before the blank is dropped, leaving only the ASCII 3.
TEST(CleanNumber, KeepsDigitsAndPlusSignsWhereTheyStand) {
  struct Case {
    const char* text;
    const char* number;
  };
  for (const Case& c : {Case{"+1(20)555 0123", "+1205550123"}, Case{"12+3", "12+3"},
                        Case{"abc", ""}, Case{"", ""}, Case{"\xd9\xa3 3", "3"}}) {
    EXPECT_EQ(CleanNumber(QString::fromUtf8(c.text)), QString::fromLatin1(c.number)) << c.text;
  }
}

// Country, area and number are judged together after cleaning. "+", "" and "1" give "+1", which is
// two characters. "()" and "-" are three characters as typed, but none of them survives
// CleanNumber.
TEST_F(QuickSendTest, NumbersOfTwoCharactersOrFewerAreRefused) {
  struct Case {
    const char* country;
    const char* area;
    const char* number;
  };
  for (const Case& c : {Case{"+", "", "1"}, Case{"1", "", "2"}, Case{"", "()", "-"}}) {
    // An empty settings file lets the check below prove that a refused number is never stored.
    Store("");
    country_->setText(QString::fromLatin1(c.country));
    area_->setText(QString::fromLatin1(c.area));
    number_->setEditText(QString::fromLatin1(c.number));
    ClickSend();
    EXPECT_EQ(Events().constLast(), QStringLiteral("Invalid SMS number")) << c.number;
    // The shown window starts with two event lines, so three here means the refusal line was added
    // and nothing was cleared.
    EXPECT_EQ(Events().size(), 3);  // the list is not emptied
    EXPECT_TRUE(number_->hasFocus());
    EXPECT_EQ(Settings(), "") << c.number;
    // Rebuilding a two-line list keeps the next case's count of three meaningful.
    form_->ClearLog();
    form_->LogEvent(QStringLiteral("a"));
    form_->LogEvent(QStringLiteral("b"));
  }
}

// Not connected: the number passes, the list is emptied and the fields are stored; nothing is
// sent and Send ends disabled.
TEST_F(QuickSendTest, AcceptedNumberIsStoredWhileNothingIsConnected) {
  // The prior item shows that cbTelToSend stores the list items. cbTelToSendLast keeps the edit
  // text as typed ("555 0123"), not the cleaned number.
  number_->addItem(QStringLiteral("91234"));
  country_->setText(QStringLiteral("+1"));
  area_->setText(QStringLiteral("(20)"));
  number_->setEditText(QStringLiteral("555 0123"));
  ClickSend();
  EXPECT_TRUE(Events().isEmpty());
  // Each list item is stored followed by an escaped "\n", and the whole line ends with CR LF.
  EXPECT_EQ(Settings(), "cbTelToSend 91234\\n\r\ncbTelToSendLast 555 0123\r\n");
  EXPECT_FALSE(send_->isEnabled());
  EXPECT_TRUE(dialogs_.errorBoxes.isEmpty());

  Store("");
  country_->clear();
  area_->clear();
  number_->setEditText(QStringLiteral("123"));  // three characters are enough
  ClickSend();
  EXPECT_EQ(Settings(), "cbTelToSend 91234\\n\r\ncbTelToSendLast 123\r\n");
}

TEST_F(QuickSendTest, RecentNumbersKeepNineAndSkipWhatTheListAlreadyHolds) {
  EnterNumber(QStringLiteral("91234"));
  EXPECT_EQ(Items(number_), QStringList{"91234"});
  EXPECT_EQ(Settings(), "cbTelToSend 91234\\n\r\ncbTelToSendLast 91234\r\n");

  Store("");
  // The check is "contained in an item", not equality, so nothing is added and not even the
  // last-number key is written.
  EnterNumber(QStringLiteral("123"));  // part of 91234: counts as present
  EXPECT_EQ(Items(number_), QStringList{"91234"});
  EXPECT_EQ(Settings(), "");

  EnterNumber(QString());  // the empty text never counts as present
  EnterNumber(QString());
  EXPECT_EQ(Items(number_), (QStringList{"91234", "", ""}));

  // This adds 551 through 557, ten entries in all. The limit of nine drops the oldest entry,
  // 91234, from the front. The two empty entries stay first and 557 is appended last.
  for (int i = 1; i <= 7; ++i) EnterNumber(QStringLiteral("55%1").arg(i));
  EXPECT_EQ(number_->count(), 9);
  EXPECT_EQ(Items(number_).constFirst(), QStringLiteral(""));
  EXPECT_EQ(Items(number_).constLast(), QStringLiteral("557"));
  EXPECT_EQ(number_->currentText(), QStringLiteral("557"));
  EXPECT_EQ(Settings(),
            "cbTelToSend \\n\\n551\\n552\\n553\\n554\\n555\\n556\\n557\\n\r\n"
            "cbTelToSendLast 557\r\n");
}

// Messages are inserted at index 0 and cut to ten. After 01 to 11, "message 01" falls off the end,
// and "message 11" leads.
TEST_F(QuickSendTest, RecentMessagesKeepTenNewestFirst) {
  for (int i = 1; i <= 11; ++i)
    EnterMessage(QStringLiteral("message %1").arg(i, 2, 10, QChar(u'0')));
  ASSERT_EQ(message_->count(), 10);
  EXPECT_EQ(message_->itemText(0), QStringLiteral("message 11"));
  EXPECT_EQ(message_->itemText(9), QStringLiteral("message 02"));
  EXPECT_EQ(message_->currentText(), QStringLiteral("message 11"));
  // "sage 0" is contained in a listed message, so it is not added.
  EnterMessage(QStringLiteral("sage 0"));  // inside a listed message
  EXPECT_EQ(message_->count(), 10);
  // rfind at position 0 tests that the stored value starts with the two newest messages.
  EXPECT_EQ(Settings().rfind("cbMessage message 11\\nmessage 10\\n", 0), 0u);
}

// The colours as the operator types; the counter shows "(len) ".
TEST_F(QuickSendTest, MessageLengthColoursTheFieldAndCounter) {
  const QColor window = form_->palette().color(QPalette::Base);
  auto* counter = Find<QLabel>("PanelText");
  QLineEdit* edit = message_->lineEdit();
  message_->setFocus();
  message_->setEditText(QString(79, u'a'));
  // The designed text colour is captured at 79 characters, below every threshold, as the expected
  // value for the first step.
  const QColor designedFont = edit->palette().color(QPalette::Text);

  struct Step {
    int length;
    QColor field;
    QColor font;
    QColor counterBack;  // invalid: as designed (no background of its own)
  };
  // Up to 79 characters, the designed look holds. From 80, the text turns black and the counter
  // fills with the window colour. Exactly 100 gives a yellow field, which returns to normal from
  // 101. From 121, the field and counter turn red and the text turns yellow.
  const Step steps[] = {
      {79, window, designedFont, QColor()}, {80, window, Qt::black, window},
      {99, window, Qt::black, window},      {100, Qt::yellow, Qt::black, window},
      {101, window, Qt::black, window},     {120, window, Qt::black, window},
      {121, Qt::red, Qt::yellow, Qt::red},
  };
  for (const Step& step : steps) {
    while (message_->currentText().size() < step.length) QTest::keyClick(edit, Qt::Key_B);
    EXPECT_EQ(counter->text(), QStringLiteral("(%1) ").arg(step.length));
    EXPECT_EQ(edit->palette().color(QPalette::Base), step.field) << step.length;
    EXPECT_EQ(edit->palette().color(QPalette::Text), step.font) << step.length;
    EXPECT_EQ(counter->palette().color(QPalette::WindowText), step.font) << step.length;
    EXPECT_EQ(counter->autoFillBackground(), step.counterBack.isValid()) << step.length;
    if (step.counterBack.isValid()) {
      EXPECT_EQ(counter->palette().color(QPalette::Window), step.counterBack) << step.length;
    }
  }
  // From 130 characters straight to 10: only the field's background changes back.
  while (message_->currentText().size() < 130) QTest::keyClick(edit, Qt::Key_B);
  // This selects characters 10 to 129; Backspace then leaves 10. Only the field's background
  // reverts: the text stays yellow and the counter red.
  edit->setSelection(10, 120);
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(counter->text(), QStringLiteral("(10) "));
  EXPECT_EQ(edit->palette().color(QPalette::Base), window);
  EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(Qt::yellow));
  EXPECT_EQ(counter->palette().color(QPalette::Window), QColor(Qt::red));
  EXPECT_EQ(counter->palette().color(QPalette::WindowText), QColor(Qt::yellow));
}

TEST_F(QuickSendTest, MessageTakesAtMost145TypedCharacters) {
  message_->setFocus();
  message_->lineEdit()->clear();
  // Of the 150 typed characters, the last five are dropped.
  QTest::keyClicks(message_->lineEdit(), QString(150, u'x'));
  EXPECT_EQ(message_->currentText().size(), 145);
  EXPECT_EQ(Find<QLabel>("PanelText")->text(), QStringLiteral("(145) "));
}

}  // namespace
}  // namespace tavorel::shell::test
