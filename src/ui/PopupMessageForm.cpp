// The pop-up message window: its controls at their places, its load and
// unload, the OK button and the close cross, the link and the hover reset.
#include "ui/PopupMessageForm.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>

#include "controls/LineControl.h"
#include "controls/ORVButton.h"
#include "controls/ORVDisplayBox.h"
#include "controls/Units.h"
#include "core/GeneralFunctionsFiles.h"
#include "ui/TrellanForm.h"

namespace {

// Units::ToQColor takes these as blue-green-red values with red in the lowest byte. 7998482 is
// 0x7A0C12, so blue 122, green 12, red 18; LinkBlue, 0xFF0000, is therefore pure blue and 255 pure
// red.
constexpr quint32 DarkBlue = 7998482;
constexpr quint32 TitleBlue = 15373710;
constexpr quint32 Slate = 10704974;
constexpr quint32 Red = 255;
constexpr quint32 White = 16777215;
constexpr quint32 LinkBlue = 16711680;
constexpr quint32 DarkGreen = 16384;
constexpr quint32 Green = 32768;
constexpr quint32 LightGreen = 49152;

// Coordinates are relative to the widget's parent, because setGeometry counts from there. The
// title bar at 75, 45 twips lands on pixel 5, 3.
void Place(QWidget* w, double left, double top, double width, double height) {
  w->setGeometry(Units::TwipsToPixelRect(left, top, width, height));
}

// A drawn button whose look changes under the pointer only when a hover
// colour is given.
ORVButton* Button(QWidget* container, double left, double top, double width, double height, quint32 fill,
                  quint32 hover, double corners, const QString& caption = QString()) {
  // The container owns the button. A button that should look the same under the pointer gets its
  // fill colour as hover colour too, because the hover colour is set in either case.
  auto* b = new ORVButton(container);
  Place(b, left, top, width, height);
  b->SetCornerWPercent(corners);
  b->SetCornerHPercent(corners);
  b->SetFillColour(fill);
  b->SetOverFillColour(hover);
  b->SetCaption(caption);
  b->Refresh();
  return b;
}

// Plain text keeps characters such as < in a message from being read as markup. Callers pass only
// the horizontal alignment; the top alignment is added here.
QLabel* Label(QWidget* container, double left, double top, double width, double height, const QFont& font,
              quint32 text, Qt::Alignment align) {
  auto* l = new QLabel(container);
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  l->setFont(font);
  l->setAlignment(align | Qt::AlignTop);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, Units::ToQColor(text));
  l->setPalette(pal);
  Place(l, left, top, width, height);
  return l;
}

}  // namespace

// The window has no Qt parent, so destroying the main window does not delete it; its life ends
// through Unload.
PopupMessageForm::PopupMessageForm(TrellanForm& Owner)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), owner_(&Owner) {
  // 8835 x 4665 twips make 589 x 311 pixels, a little less than the nominal size CascadePosition
  // centres with.
  setFixedSize(Units::TwipsToPixelRect(0, 0, 8835, 4665).size());
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Units::ToQColor(DarkBlue));
  setPalette(pal);
  setAutoFillBackground(true);
  // Without tracking, Qt reports moves only while a button is held, and mouseMoveEvent could not
  // drop the hover look.
  setMouseTracking(true);

  // Back to front.
  TitleBackground = Button(this, 75, 45, 8670, 315, TitleBlue, TitleBlue, 0.025);
  TitleLabel = Label(TitleBackground, 150, 0, 8310, 315, Units::MakeFont(QStringLiteral("Arial"), 12, true), White,
                     Qt::AlignLeft);

  // Siblings made later lie on top, so the frame has to come before its face. The face starts 30
  // twips further in, which leaves a border of 2 pixels. Its two crossing lines draw the cross.
  XButton[1] = Button(this, 8475, 45, 345, 345, Slate, Slate, 0.45, QStringLiteral("X"));
  XButton[0] = Button(this, 8505, 75, 285, 285, DarkBlue, Red, 0.45);
  new LineControl(XButton[0], 60, 60, 210, 210, 2, White);
  new LineControl(XButton[0], 60, 210, 210, 60, 2, White);

  ORVButton1 = Button(this, 75, 405, 8685, 3795, White, White, 0.025);
  ORVDisplayBox1 = new ORVDisplayBox(ORVButton1);
  Place(ORVDisplayBox1, 120, 60, 8460, 3915);

  LinkBackground = Button(this, 60, 4275, 8730, 315, White, White, 0.025);
  WebLink = Label(LinkBackground, 105, 30, 8475, 270, Units::MakeFont(QStringLiteral("Arial"), 9.75, true, false, true),
                  LinkBlue, Qt::AlignHCenter);
  WebLink->setCursor(Owner.HandPointer());
  // A plain-text QLabel has no click signal, so eventFilter watches its mouse events instead.
  WebLink->installEventFilter(this);

  const QFont okFont = Units::MakeFont(QStringLiteral("MS Sans Serif"), 12, true);
  // Index 0 is the frame here and index 1 the face, the reverse of XButton. The face is a child of
  // the frame, so hiding or showing OkButton[0] takes both along.
  OkButton[0] = Button(this, 7350, 4095, 1050, 420, DarkGreen, DarkGreen, ORVButton::DefaultCornerPercent,
                       QStringLiteral("OK"));
  OkButton[0]->SetFont(okFont);
  OkButton[1] = Button(OkButton[0], 30, 30, 990, 360, Green, LightGreen, ORVButton::DefaultCornerPercent,
                       QStringLiteral("OK"));
  OkButton[1]->SetFont(okFont);
  OkButton[0]->hide();

  // The face lies on its frame, so a click on the visible button mostly
  // lands on the face: both members close the window.
  for (qint16 i = 0; i < 2; ++i) {
    connect(OkButton[i], &ORVButton::Press, this, [this, i] { OkButton_Press(i); });
    connect(XButton[i], &ORVButton::Press, this, [this, i] { XButton_Press(i); });
  }
  connect(ORVDisplayBox1, &ORVDisplayBox::MouseOver, this, [this] { DropButtonHover(); });

  // Load.
  ORVDisplayBox1->DeleteAll();
  hide();
}

PopupMessageForm::~PopupMessageForm() = default;

// With Critical 3 and Step 30 the offsets are -30, 0 and 30. On a 1024 x 768 screen the second
// pop-up stands at 212, 220.5 and the first at 182, 190.5. An even number has no middle one: two
// messages get -15 and 15.
QPointF PopupMessageForm::CascadePosition(int k, int Critical, int Step, int Width, int Height) {
  // The cascade is centred on the screen's centre: the middle one of the
  // critical messages stands there.
  const double offset = ((k - 1) - (Critical - 1) / 2.0) * Step;
  return QPointF((Width - NominalWidth) / 2.0 + offset, (Height - NominalHeight) / 2.0 + offset);
}

void PopupMessageForm::Unload() {
  // The cross, the OK button and closeEvent all end here, and a second call may come before the
  // object is deleted. The guard keeps the owner's count from going down twice.
  if (done) return;
  hide();
  if (owner_) owner_->PopupsOpenCount = static_cast<qint16>(owner_->PopupsOpenCount - 1);
  done = true;
  // The call usually comes from a signal of a child button, so deleting at once would destroy the
  // sender while it is still running.
  deleteLater();
}

void PopupMessageForm::OkButton_Press(qint16) { Unload(); }

void PopupMessageForm::XButton_Press(qint16) { Unload(); }

void PopupMessageForm::WebLink_Click() {
  if (!WebLinkvalue.isEmpty()) GeneralFunctions::OpenUrlInBrowserWindow(WebLinkvalue, true, 0);
}

void PopupMessageForm::DropButtonHover() {
  for (ORVButton* b : {OkButton[0], OkButton[1], XButton[0], XButton[1]}) b->MouseElsewhere();
}

void PopupMessageForm::mouseMoveEvent(QMouseEvent* event) {
  DropButtonHover();
  event->accept();
}

void PopupMessageForm::closeEvent(QCloseEvent* event) {
  // Closed from outside (the window manager): unloaded like by the cross.
  event->ignore();
  // The refused event keeps Qt from closing the window by itself; hiding and counting out stay in
  // one place.
  Unload();
}

bool PopupMessageForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == WebLink && event->type() == QEvent::MouseButtonRelease) {
    // The position is relative to the label. A press that is dragged off the link and released
    // outside it opens nothing.
    if (WebLink->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) WebLink_Click();
    return true;
  }
  // A plain-text label would ignore the press and Qt would pass it on to LinkBackground; taking it
  // here stops that.
  if (watched == WebLink && event->type() == QEvent::MouseButtonPress) return true;
  return QWidget::eventFilter(watched, event);
}
