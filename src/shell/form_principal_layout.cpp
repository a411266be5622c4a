// The window's controls: names, captions, hints and sizes.
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>

#include "shell/event_list.h"
#include "shell/form_principal.h"

namespace tavorel::shell {

namespace {

// Fixed heights for the top and bottom group boxes. With both fixed, only the tab widget between
// them (stretch 1) grows or shrinks when the window is resized.
constexpr int kDevicesBoxHeight = 153;
constexpr int kLogBoxHeight = 177;
// Typing stops at this many characters in the message field. The colour steps in cbMessageChange,
// at 100 and above 120, all fall below this cap.
constexpr int kMessageMaxLength = 145;

// Lower-cases what is typed (URL fields).
class LowerCaseValidator final : public QValidator {
 public:
  using QValidator::QValidator;
  // Lower-cases the text in place on every edit and reports it Acceptable whatever it holds, so
  // the field never sits in an intermediate or invalid state. The cursor-position argument is
  // ignored.
  State validate(QString& input, int&) const override {
    input = input.toLower();
    return Acceptable;
  }
};

// Sets the Qt object name and returns the same pointer, so creating, naming and assigning a
// control fit in one expression.
template <typename Control>
Control* Named(Control* control, const char* name) {
  control->setObjectName(QLatin1String(name));
  return control;
}

// The icon is taken from the parent's style, so parent must not be null. The hint serves as both
// tooltip and accessible name, because an icon-only button has no caption of its own.
QToolButton* ToolButton(const char* name, QStyle::StandardPixmap icon, const QString& hint,
                        QWidget* parent) {
  auto* button = Named(new QToolButton(parent), name);
  button->setIcon(parent->style()->standardIcon(icon));
  button->setToolTip(hint);
  button->setAccessibleName(hint);
  return button;
}

// An editable drop-down list that keeps its text as typed: no completion, no insertion of
// the text into the list on Enter.
QComboBox* EditableList(const char* name, QWidget* parent) {
  auto* list = Named(new QComboBox(parent), name);
  list->setEditable(true);
  // NoInsert keeps Enter from adding the typed text as an item. cbTelToSendExit and cbMessageExit
  // maintain these lists themselves.
  list->setInsertPolicy(QComboBox::NoInsert);
  // Without a completer, typing does not auto-fill from earlier items, so the text stays exactly
  // as typed.
  list->setCompleter(nullptr);
  return list;
}

QSpinBox* IntervalSpinner(const char* name, QWidget* parent) {
  auto* spinner = Named(new QSpinBox(parent), name);
  // Allows 5 to 99999 and starts at the minimum.
  spinner->setRange(5, 99999);
  spinner->setValue(5);
  return spinner;
}

QLineEdit* LowerCaseEdit(const char* name, QWidget* parent) {
  auto* edit = Named(new QLineEdit(parent), name);
  // The validator is parented to the edit, so it is deleted along with it.
  edit->setValidator(new LowerCaseValidator(edit));
  return edit;
}

}  // namespace

void TFormPrincipal::CreateControls() {
  QFont font = this->font();
  font.setPixelSize(11);  // the size the layout and the 13-pixel list rows are drawn for
  setFont(font);

  auto* client = new QWidget(this);
  auto* column = new QVBoxLayout(client);
  // Zero margins and spacing let the devices box, the tabs and the log box sit edge to edge.
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(CreateDevicesBox());
  PageSMS = Named(new QTabWidget(client), "PageSMS");
  // Tabs are added in this order, so Quick Test is index 0 and is shown first.
  PageSMS->addTab(CreateQuickTestPage(), QStringLiteral("Quick Test"));
  PageSMS->addTab(CreateWebPage(), QStringLiteral("WEB"));
  PageSMS->addTab(CreateSocketPage(), QStringLiteral("Socket"));
  // Stretch 1 gives the tab widget all the extra height, since the boxes above and below have
  // fixed heights.
  column->addWidget(PageSMS, 1);
  column->addWidget(CreateLogBox());
  setCentralWidget(client);
  // Runs after setCentralWidget so the status bar is installed on a window whose layout is
  // complete.
  CreateStatusBar();
}

QWidget* TFormPrincipal::CreateDevicesBox() {
  grp1 = Named(new QGroupBox(QStringLiteral("Available Devices/Ports"), this), "grp1");
  grp1->setFixedHeight(kDevicesBoxHeight);
  PortPicker1 = Named(new QComboBox(grp1), "PortPicker1");
  btnReconect = ToolButton("btnReconect", QStyle::SP_BrowserReload,
                           QStringLiteral("Atualizar Conexões Disponíveis"), grp1);
  gsmAtivo = Named(new QCheckBox(QStringLiteral("Open/Connected"), grp1), "gsmAtivo");
  rbHArd = Named(new QRadioButton(QStringLiteral("Direct Conn (Hardware)"), grp1), "rbHArd");
  rbSoft = Named(new QRadioButton(QStringLiteral("Drive Conn (Software)"), grp1), "rbSoft");
  // Both radio buttons share grp1, so they are mutually exclusive. Software is the starting
  // choice.
  rbSoft->setChecked(true);
  chAutodetect = Named(new QCheckBox(QStringLiteral("Autoconfig GSM Drive"), grp1), "chAutodetect");
  chConectarGsm =
      Named(new QCheckBox(QStringLiteral("Auto connect GSM at Start"), grp1), "chConectarGsm");
  eDrivers = Named(new QComboBox(grp1), "eDrivers");
  // The driver list starts disabled.
  eDrivers->setEnabled(false);
  btnLoadDriver = ToolButton("btnLoadDriver", QStyle::SP_BrowserReload,
                             QStringLiteral("Atualizar drives disponíveis"), grp1);
  btnLoadDrive =
      ToolButton("btnLoadDrive", QStyle::SP_DialogOpenButton, QStringLiteral("Atualizar"), grp1);

  auto* grid = new QGridLayout(grp1);
  // Columns 1 and 2 stretch equally. PortPicker1 and eDrivers each span both, while the pairs of
  // radio buttons and check boxes split them.
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 1);
  grid->addWidget(new QLabel(QStringLiteral(" GSM"), grp1), 0, 0);
  grid->addWidget(PortPicker1, 0, 1, 1, 2);
  grid->addWidget(btnReconect, 0, 3);
  grid->addWidget(gsmAtivo, 0, 4);
  grid->addWidget(new QLabel(QStringLiteral("Type"), grp1), 1, 0);
  grid->addWidget(rbHArd, 1, 1);
  grid->addWidget(rbSoft, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Options"), grp1), 2, 0);
  grid->addWidget(chAutodetect, 2, 1);
  grid->addWidget(chConectarGsm, 2, 2);
  grid->addWidget(new QLabel(QStringLiteral("Drive"), grp1), 3, 0);
  grid->addWidget(eDrivers, 3, 1, 1, 2);
  grid->addWidget(btnLoadDriver, 3, 3);
  // AlignLeft keeps the last button at its natural size instead of filling column 4.
  grid->addWidget(btnLoadDrive, 3, 4, Qt::AlignLeft);
  return grp1;
}

QWidget* TFormPrincipal::CreateQuickTestPage() {
  // Created without a parent; addTab reparents the page into PageSMS.
  auto* page = new QWidget;
  edCountry = Named(new QLineEdit(page), "edCountry");
  edCountry->setFixedWidth(40);
  edArea = Named(new QLineEdit(page), "edArea");
  // Fixed widths keep the country and area fields short, leaving column 3 for the number list.
  edArea->setFixedWidth(48);
  cbTelToSend = EditableList("cbTelToSend", page);
  cbTelToSend->setToolTip(QStringLiteral("Contact cell number"));
  cbMessage = EditableList("cbMessage", page);
  cbMessage->lineEdit()->setMaxLength(kMessageMaxLength);
  cbMessage->setEditText(QStringLiteral("Quick test message to someone... Corvane RULES !"));
  // Shows "(#)" until cbMessageChange first writes the character count.
  PanelText = Named(new QLabel(QStringLiteral("(#)"), page), "PanelText");
  PanelText->setMinimumWidth(44);
  btnSendSms = Named(new QPushButton(QStringLiteral("&Send"), page), "btnSendSms");
  btnSendSms->setToolTip(QStringLiteral("Enviar Mensagem Avulsa"));
  // Stays disabled until ButtonStatus enables it.
  btnSendSms->setEnabled(false);

  auto* grid = new QGridLayout(page);
  // Only column 3 stretches, so the number and message fields take the spare width while the
  // counter and the Send button keep column 4.
  grid->setColumnStretch(3, 1);
  grid->addWidget(new QLabel(QStringLiteral("CellPhone"), page), 0, 0);
  grid->addWidget(edCountry, 0, 1);
  grid->addWidget(edArea, 0, 2);
  grid->addWidget(cbTelToSend, 0, 3, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Country"), page), 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Area"), page), 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("MSG"), page), 2, 0);
  grid->addWidget(cbMessage, 2, 1, 1, 3);
  grid->addWidget(PanelText, 2, 4);
  grid->addWidget(btnSendSms, 3, 4);
  // A stretching empty row 4 pushes the four used rows to the top of the page.
  grid->setRowStretch(4, 1);
  return page;
}

QWidget* TFormPrincipal::CreateWebPage() {
  auto* page = new QWidget;
  edInterval = IntervalSpinner("edInterval", page);
  edURLDownload = LowerCaseEdit("edURLDownload", page);
  DownloadINterval = IntervalSpinner("DownloadINterval", page);
  edURLUpload = LowerCaseEdit("edURLUpload", page);
  cbClearReport = Named(new QCheckBox(QStringLiteral("Clear Report"), page), "cbClearReport");
  SpeedButton1 = ToolButton("SpeedButton1", QStyle::SP_BrowserReload,
                            QStringLiteral("Atualizar drives disponíveis"), page);
  SpeedButton2 = ToolButton("SpeedButton2", QStyle::SP_BrowserReload,
                            QStringLiteral("Atualizar drives disponíveis"), page);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(cbClearReport);
  buttons->addStretch(1);
  buttons->addWidget(SpeedButton1);
  buttons->addWidget(SpeedButton2);
  auto* form = new QFormLayout(page);
  form->addRow(QStringLiteral("SMS Sending Iterval"), edInterval);
  form->addRow(QStringLiteral("Download URL"), edURLDownload);
  form->addRow(QStringLiteral("Download Interval"), DownloadINterval);
  form->addRow(QStringLiteral("Notify URL"), edURLUpload);
  form->addRow(buttons);
  return page;
}

QWidget* TFormPrincipal::CreateSocketPage() {
  auto* page = new QWidget;
  EdHost = Named(new QLineEdit(page), "EdHost");
  EdClientPort = Named(new QLineEdit(page), "EdClientPort");
  EdClientPort->setInputMask(QStringLiteral("00000"));  // up to five digits
  EdClientPort->setText(QStringLiteral("9090"));
  EdClientPort->setFixedWidth(56);
  EdName = EditableList("EdName", page);
  EdName->addItems({QStringLiteral("Alice"), QStringLiteral("Bruno"), QStringLiteral("Carla"),
                    QStringLiteral("Diego"), QStringLiteral("Elena"), QStringLiteral("Fabio"),
                    QStringLiteral("Gina")});
  // Index -1 leaves none of the names selected, so the edit text set next is what shows.
  EdName->setCurrentIndex(-1);
  EdName->setEditText(QStringLiteral("User_New"));
  BtnClientConnect = Named(new QPushButton(QStringLiteral("Connect"), page), "BtnClientConnect");
  C_Memo = Named(new QPlainTextEdit(page), "C_Memo");
  C_Memo->setReadOnly(true);

  auto* grid = new QGridLayout(page);
  // Of the stretching columns, host takes twice the width of the user name. The port and the
  // button columns keep their natural width.
  grid->setColumnStretch(0, 2);
  grid->setColumnStretch(2, 1);
  grid->addWidget(new QLabel(QStringLiteral("Server Corvane"), page), 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("Port"), page), 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Your User Name"), page), 0, 2);
  grid->addWidget(EdHost, 1, 0);
  grid->addWidget(EdClientPort, 1, 1);
  grid->addWidget(EdName, 1, 2);
  grid->addWidget(BtnClientConnect, 1, 3);
  // The read-only memo spans all four columns, and its row takes the spare height.
  grid->addWidget(C_Memo, 2, 0, 1, 4);
  grid->setRowStretch(2, 1);
  return page;
}

QWidget* TFormPrincipal::CreateLogBox() {
  GroupBox1 = Named(new QGroupBox(QStringLiteral("Log de envios/eventos"), this), "GroupBox1");
  GroupBox1->setFixedHeight(kLogBoxHeight);
  // Fills the log box, with only a 2-pixel margin.
  OutputBox = Named(new EventListView(GroupBox1), "OutputBox");
  auto* fill = new QVBoxLayout(GroupBox1);
  fill->setContentsMargins(2, 2, 2, 2);
  fill->addWidget(OutputBox);
  return GroupBox1;
}

void TFormPrincipal::CreateStatusBar() {
  Status = Named(new QStatusBar(this), "Status");
  // Three empty label panels of 200, 200 and 100 pixels, added left to right.
  for (int width : {200, 200, 100}) {
    auto* panel = new QLabel(Status);
    panel->setFixedWidth(width);
    Status->addWidget(panel);
  }
  setStatusBar(Status);
}

}  // namespace tavorel::shell
