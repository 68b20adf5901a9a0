// The post wizard window: its three pages, the new-patch form, the rows it
// builds from the boxes and the submit that writes them as one transaction.
#include "postwizard/PostWizardForm.h"

#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalBlocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabBar>
#include <QUuid>
#include <cmath>

#include "controls/FormKit.h"
#include "controls/ORVButton.h"
#include "controls/Units.h"
#include "core/GeneralFunctions.h"
#include "core/GlobalsModule.h"
#include "core/StringTable.h"
#include "core/VbRuntime.h"
#include "platform/x11/EmptyWindowTitle.h"
#include "postwizard/PostingObject.h"

namespace {
using FormKit::Place;
using FormKit::SetBackColour;
using FormKit::SetTextColour;
using Palette::Black;
using Palette::White;

constexpr quint32 WindowColour = Palette::Navy;
constexpr quint32 PageColour = Palette::WizardOrange;
const QString HeadingFace = QStringLiteral("Arial");
const QString BoxFace = QStringLiteral("MS Sans Serif");

template <typename Widget>
Widget* Named(Widget* w, const QString& name) {
  w->setObjectName(name);
  return w;
}

// The labels are centred; the field captions stand on the window's blue.
FormKit::LabelLook Caption(const QFont& font, quint32 text, bool onWindowColour = false) {
  return {.font = font, .text = text, .transparent = !onWindowColour, .back = WindowColour, .align = Qt::AlignHCenter};
}

// The drawn buttons of the wizard are all blue, hovered or not, reached by
// Tab as any button of a form is, and pressed by Enter or Space.
ORVButton* NewDrawnButton(QWidget* parent, const QString& name, const QString& caption, double left, double top,
                          double width, double height, const QFont& font) {
  auto* b = Named(FormKit::MakeButton(parent, left, top, width, height,
                                      {.fill = Palette::Blue, .hover = Palette::Blue, .font = font}, caption),
                  name);
  b->setFocusPolicy(Qt::StrongFocus);
  return b;
}

// The old versions the patch applies to: whole numbers and "*" in one or
// more parts separated by dots, as the version patterns on the server are.
bool IsOldVersion(const QString& text) {
  // Every dot needs a part on both sides: "6.0" and "6.*.1" pass, while "6..1", ".6" and an empty
  // text fail. The pattern is static so that it is compiled once.
  static const QRegularExpression pattern(QStringLiteral("^[0-9*]+(\\.[0-9*]+)*$"));
  return pattern.match(text).hasMatch();
}

// A filter item is a piece of the staff's own Perl pattern and stays as
// typed (".*", "(", "|" keep their meaning), except what could take it out
// of the m/.../ expression or have the server's Perl run code: an
// unescaped "/" (the delimiter), "$" and "@" (variable and code
// interpolation) get a backslash, a backslash at the end of the item is
// doubled (it would escape the closing parenthesis), and the "?" or "*" of
// a code block ("(?{", "(??{", "(*{"; the item's start counts as a "("
// since the item is wrapped in one) gets a backslash. A backslash with the
// character after it is an escape already and is kept as typed.
QString QuotePerlItem(const QString& item) {
  auto opensCodeBlock = [&item](qsizetype at) {
    const QStringView rest = QStringView(item).mid(at);
    return rest.startsWith(u"?{") || rest.startsWith(u"??{") || rest.startsWith(u"*{");
  };
  QString out;
  bool afterOpening = true;  // the wrapping "(" stands before the item
  for (qsizetype i = 0; i < item.size(); ++i) {
    const QChar c = item[i];
    if (c == u'\\') {
      if (i + 1 == item.size()) {
        out += QStringLiteral("\\\\");
      } else {
        out += c;
        out += item[++i];
      }
      afterOpening = false;
      continue;
    }
    if (c == u'/' || c == u'$' || c == u'@' || (afterOpening && opensCodeBlock(i))) out += u'\\';
    out += c;
    afterOpening = c == u'(';
  }
  return out;
}
}  // namespace

// BuildControls has to run first, since Form_Load fills a text box and shows a page. The database
// is opened in here, so a failure raises its message box before the window itself is seen.
PostWizardForm::PostWizardForm(const PostWizardDatabase::Settings& settings, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      settings_(settings) {
  BuildControls();
  Form_Load();
}

PostWizardForm::~PostWizardForm() { Form_Unload(); }

void PostWizardForm::BuildControls() {
  setObjectName(QStringLiteral("PostWizardForm"));
  setWindowTitle(QString());
  setFixedSize(Units::TwipsToWholePixels(12000), Units::TwipsToWholePixels(9000));
  SetBackColour(this, WindowColour);

  TopBlueBar = new QLabel(this);
  TopBlueBar->setObjectName(QStringLiteral("TopBlueBar"));
  Place(TopBlueBar, 0, -15, 12795, 885);
  SetBackColour(TopBlueBar, Palette::DarkBlue);

  // The maker's word mark, drawn rather than shipped as a picture file.
  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Place(Image1, 0, 0, 3405, 810);
  {
    QPixmap mark(Image1->size());
    mark.fill(Qt::transparent);
    QPainter p(&mark);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::white);
    QFont f = Units::MakeFont(HeadingFace, 20, true);
    f.setItalic(true);
    p.setFont(f);
    p.drawText(mark.rect().adjusted(12, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Ostrevia"));
    Image1->setPixmap(mark);
  }

  Label3 =
      Named(FormKit::MakeLabel(this, 3420, 60, 7920, 750, Caption(Units::MakeFont(HeadingFace, 15.75, true), White),
                               QStringLiteral("Vaskor Post Wizard.\nFor ORV Internal Use Only")),
            QStringLiteral("Label3"));

  auto newPage = [this](const QString& name, double w, double h, bool border) {
    auto* f = new QFrame(this);
    f->setObjectName(name);
    f->resize(Units::TwipsToWholePixels(w), Units::TwipsToWholePixels(h));
    SetBackColour(f, PageColour);
    if (border) f->setFrameStyle(QFrame::Box | QFrame::Plain);
    f->hide();
    return f;
  };
  IndexFrm = newPage(QStringLiteral("IndexFrm"), 2790, 4515, false);
  AddPatchFrm = newPage(QStringLiteral("AddPatchFrm"), 11430, 8190, true);
  AddMsgFrm = newPage(QStringLiteral("AddMsgFrm"), 11370, 8085, true);

  // Page 1: the index.
  const QFont indexFont = Units::MakeFont(HeadingFace, 9.75, true);
  NewPatchBtn = NewDrawnButton(IndexFrm, QStringLiteral("NewPatchBtn"), QStringLiteral("Create new Patch"), 135, 510,
                               2490, 720, indexFont);
  NewMessageBtn = NewDrawnButton(IndexFrm, QStringLiteral("NewMessageBtn"), QStringLiteral("Create new Message"), 135,
                                 1410, 2490, 720, indexFont);
  ManageMessagesBtn = NewDrawnButton(IndexFrm, QStringLiteral("ManageMessagesBtn"), QStringLiteral("Manage Messages"),
                                     135, 2325, 2490, 720, indexFont);
  ManagePatchesBtn = NewDrawnButton(IndexFrm, QStringLiteral("ManagePatchesBtn"), QStringLiteral("Manage Patches"), 120,
                                    3255, 2490, 720, indexFont);

  // Page 2: the new patch.
  const QFont fieldFont = Units::MakeFont(HeadingFace, 9.75, true);
  struct Field {
    int box;
    int label;
    const char* caption;
    double labelPlace[4];
    double boxPlace[4];
  };
  const Field fields[] = {
      {0, 0, "Send Date", {210, 555, 2505, 345}, {2760, 555, 3375, 345}},
      {1, 1, "Title", {210, 960, 2505, 345}, {2760, 960, 3390, 345}},
      {2, 2, "Priority", {210, 1380, 2505, 345}, {2760, 1380, 3375, 345}},
      {3, 3, "URL", {210, 1800, 2505, 345}, {2760, 1785, 3390, 345}},
      {4, 4, "New Version", {210, 2205, 2505, 345}, {2760, 2205, 3390, 345}},
      {5, 5, "File Size (kb)", {210, 2610, 2505, 345}, {2760, 2610, 3375, 345}},
      {6,
       6,
       "Old Versions to apply this patch to (seperate with commas)",
       {210, 3030, 2505, 750},
       {2775, 3015, 7170, 765}},
      {12, 13, "Command Line Args", {225, 3885, 2505, 345}, {2790, 3870, 8280, 345}},
      {7, 7, "Marketing Variants that should get this patch", {180, 4965, 2580, 540}, {2820, 4950, 8190, 540}},
      {11, 11, "Languages that should see this patch", {180, 5610, 3540, 315}, {3780, 5595, 7230, 330}},
      {8, 8, "Countries that should see this patch", {195, 6000, 3555, 315}, {3810, 5985, 7200, 330}},
      {9, 9, "Cities that should see this patch", {225, 6375, 3525, 315}, {3825, 6360, 7200, 330}},
      {10, 10, "MID's that should see this patch", {225, 6765, 3525, 315}, {3825, 6750, 7200, 330}},
      {13, 15, "VKT Product Groupname", {6570, 2370, 1620, 540}, {8220, 2370, 2805, 540}},
  };
  for (const Field& f : fields) {
    const double* l = f.labelPlace;
    Label1[f.label] = Named(FormKit::MakeLabel(AddPatchFrm, l[0], l[1], l[2], l[3], Caption(fieldFont, White, true),
                                               QString::fromUtf8(f.caption)),
                            QStringLiteral("Label1_%1").arg(f.label));
    auto* box = Named(new QLineEdit(AddPatchFrm), QStringLiteral("Text1_%1").arg(f.box));
    Place(box, f.boxPlace[0], f.boxPlace[1], f.boxPlace[2], f.boxPlace[3]);
    box->setFont(Units::MakeFont(BoxFace, 8.25, false));
    SetBackColour(box, White);
    SetTextColour(box, Black);
    Text1[f.box] = box;
  }
  Text1[0]->setReadOnly(true);
  Text1[0]->setFont(Units::MakeFont(BoxFace, 8.25, true));
  SetBackColour(Text1[0], Palette::Silver);
  Text1[6]->setEnabled(false);
  Text1[12]->setEnabled(false);
  for (int i : {7, 8, 9, 10, 11}) Text1[i]->setText(QStringLiteral("ALL"));

  TitleLbl = Named(FormKit::MakeLabel(AddPatchFrm, 2115, 135, 6585, 330,
                                      Caption(Units::MakeFont(HeadingFace, 15.75, true), Black),
                                      QStringLiteral("Post a patch on the Server")),
                   QStringLiteral("TitleLbl"));
  AddPatchBackButton = NewDrawnButton(AddPatchFrm, QStringLiteral("AddPatchBackButton"), QStringLiteral("Back"), 9645,
                                      15, 1440, 300, Units::MakeFont(BoxFace, 8.25, false));
  AddPatchBackButton->SetCornerHPercent(0.14);

  Label1[14] = Named(FormKit::MakeLabel(AddPatchFrm, 6600, 525, 4440, 300, Caption(fieldFont, White, true),
                                        QStringLiteral("Release Notes")),
                     QStringLiteral("Label1_14"));
  TabStrip1 = new QTabBar(AddPatchFrm);
  TabStrip1->setObjectName(QStringLiteral("TabStrip1"));
  Place(TabStrip1, 6630, 840, 4425, 255);
  TabStrip1->setExpanding(false);
  TabStrip1->setDrawBase(false);
  TabStrip1->setFont(Units::MakeFont(BoxFace, 8.25, false));
  // The strip is one low row of tabs above the notes box; the style's own
  // tabs would stand taller than it.
  TabStrip1->setStyleSheet(QStringLiteral("QTabBar::tab { height: 15px; padding: 0px 8px; }"));
  TabStrip1->addTab(QStringLiteral("English"));
  TabStrip1->addTab(QStringLiteral("French"));
  TabStrip1->addTab(QStringLiteral("German"));
  Text3 = new QPlainTextEdit(AddPatchFrm);
  Text3->setObjectName(QStringLiteral("Text3"));
  Place(Text3, 6585, 1080, 4470, 1185);
  Text3->setFont(Units::MakeFont(BoxFace, 8.25, false));
  SetBackColour(Text3, White);
  SetTextColour(Text3, Black);
  // Tab moves on from the notes as from any box of a form; Ctrl+Tab types
  // a tab character, as in a multi-line box of a dialog.
  Text3->setTabChangesFocus(true);
  Text3->installEventFilter(this);

  AddOldVersionBtn = new QPushButton(AddPatchFrm);
  AddOldVersionBtn->setObjectName(QStringLiteral("AddOldVersionBtn"));
  Place(AddOldVersionBtn, 9960, 3015, 1065, 780);
  AddOldVersionBtn->setAccessibleName(QStringLiteral("ADD AN OLD VERSION"));
  // Enter presses the focused button, as Space does.
  AddOldVersionBtn->setAutoDefault(true);
  {
    // A push button draws its caption on one line; this one wraps, as the
    // caption of a narrow command button does.
    auto* caption = new QLabel(QStringLiteral("ADD AN OLD VERSION"), AddOldVersionBtn);
    caption->setGeometry(AddOldVersionBtn->rect().adjusted(2, 2, -2, -2));
    caption->setWordWrap(true);
    caption->setAlignment(Qt::AlignCenter);
    caption->setFont(Units::MakeFont(BoxFace, 8.25, false));
    caption->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  SubmitNewPatchBtn = new QPushButton(QStringLiteral("! Submit !"), AddPatchFrm);
  SubmitNewPatchBtn->setObjectName(QStringLiteral("SubmitNewPatchBtn"));
  Place(SubmitNewPatchBtn, 7320, 7305, 3465, 750);
  SubmitNewPatchBtn->setFont(Units::MakeFont(HeadingFace, 14.25, true));
  SubmitNewPatchBtn->setAutoDefault(true);
  SubmitNewPatchBtn->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: black; }")
                                       .arg(Units::ToQColor(Palette::Yellow).name()));

  Label2_0 = Named(FormKit::MakeLabel(AddPatchFrm, 465, 4260, 10305, 690,
                                      Caption(Units::MakeFont(HeadingFace, 12, true), Black),
                                      QStringLiteral("FILTERS - these determine who gets the path.  They should all "
                                                     "be comma seperated lists.    You may use the word ALL in any "
                                                     "of the boxes to include all.")),
                   QStringLiteral("Label2_0"));

  // Page 3: the new message.
  Label4 = Named(FormKit::MakeLabel(AddMsgFrm, 2895, 135, 6585, 330,
                                    Caption(Units::MakeFont(HeadingFace, 15.75, true), Black),
                                    QStringLiteral("Post a message on the Server")),
                 QStringLiteral("Label4"));
  Label5 =
      Named(FormKit::MakeLabel(AddMsgFrm, 45, 645, 2505, 345, Caption(fieldFont, White, true), QStringLiteral("Title")),
            QStringLiteral("Label5"));
  Text4 = Named(new QLineEdit(AddMsgFrm), QStringLiteral("Text4"));
  Place(Text4, 2595, 645, 3390, 345);
  SetBackColour(Text4, White);
  SetTextColour(Text4, Black);
  AddMsgBackButton = NewDrawnButton(AddMsgFrm, QStringLiteral("AddMsgBackButton"), QStringLiteral("Back"), 9735, 105,
                                    1440, 300, Units::MakeFont(BoxFace, 8.25, false));
  AddMsgBackButton->SetCornerHPercent(0.14);

  // Keys reach the window's focus widget even when its page is hidden, so a
  // button acts only while a person can see it and it is enabled.
  auto whenShown = [this](QWidget* control, auto action) {
    return [this, control, action] {
      if (control->isVisibleTo(this) && control->isEnabled()) action();
    };
  };
  for (ORVButton* b :
       {NewPatchBtn, NewMessageBtn, ManageMessagesBtn, ManagePatchesBtn, AddPatchBackButton, AddMsgBackButton})
    b->installEventFilter(this);
  // The send date is shown only; Tab passes it by.
  Text1[0]->setFocusPolicy(Qt::ClickFocus);
  // Tab follows the new-patch page from top to bottom: the fields of the
  // left column, the notes and the product group on the right, the old
  // versions, the filters, Submit, and the Back button last.
  const QList<QWidget*> patchOrder{
      Text1[1], Text1[2],  Text1[3], Text1[4],  Text1[5], TabStrip1, Text3,     Text1[13],         AddOldVersionBtn,
      Text1[6], Text1[12], Text1[7], Text1[11], Text1[8], Text1[9],  Text1[10], SubmitNewPatchBtn, AddPatchBackButton};
  for (qsizetype i = 1; i < patchOrder.size(); ++i) setTabOrder(patchOrder[i - 1], patchOrder[i]);
  setTabOrder(Text4, AddMsgBackButton);

  connect(NewPatchBtn, &ORVButton::Press, this, whenShown(NewPatchBtn, [this] { ShowPage(2); }));
  connect(NewMessageBtn, &ORVButton::Press, this, whenShown(NewMessageBtn, [this] { ShowPage(3); }));
  connect(AddPatchBackButton, &ORVButton::Press, this, whenShown(AddPatchBackButton, [this] { ShowPage(1); }));
  connect(AddMsgBackButton, &ORVButton::Press, this, whenShown(AddMsgBackButton, [this] { ShowPage(1); }));
  connect(AddOldVersionBtn, &QPushButton::clicked, this,
          whenShown(AddOldVersionBtn, [this] { AddOldVersionBtn_Click(); }));
  connect(SubmitNewPatchBtn, &QPushButton::clicked, this,
          whenShown(SubmitNewPatchBtn, [this] { SubmitNewPatchBtn_Click(); }));
  connect(TabStrip1, &QTabBar::currentChanged, this, [this] { TabStrip1_Click(); });
  connect(Text3, &QPlainTextEdit::textChanged, this, [this] { Text3_Change(); });
}

void PostWizardForm::Form_Load() {
  connectionName_ = QStringLiteral("PostWizardForm-") + QUuid::createUuid().toString(QUuid::Id128);
  if (!PostWizardDatabase::Open(DatabaseConnection, connectionName_, settings_, &connectionError_))
    GlobalsModule::ShowMessageBox(QStringLiteral("The server database cannot be opened: ") + connectionError_,
                                  MessageBoxes::vbOKOnly, QStringLiteral("/DEFAULT/"));
  Text1[0]->setText(Vb::Today().toString(QStringLiteral("yyyy-MM-dd")));
  ShowPage(1);
}

void PostWizardForm::Form_Unload() {
  if (DatabaseConnection.isOpen()) DatabaseConnection.close();
  DatabaseConnection = QSqlDatabase();
  if (QSqlDatabase::contains(connectionName_)) QSqlDatabase::removeDatabase(connectionName_);
}

void PostWizardForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  EmptyWindowTitle::Apply(this);
  if (centredOnScreen_) return;
  centredOnScreen_ = true;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - rect().center());
  }
}

void PostWizardForm::ShowPage(int Page) {
  IndexFrm->hide();
  AddPatchFrm->hide();
  AddMsgFrm->hide();
  switch (Page) {
    case 1: ShowFrame(IndexFrm); break;
    case 2: ShowFrame(AddPatchFrm); break;
    case 3: ShowFrame(AddMsgFrm); break;
    default: break;
  }
}

void PostWizardForm::ShowFrame(QFrame* Page) {
  Page->show();
  CenterFrame(Page);
  MoveFocusInto(Page);
}

void PostWizardForm::MoveFocusInto(QFrame* Page) {
  // Hiding a page does not take the focus from its control while a box holds
  // the keyboard; the first control of the page now shown takes it.
  QWidget* focus = focusWidget();
  if (focus && Page->isAncestorOf(focus) && focus->isVisibleTo(this) && focus->isEnabled()) return;
  QWidget* first = Page == AddPatchFrm ? Text1[1] : Page == AddMsgFrm ? static_cast<QWidget*>(Text4) : NewPatchBtn;
  first->setFocus(Qt::TabFocusReason);
}

bool PostWizardForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  if (watched == Text3) {
    if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ControlModifier) {
      Text3->insertPlainText(QStringLiteral("\t"));
      return true;
    }
    return false;
  }
  // A drawn button with the focus is pressed by Enter or Space, as a push
  // button of a form is.
  auto* button = qobject_cast<ORVButton*>(watched);
  const bool presses = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
  if (button && presses && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    if (!key->isAutoRepeat()) emit button->Press();
    return true;
  }
  return false;
}

void PostWizardForm::CenterFrame(QFrame* Page) {
  const double left = (Units::PixelsToTwips(width()) - Units::PixelsToTwips(Page->width())) / 2;
  const double bar = Units::PixelsToTwips(TopBlueBar->height());
  const double top = (Units::PixelsToTwips(height()) - bar - 400 - Units::PixelsToTwips(Page->height())) / 2 + bar;
  Page->move(Units::TwipsToWholePixels(left), Units::TwipsToWholePixels(top));
}

QString PostWizardForm::BuildPerlFilter(const QString& VariableName, const QString& BoxText) {
  QString text = BoxText;
  text.replace(QStringLiteral("\r\n"), QStringLiteral(","));
  if (Vb::Trim(Vb::UCase(text)) == u"ALL,") return QString();
  QString variable = VariableName;
  if (!variable.startsWith(u'$')) variable.prepend(u'$');
  QStringList written;
  for (const QString& item : text.split(u','))
    // "Canada, France": the blank after the comma is no part of the item.
    if (const QString trimmed = Vb::Trim(item); !trimmed.isEmpty()) written << u'(' + QuotePerlItem(trimmed) + u')';
  return variable + QStringLiteral(" =~ m/.*?(") + written.join(u'|') + QStringLiteral(").*?/i");
}

// Holds only the columns of the patch row itself. Filters, old versions and notes go into rows of
// their own, which PostPatchRows writes afterwards.
std::unique_ptr<PostingObject> PostWizardForm::BuildPatchRecord() {
  auto bag = std::make_unique<PostingObject>();
  // Taken at the time of posting, so a window left open overnight posts the new day although box 0
  // still shows the day it was opened.
  bag->AddNameValuePair(QStringLiteral("senddate"), Vb::Today().toString(QStringLiteral("yyyy-MM-dd")));
  bag->AddNameValuePair(QStringLiteral("title"), Text1[1]->text());
  bag->AddNameValuePair(QStringLiteral("priority"), Text1[2]->text());
  bag->AddNameValuePair(QStringLiteral("fileurl"), Text1[3]->text());
  bag->AddNameValuePair(QStringLiteral("newversion"), Text1[4]->text());
  bag->AddNameValuePair(QStringLiteral("filesize"), Text1[5]->text());
  bag->AddNameValuePair(QStringLiteral("commandlineargs"), Text1[12]->text());
  return bag;
}

// The part that all filter rows of a patch share; BuildFilterRecords adds the expression. PatchID
// must be the number of a patch row already written.
std::unique_ptr<PostingObject> PostWizardForm::NewFilterRecord(qint32 PatchID) {
  auto bag = std::make_unique<PostingObject>();
  bag->AddNameValuePair(QStringLiteral("PatchID"), QString::number(PatchID));
  bag->AddNameValuePair(QStringLiteral("MessageID"), QStringLiteral("NULL"));
  bag->AddNameValuePair(QStringLiteral("Description"), QStringLiteral("PostWizard Auto-Generated Filter"));
  return bag;
}

std::vector<std::unique_ptr<PostingObject>> PostWizardForm::BuildFilterRecords(qint32 PatchID) {
  // Pairs each filter box with the Perl variable its expression tests. The numbers are those of
  // the Text1 boxes, so both have to change together.
  const std::pair<int, const char*> boxes[] = {
      {7, "$MarketingVariant"}, {8, "$Country"}, {9, "$City"}, {10, "$MID"}, {11, "$Language"}};
  std::vector<std::unique_ptr<PostingObject>> list;
  for (const auto& [box, variable] : boxes) {
    auto bag = NewFilterRecord(PatchID);
    bag->AddNameValuePair(QStringLiteral("PerlExp"),
                          BuildPerlFilter(QString::fromLatin1(variable), Text1[box]->text()));
    // A box that yields no expression adds no row, so the list can hold fewer entries than there
    // are boxes.
    if (!bag->GetValue(QStringLiteral("PerlExp")).AsString().isEmpty()) list.push_back(std::move(bag));
  }
  return list;
}

// Fills each version up to five parts with ".*", one for each dot short of four: 7.1 has one dot
// and becomes 7.1.*.*.*, and 6.*.1 becomes 6.*.1.*.*. A version that already has four dots or more
// stays as it is. The loop takes each item by value because it is lengthened in place.
std::vector<std::unique_ptr<PostingObject>> PostWizardForm::BuildOldVersionRecords(qint32 PatchID) {
  std::vector<std::unique_ptr<PostingObject>> list;
  for (QString item : Text1[6]->text().split(u',')) {
    // An empty item ("6.0,,7.1") is no version; a row for it would match nothing.
    if (Vb::Trim(item).isEmpty()) continue;
    while (GeneralFunctions::CountCharOccurrences(item, QStringLiteral(".")) < 4) item += QStringLiteral(".*");
    auto bag = std::make_unique<PostingObject>();
    bag->AddNameValuePair(QStringLiteral("PatchID"), QString::number(PatchID));
    bag->AddNameValuePair(QStringLiteral("VersionPattern"), item);
    list.push_back(std::move(bag));
  }
  return list;
}

// One row carries all three languages. It holds no patch number, so product group and version are
// what the notes can be found by; that is also why this builder, unlike the filter and old-version
// ones, takes no PatchID.
std::unique_ptr<PostingObject> PostWizardForm::BuildReleaseNotesRecord() {
  auto bag = std::make_unique<PostingObject>();
  bag->AddNameValuePair(QStringLiteral("ProductGroup"), Vb::Trim(Text1[13]->text()));
  bag->AddNameValuePair(QStringLiteral("enNotes"), EnglishNotes);
  bag->AddNameValuePair(QStringLiteral("frNotes"), FrenchNotes);
  bag->AddNameValuePair(QStringLiteral("geNotes"), GermanNotes);
  bag->AddNameValuePair(QStringLiteral("version"), Vb::Trim(Text1[4]->text()));
  return bag;
}

void PostWizardForm::AddOldVersionBtn_Click() {
  // An input box without a title of its own carries the program's title.
  const QString answer =
      MessageBoxes::Current().ShowInputBox(QStringLiteral("Please enter the old version.  Format #.#.#.#.#"),
                                           StringTable::GetResourceString(StrVaskorUtility), QString());
  const QString version = Vb::Trim(answer);
  if (version.isEmpty()) return;
  if (!IsOldVersion(version)) {
    GlobalsModule::ShowMessageBox(
        QStringLiteral("\"%1\" is not an old version.  Format #.#.#.#.# (digits or *)").arg(answer),
        MessageBoxes::vbOKOnly, QStringLiteral("/DEFAULT/"));
    return;
  }
  QString text = Text1[6]->text();
  if (!Vb::Trim(text).isEmpty()) text += u',';
  Text1[6]->setText(text + version);
}

// The tab being left needs no saving, since Text3_Change has stored each edit already. Setting the
// text fires that handler once more, but the new tab is current by then, so the note is only
// written back to itself.
void PostWizardForm::TabStrip1_Click() {
  const QString caption = TabStrip1->tabText(TabStrip1->currentIndex());
  if (caption == u"English")
    Text3->setPlainText(EnglishNotes);
  else if (caption == u"French")
    Text3->setPlainText(FrenchNotes);
  else if (caption == u"German")
    Text3->setPlainText(GermanNotes);
}

// Keeps the editor within 4000 UTF-16 units and stores its text under the current tab. The cut
// always falls at the end of the whole text, even when the surplus was typed or pasted in the
// middle.
void PostWizardForm::Text3_Change() {
  constexpr int MaxLength = 4000;
  if (Text3->toPlainText().size() > MaxLength) {
    // Without the block, setPlainText would emit textChanged and enter this handler again from
    // within itself. The block ends with these braces, so later edits are seen as usual.
    const QSignalBlocker block(Text3);
    Text3->setPlainText(Text3->toPlainText().left(MaxLength));
    // Replacing the text puts the cursor at the start; the user was typing, so it goes back to the
    // end.
    Text3->moveCursor(QTextCursor::End);
  }
  const QString caption = TabStrip1->tabText(TabStrip1->currentIndex());
  if (caption == u"English")
    EnglishNotes = Text3->toPlainText();
  else if (caption == u"French")
    FrenchNotes = Text3->toPlainText();
  else if (caption == u"German")
    GermanNotes = Text3->toPlainText();
}

void PostWizardForm::SubmitNewPatchBtn_Click() {
  QString message;
  const std::pair<int, const char*> required[] = {{1, "Must have title"},
                                                  {2, "Must have priority"},
                                                  {3, "Must have fileurl"},
                                                  {4, "Must have new version"},
                                                  {5, "Must have filesize"},
                                                  {6, "Must have old versions"},
                                                  {13, "Must have VKT product groupname"}};
  for (const auto& [box, text] : required)
    if (Text1[box]->text().isEmpty()) message = QString::fromLatin1(text);
  if (!message.isEmpty()) {
    GlobalsModule::ShowMessageBox(message + QStringLiteral(" - NOT POSTED"), MessageBoxes::vbOKOnly,
                                  QStringLiteral("/DEFAULT/"));
    return;
  }
  const QString posted = PostPatchRows();
  if (posted.isEmpty()) return;
  GlobalsModule::ShowMessageBox(posted, MessageBoxes::vbOKOnly, QStringLiteral("/DEFAULT/"));
  ShowPage(1);
}

QStringList PostWizardForm::PatchFields() const {
  QStringList fields;
  for (const QLineEdit* box : Text1) fields << box->text();
  return fields << EnglishNotes << FrenchNotes << GermanNotes;
}

QString PostWizardForm::PostPatchRows() {
  const auto Tell = [](const QString& prompt) {
    GlobalsModule::ShowMessageBox(prompt, MessageBoxes::vbOKOnly, QStringLiteral("/DEFAULT/"));
  };
  const QString notPosted = QStringLiteral(" - NOT POSTED");
  // A server that restarted or a network that dropped leaves the connection
  // dead; it is opened again before anything of the patch is sent, never
  // after, so a submit is never repeated behind the staff's back.
  if (!PostWizardDatabase::IsReachable(DatabaseConnection) &&
      !PostWizardDatabase::Reopen(DatabaseConnection, connectionName_, settings_, &connectionError_)) {
    Tell(QStringLiteral("The server database cannot be reached: ") + connectionError_ +
         QStringLiteral("\nNothing of this patch was written. Every field is kept, and a later Submit will try "
                        "again") +
         notPosted);
    return QString();
  }
  // The last submit's COMMIT went out but its answer was lost: the patch may
  // stand on the server. Its ID tells, now that the server answers again;
  // the same fields are then not posted a second time.
  if (unconfirmed_) {
    QSqlQuery look(DatabaseConnection);
    look.setForwardOnly(true);
    const bool asked = look.prepare(QStringLiteral("SELECT ID FROM orv_TLN_Patches WHERE ID = ?")) &&
                       (look.addBindValue(unconfirmed_->PatchID), look.exec());
    if (!asked) {
      Tell(QStringLiteral("Error posting data to server: ") + look.lastError().text() +
           QStringLiteral("\nWhether the last patch was written cannot be told yet. Every field is kept, and a "
                          "later Submit will try again") +
           notPosted);
      return QString();
    }
    const bool written = look.next();
    const UnconfirmedPatch last = *unconfirmed_;
    unconfirmed_.reset();
    if (written && last.Fields == PatchFields())
      return QStringLiteral(
                 "This patch was written by the last Submit (patch %1), whose answer was lost on the "
                 "way; it is not posted again.")
          .arg(last.PatchID);
  }
  // The filter, old-version and notes rows only make sense with their patch
  // row, so the patch goes in whole or not at all.
  if (!DatabaseConnection.transaction()) {
    Tell(QStringLiteral("Error posting data to server: ") + DatabaseConnection.lastError().text() + notPosted);
    return QString();
  }
  auto failed = [&] {
    DatabaseConnection.rollback();
    Tell(QStringLiteral("Nothing of this patch was written") + notPosted);
    return QString();
  };

  const qint32 patchID = BuildPatchRecord()->POST(QStringLiteral("orv_TLN_Patches"), DatabaseConnection, true);
  if (patchID == 0) return failed();
  for (const auto& bag : BuildFilterRecords(patchID)) {
    bag->POST(QStringLiteral("orv_TLN_Filters"), DatabaseConnection, false);
    if (bag->LastPostFailed()) return failed();
  }
  for (const auto& bag : BuildOldVersionRecords(patchID)) {
    bag->POST(QStringLiteral("orv_TLN_OldVersionPatterns"), DatabaseConnection, false);
    if (bag->LastPostFailed()) return failed();
  }
  auto notes = BuildReleaseNotesRecord();
  notes->POST(QStringLiteral("orv_TLN_ReleaseNotes"), DatabaseConnection, false);
  if (notes->LastPostFailed()) return failed();

  if (!DatabaseConnection.commit()) {
    const QString text = DatabaseConnection.lastError().text();
    DatabaseConnection.rollback();
    // A server that still answers refused the COMMIT and took the patch
    // back. Without an answer the patch may or may not have been written.
    if (PostWizardDatabase::IsReachable(DatabaseConnection)) {
      Tell(QStringLiteral("Error posting data to server: ") + text +
           QStringLiteral("\nNothing of this patch was written") + notPosted);
      return QString();
    }
    unconfirmed_ = UnconfirmedPatch{patchID, PatchFields()};
    Tell(QStringLiteral("Error posting data to server: ") + text +
         QStringLiteral("\nThe connection was lost while the server wrote this patch (patch %1), so it may or may "
                        "not have been written. Every field is kept; a later Submit first looks for patch %1 on "
                        "the server and does not post the same fields again when it is there - NOT CONFIRMED")
             .arg(patchID));
    return QString();
  }
  return QStringLiteral("Posted Successfully");
}
