// What a normal window gets from the system, for the borderless main window:
// one drawn control (or one face-and-frame pair) in the hover look at a
// time, dragging by the top edge, key strokes and the mouse wheel for the
// message display, and the commands of the buttons and links.
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "controls/InputCodes.h"
#include "controls/ORVButton.h"
#include "controls/ORVDisplayBox.h"
#include "controls/Units.h"
#include "core/CommandLineSwitches.h"
#include "core/GeneralFunctionsFiles.h"
#include "core/GlobalsModule.h"
#include "platform/x11/WindowProcedure.h"
#include "ui/LabelMouse.h"
#include "ui/TrellanForm.h"

void TrellanForm::ConnectWindowBehaviour() {
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);

  // The patch run: the bar's repaint, the overlay's answers, the debug button.
  ProgressBarTimer->OnTimer = [this] { ProgressBarTimer_Timer(); };
  connect(ProceedWithUpgradeBtn, &ORVButton::Press, this, [this] { ProceedWithUpgradeBtn_Press(); });
  connect(CancelUpgradeBtm, &ORVButton::Press, this, [this] { CancelUpgradeBtm_Press(); });
  connect(DebugButton, &QPushButton::clicked, this, [this] { DebugButton_Click(); });

  // Message actions.
  connect(MessagesDisplayBox, &ORVDisplayBox::Click, this,
          [this](const QString& ClickedOn, const CellAttachment& AttachedData) {
            MessagesDisplayBox_Click(ClickedOn, AttachedData);
          });
  RunMsgEventTimer->OnTimer = [this] { RunMsgEventTimer_Timer(); };

  // Hover: a single control keeps its own id, a pair both of its ids.
  connect(MessagesDisplayBox, &ORVDisplayBox::MouseOver, this,
          [this] { InformAllOfMouseElsewhere(MessagesDisplayBox->GetRandID()); });
  for (ORVButton* single : {ProgressBar, BackButton, CancelButton})
    connect(single, &ORVButton::MouseOver, this, [this, single] { InformAllOfMouseElsewhere(single->GetRandID()); });
  for (ORVButton** pair : {CloseButton, DownloadButton, XButton, RefreshButton, HelpButton, HelpButton2})
    for (int i = 0; i < 2; ++i)
      connect(pair[i], &ORVButton::MouseOver, this, [this, pair] { InformAllExceptPair(pair); });
  for (QLabel* label : {PatchSequenceEstTimeLbl, PatchSequenceLabel, RevisionNotesLbl, AdvancedOptionsLbl})
    LabelMouse::On(label).Move = [this](const QPointF&) { InformAllOfMouseElsewhere(); };

  // The drag bar.
  LabelMouse& drag = LabelMouse::On(DragBar);
  drag.Down = [this](const QPointF& at) { DragBar_MouseDown(at); };
  drag.Move = [this](const QPointF& at) { DragBar_MouseMove(at); };
  drag.Up = [this](const QPointF&) { DragBar_MouseUp(); };

  // Commands.
  const auto exclusive = [this](std::function<void()> Carry) {
    return [this, Carry] { Dispatch(Action::Exclusive, Carry); };
  };
  for (qint16 i = 0; i < 2; ++i) {
    connect(CloseButton[i], &ORVButton::Press, this, [this, i] { CloseButton_Press(i); });
    connect(XButton[i], &ORVButton::Press, this, [this, i] { XButton_Press(i); });
    connect(HelpButton[i], &ORVButton::Press, this, [this, i] { HelpButton_Press(i); });
    connect(HelpButton2[i], &ORVButton::Press, this, [this, i] { HelpButton2_Press(i); });
    connect(DownloadButton[i], &ORVButton::Press, this, exclusive([this, i] { DownloadButton_Press(i); }));
    connect(RefreshButton[i], &ORVButton::Press, this, exclusive([this, i] { RefreshButton_Press(i); }));
  }
  connect(CancelButton, &ORVButton::Press, this, [this] { CancelButton_Press(); });
  connect(BackButton, &ORVButton::Press, this, exclusive([this] { BackButton_Press(); }));
  LabelMouse::On(WebLink).Click = [this] { WebLink_Click(); };
  LabelMouse::On(MessageHistoryLbl).Click = exclusive([this] { MessageHistoryLbl_Click(); });
  LabelMouse::On(RevisionNotesLbl).Click = exclusive([this] { ShowRevisionNotes(); });
  LabelMouse::On(AdvancedOptionsLbl).Click = exclusive([this] { ShowAdvancedUpgrade(); });
}

void TrellanForm::Dispatch(Action Kind, const std::function<void()>& Carry) {
  if (Kind == Action::Exclusive) {
    if (Engine->WorkInProgress()) return;
    const UpdateEngine::WorkScope work = Engine->BeginWork();
    Carry();
    return;
  }
  Carry();
}

// ---- hover ----

void TrellanForm::InformAllOfMouseElsewhere(float ExceptRndID, float ExceptRndID2) {
  // The controls whose hover look differs from their normal look, in this
  // order; the display box passes the call on to its scroll parts.
  for (ORVButton** pair : {XButton, CloseButton, HelpButton, HelpButton2, DownloadButton})
    for (int i = 0; i < 2; ++i) pair[i]->MouseElsewhere(ExceptRndID, ExceptRndID2);
  BackButton->MouseElsewhere(ExceptRndID, ExceptRndID2);
  CancelButton->MouseElsewhere(ExceptRndID, ExceptRndID2);
  for (ORVButton** pair : {RefreshButton, SettingsButton, SettingsCancelButton, SettingsOKButton})
    for (int i = 0; i < 2; ++i) pair[i]->MouseElsewhere(ExceptRndID, ExceptRndID2);
  for (ORVButton* row : SettingBackground) row->MouseElsewhere(ExceptRndID, ExceptRndID2);
  MessagesDisplayBox->MouseElsewhere(ExceptRndID, ExceptRndID2);
}

void TrellanForm::InformAllExceptPair(ORVButton* const pair[2]) {
  InformAllOfMouseElsewhere(pair[0]->GetRandID(), pair[1]->GetRandID());
}

void TrellanForm::mouseMoveEvent(QMouseEvent* event) {
  InformAllOfMouseElsewhere();
  event->accept();
}

// ---- drag ----

void TrellanForm::DragBar_MouseDown(const QPointF& Position) {
  Dragging = true;
  DragStartX = static_cast<float>(Position.x());
  DragStartY = static_cast<float>(Position.y());
}

void TrellanForm::DragBar_MouseMove(const QPointF& Position) {
  InformAllOfMouseElsewhere();
  if (!Dragging) return;
  // The window's place is kept in twips; the pointer's offset is in pixels.
  const double left = Units::PixelsToTwips(x()) + Units::PixelsToTwips(Position.x() - DragStartX);
  const double top = Units::PixelsToTwips(y()) + Units::PixelsToTwips(Position.y() - DragStartY);
  move(Units::TwipsToPixelRect(left, top, 0, 0).topLeft());
}

void TrellanForm::DragBar_MouseUp() { Dragging = false; }

// ---- keys and wheel ----

void TrellanForm::keyPressEvent(QKeyEvent* event) {
  InputCodes::DeliverKey(*event, [this](short& KeyCode, short& Shift) { Form_KeyDown(KeyCode, Shift); });
}

void TrellanForm::keyReleaseEvent(QKeyEvent* event) {
  InputCodes::DeliverKey(*event, [this](short& KeyCode, short& Shift) { Form_KeyUp(KeyCode, Shift); });
}

void TrellanForm::Form_KeyDown(short& KeyCode, short& Shift) {
  MessagesDisplayBox->UserControl_KeyDown(KeyCode, Shift);
}

void TrellanForm::Form_KeyUp(short& KeyCode, short& Shift) { MessagesDisplayBox->UserControl_KeyUp(KeyCode, Shift); }

qint32 TrellanForm::WindowProc(quint32 hw, quint32 uMsg, qint32 wParam, qint32 lParam) {
  if (uMsg == WindowProcedure::WM_MOUSEWHEEL) {
    // The signed distance stands in the high half, so the sign of the whole
    // word is the direction: away from the user scrolls up. One line a
    // message, whatever the distance.
    if (wParam > 0)
      MessagesDisplayBox->UpButton_Press();
    else
      MessagesDisplayBox->DownButton_Press();
    return 0;
  }
  return WindowProcedure::CallWindowProc(lpPrevWndProc, hw, uMsg, wParam, lParam);
}

// ---- commands ----

void TrellanForm::CloseButton_Press(qint16) { CloseUtility(); }

void TrellanForm::XButton_Press(qint16) { CloseUtility(); }

void TrellanForm::HelpButton_Press(qint16) {
  InformAllExceptPair(HelpButton);
  SetTopmost(false);
  GlobalsModule::ShowHelpFile();
}

void TrellanForm::HelpButton2_Press(qint16) {
  InformAllExceptPair(HelpButton2);
  SetTopmost(false);
  GlobalsModule::ShowHelpFile();
}

void TrellanForm::DownloadButton_Press(qint16) { Engine->DownloadPatches(false, QString()); }

void TrellanForm::CancelButton_Press() { Engine->CancelButton_Press(); }

void TrellanForm::BackButton_Press() {
  MessagesTitle->setText(QString());
  ProgressBar->hide();
  // After a run the offers and messages have changed on the server.
  if (CANCELED || FINISHEDUPDATE) RefreshAllDataFromServer();
  if (SHOWINGHISTORYDETAILS)
    ShowMessageHistory();
  else
    ShowMessageList();
}

void TrellanForm::RefreshButton_Press(qint16) {
  // A refresh after the return from the copy asks for the utility's own
  // patches again.
  ReturnCloneMode = false;
  RefreshAllDataFromServer();
  update();
}

void TrellanForm::WebLink_Click() {
  // The maker's address is usually written without a scheme; the browser
  // opener takes only http and https, so it opens as the Windows shell
  // would open it, as a web page.
  QString address = WebLink->text();
  if (!address.contains(QLatin1String("://"))) address.prepend(QLatin1String("http://"));
  GeneralFunctions::OpenUrlInBrowserWindow(address, true, 0);
}

void TrellanForm::MessageHistoryLbl_Click() { ShowMessageHistory(); }
