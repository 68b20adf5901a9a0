// The pop-up message window: its controls at their places, its load and
// unload, the OK button and the close cross, the link and the hover reset.
#include "ui/PopupMessageForm.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>

#include "controls/FormKit.h"
#include "controls/LineControl.h"
#include "controls/ORVButton.h"
#include "controls/ORVDisplayBox.h"
#include "controls/Units.h"
#include "core/GeneralFunctionsFiles.h"
#include "ui/TrellanForm.h"

namespace {

using FormKit::ButtonLook;
using FormKit::MakeButton;
using FormKit::Place;
using namespace Palette;

}  // namespace

PopupMessageForm::PopupMessageForm(TrellanForm& Owner)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), owner_(&Owner) {
  setFixedSize(Units::TwipsToPixelRect(0, 0, 8835, 4665).size());
  FormKit::SetRoles(this, {QPalette::Window}, DarkBlue);
  setAutoFillBackground(true);
  setMouseTracking(true);

  // Back to front. A button whose hover colour is its fill does not change
  // under the pointer.
  const ButtonLook panel{.fill = White, .hover = White, .cornerW = 0.025, .cornerH = 0.025};
  ButtonLook title = panel;
  title.fill = title.hover = PopupTitleBlue;
  TitleBackground = MakeButton(this, 75, 45, 8670, 315, title);
  TitleLabel = FormKit::MakeLabel(TitleBackground, 150, 0, 8310, 315,
                                  {.font = Units::MakeFont(QStringLiteral("Arial"), 12, true), .text = White});

  const ButtonLook crossFrame{.fill = Slate, .hover = Slate, .cornerW = 0.45, .cornerH = 0.45};
  ButtonLook cross = crossFrame;
  cross.fill = DarkBlue;
  cross.hover = Red;
  XButton[1] = MakeButton(this, 8475, 45, 345, 345, crossFrame, QStringLiteral("X"));
  XButton[0] = MakeButton(this, 8505, 75, 285, 285, cross);
  new LineControl(XButton[0], 60, 60, 210, 210, 2, White);
  new LineControl(XButton[0], 60, 210, 210, 60, 2, White);

  ORVButton1 = MakeButton(this, 75, 405, 8685, 3795, panel);
  ORVDisplayBox1 = new ORVDisplayBox(ORVButton1);
  Place(ORVDisplayBox1, 120, 60, 8460, 3915);

  LinkBackground = MakeButton(this, 60, 4275, 8730, 315, panel);
  WebLink = FormKit::MakeLabel(LinkBackground, 105, 30, 8475, 270,
                               {.font = Units::MakeFont(QStringLiteral("Arial"), 9.75, true, false, true),
                                .text = Blue,
                                .align = Qt::AlignHCenter});
  WebLink->setCursor(Owner.HandPointer());
  WebLink->installEventFilter(this);

  ButtonLook okFrame{.fill = DarkGreen, .hover = DarkGreen};
  okFrame.font = Units::MakeFont(QStringLiteral("MS Sans Serif"), 12, true);
  ButtonLook okFace = okFrame;
  okFace.fill = Green;
  okFace.hover = LightGreen;
  OkButton[0] = MakeButton(this, 7350, 4095, 1050, 420, okFrame, QStringLiteral("OK"));
  OkButton[1] = MakeButton(OkButton[0], 30, 30, 990, 360, okFace, QStringLiteral("OK"));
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
