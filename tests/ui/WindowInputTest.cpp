// The borderless main window's own input: one hovered control (or pair) at
// a time across the window, dragging by the top edge, key strokes and the
// mouse wheel reaching the message display once, and the commands of the
// buttons and links, all driven by synthetic events on the real widgets.
#include <QLabel>
#include <QSet>
#include <QWheelEvent>
#include <QWindow>
#include <map>

#include "WindowFixture.h"
#include "controls/ControlEvents.h"
#include "controls/ORVButton.h"
#include "platform/x11/WindowProcedure.h"

namespace {

using ControlEvents::Move;


// Base for the tests below. Setting up and starting are separate steps: SetUp prepares the fixture
// without loading the window, and each test calls Start() itself, after it has queued the server
// replies or set the flags that the start-up is to see.
class WindowInput : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    RecordBrowserStarts();
  }

  // Called by the test, not by SetUp: replies queued with ReplyToMessages and flags such as
  // NoAnimation have to be in place before the form is loaded and its start-up tick runs.
  // Conditions meant for a later click, such as ReturnCloneMode, are set after this call.
  void Start() {
    LoadAndInit();
    windows.AddOnTop(form->hwnd(), TrellanForm::WindowCaption);
    form->show();
    StartupTick();
  }

  // Every control whose look changes under the pointer, by the button it
  // belongs to: both members of a pair are one button.
  std::multimap<QString, ORVButton*> HoverControls() const {
    TrellanForm& f = *form;
    std::multimap<QString, ORVButton*> all;
    // The arrays decay to ORVButton**, so one table covers all two-member buttons. Index 0 is the
    // face and index 1 the frame, as the labels of the hover walk name them.
    const std::pair<const char*, ORVButton**> pairs[] = {{"X", f.XButton},
                                                         {"CLOSE", f.CloseButton},
                                                         {"HELP", f.HelpButton},
                                                         {"HELP2", f.HelpButton2},
                                                         {"DOWNLOAD", f.DownloadButton},
                                                         {"REFRESH", f.RefreshButton},
                                                         {"SETTINGS", f.SettingsButton},
                                                         {"SETTINGSCANCEL", f.SettingsCancelButton},
                                                         {"SETTINGSOK", f.SettingsOKButton}};
    // A multimap is needed because both members go in under the same key: nine pairs give 18
    // entries but only nine names. A plain map would silently keep just the first member.
    for (const auto& [name, pair] : pairs)
      for (int i = 0; i < 2; ++i) all.emplace(QLatin1String(name), pair[i]);
    all.emplace(QStringLiteral("BACK"), f.BackButton);
    all.emplace(QStringLiteral("CANCEL"), f.CancelButton);
    for (int i = 0; i < 10; ++i) all.emplace(QStringLiteral("ROW%1").arg(i), f.SettingBackground[i]);
    ORVDisplayBox* box = f.MessagesDisplayBox;
    // The four parts of the scroll bar share one name, so a hovered knob and a hovered arrow
    // together still count as one control.
    for (ORVButton* part : {box->UpButton(), box->DownButton(), box->ScrollKnob(), box->ScrollBackground()})
      all.emplace(QStringLiteral("DISPLAY"), part);
    return all;
  }
  // Reduces the hovered widgets to distinct names. A fully hovered pair yields its name once, and
  // the multimap's key order makes the list alphabetical, whatever order the controls lit up in.
  QStringList Hovered() const {
    QStringList names;
    for (const auto& [name, control] : HoverControls())
      if (control->Hovered() && !names.contains(name)) names << name;
    return names;
  }
  // Enough rows for the display's scroll bar.
  void FillDisplay() {
    for (int i = 0; i < 60; ++i) {
      form->MessagesDisplayBox->AppendNewline();
      form->MessagesDisplayBox->Append(QStringLiteral("Row %1").arg(i));
    }
    form->MessagesDisplayBox->Refresh();
    // ASSERT_TRUE returns from the function it stands in, which is why this helper has to return
    // void.
    ASSERT_TRUE(form->MessagesDisplayBox->ScrollVisible());
  }
  // Qt counts 120 units per wheel notch, negative towards the user, so -360 is three notches in
  // one event. The event goes to the native window handle and not to the widget, so it takes the
  // way a real wheel event would. sendEvent is synchronous: the display has already reacted when
  // this returns.
  void Wheel(int delta) {
    QWheelEvent wheel(QPointF(300, 300), form->mapToGlobal(QPointF(300, 300)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(form->windowHandle(), &wheel);
  }
};

// Moving over the window's controls one after another: after every move at
// most one button is in its hover look, and the face and frame of a pair
// count as one.
TEST_F(WindowInput, HoverKeepsOneControlOrPairAtATime) {
  Start();
  FillDisplay();
  TrellanForm& f = *form;
  // The walk visits these controls, so they are shown here whatever state the start-up left them
  // in.
  f.ProgressBar->show();
  f.CancelButton->show();
  f.DownloadButton[0]->show();
  f.DownloadButton[1]->show();
  // One pointer move and the complete list of names expected to be hovered after it. An empty list
  // means that the move must clear the previous hover.
  struct Step {
    const char* what;
    QWidget* over;
    QStringList hovered;
  };
  ORVDisplayBox* box = f.MessagesDisplayBox;
  // The order matters, because each step starts from the hover the previous one left. Face then
  // frame checks that a pair keeps its look, a button followed by a label or the bare window
  // checks clearing, and two different buttons in a row check the direct handover.
  const Step steps[] = {
      {"CLOSE face", f.CloseButton[0], {"CLOSE"}},
      {"CLOSE frame", f.CloseButton[1], {"CLOSE"}},
      {"bare window", &f, {}},
      {"HELP face", f.HelpButton[0], {"HELP"}},
      {"HELP frame", f.HelpButton[1], {"HELP"}},
      {"REFRESH face", f.RefreshButton[0], {"REFRESH"}},
      {"DOWNLOAD frame", f.DownloadButton[1], {"DOWNLOAD"}},
      {"X face", f.XButton[0], {"X"}},
      {"BACK", f.BackButton, {"BACK"}},
      {"CANCEL", f.CancelButton, {"CANCEL"}},
      {"display", box, {}},
      {"display's down button", box->DownButton(), {"DISPLAY"}},
      {"the display again", box, {}},
      {"CLOSE frame", f.CloseButton[1], {"CLOSE"}},
      {"progress bar", f.ProgressBar, {}},
      {"REFRESH frame", f.RefreshButton[1], {"REFRESH"}},
      {"state line", f.PatchSequenceLabel, {}},
      {"HELP face", f.HelpButton[0], {"HELP"}},
      {"estimate line", f.PatchSequenceEstTimeLbl, {}},
      {"X frame", f.XButton[1], {"X"}},
      {"release notes link", f.RevisionNotesLbl, {}},
      {"DOWNLOAD face", f.DownloadButton[0], {"DOWNLOAD"}},
      {"advanced options link", f.AdvancedOptionsLbl, {}},
      {"BACK", f.BackButton, {"BACK"}},
      {"drag bar", f.DragBar, {}},
      {"title label on the window", f.TitleLbl, {}},
      // The settings panel's controls, each straight after another button.
      {"SETTINGS face", f.SettingsButton[0], {"SETTINGS"}},
      {"SETTINGS frame", f.SettingsButton[1], {"SETTINGS"}},
      {"settings OK face", f.SettingsOKButton[0], {"SETTINGSOK"}},
      {"settings HELP face", f.HelpButton2[0], {"HELP2"}},
      {"settings HELP frame", f.HelpButton2[1], {"HELP2"}},
      {"settings CANCEL frame", f.SettingsCancelButton[1], {"SETTINGSCANCEL"}},
      {"settings HELP frame again", f.HelpButton2[1], {"HELP2"}},
      {"settings OK frame", f.SettingsOKButton[1], {"SETTINGSOK"}},
      {"first settings row", f.SettingBackground[0], {"ROW0"}},
      {"settings HELP face again", f.HelpButton2[0], {"HELP2"}},
      {"HELP face of the window", f.HelpButton[0], {"HELP"}},
  };
  QSet<QString> walked;
  for (const Step& step : steps) {
    Move(step.over, QPointF(2, 2));
    const QStringList hovered = Hovered();
    EXPECT_LE(hovered.size(), 1) << step.what;
    // Joined to one string so that a failure prints the names: a button that failed to clear would
    // show up as "CLOSE,HELP" against "HELP".
    EXPECT_EQ(hovered.join(u',').toStdString(), step.hovered.join(u',').toStdString()) << step.what;
    // Records the expected names, not the observed ones, so the loop after the walk checks that
    // the table itself is complete. A control added to HoverControls without a step here makes the
    // test fail.
    for (const QString& name : step.hovered) walked.insert(name);
  }
  // Every pair and single control of the broadcast was hovered once (the
  // rows but the first share the first one's handler).
  for (const auto& [name, control] : HoverControls()) {
    if (!name.startsWith(QLatin1String("ROW")) || name == QLatin1String("ROW0")) {
      EXPECT_TRUE(walked.contains(name)) << name.toStdString();
    }
  }
  // Both members of a pair after face and frame.
  Move(f.CloseButton[0], QPointF(2, 2));
  Move(f.CloseButton[1], QPointF(2, 2));
  // Hovered() merges a pair into one name and can't tell one lit member from two, so both are
  // asked directly here. The next move must then clear both at once.
  EXPECT_TRUE(f.CloseButton[0]->Hovered() && f.CloseButton[1]->Hovered());
  Move(f.HelpButton[0], QPointF(2, 2));
  EXPECT_FALSE(f.CloseButton[0]->Hovered() || f.CloseButton[1]->Hovered());
}

TEST_F(WindowInput, DraggingTheTopEdgeMovesTheWindowWithThePointer) {
  Start();
  QWidget* bar = form->DragBar;
  const QPoint start = form->pos();
  QPoint pointer = bar->mapToGlobal(QPoint(100, 5));
  // The local position is worked out anew from the global pointer on every send, because the bar
  // moves along with the window. Reusing the position of the press would describe a pointer that
  // had not moved relative to the bar.
  auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
    const QPointF local = bar->mapFromGlobal(QPointF(pointer));
    QMouseEvent e(type, local, QPointF(pointer), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(bar, &e);
  };
  send(QEvent::MouseButtonPress, Qt::LeftButton);
  pointer += QPoint(10, 0);
  send(QEvent::MouseMove, Qt::LeftButton);
  pointer += QPoint(20, 0);
  send(QEvent::MouseMove, Qt::LeftButton);
  // The two moves of 10 and 20 add up: the window follows the whole distance since the press, not
  // just the last step.
  EXPECT_EQ(form->pos(), start + QPoint(30, 0)) << "30 pixels to the right";
  pointer += QPoint(-5, 12);
  send(QEvent::MouseMove, Qt::LeftButton);
  // 30 - 5 = 25 across and 0 + 12 = 12 down, so the drag follows both axes and also goes back.
  EXPECT_EQ(form->pos(), start + QPoint(25, 12));
  // The point where the bar was grabbed is still under the pointer.
  EXPECT_EQ(bar->mapFromGlobal(pointer), QPoint(100, 5));
  send(QEvent::MouseButtonRelease, Qt::NoButton);
  pointer += QPoint(40, 40);
  send(QEvent::MouseMove, Qt::NoButton);
  EXPECT_EQ(form->pos(), start + QPoint(25, 12)) << "no drag after the release";
}

// Wherever a key stroke lands, the display scrolls by it once.
TEST_F(WindowInput, EveryKeyStrokeReachesTheDisplayOnce) {
  Start();
  FillDisplay();
  ORVDisplayBox* box = form->MessagesDisplayBox;
  const std::pair<const char*, QWidget*> targets[] = {{"the window", form.get()},
                                                      {"the display", box},
                                                      {"the display's scroll knob", box->ScrollKnob()},
                                                      {"a button of the window", form->CloseButton[0]}};
  for (const auto& [what, target] : targets) {
    // The position is carried over from one target to the next, so each round measures against its
    // own starting point. A stroke handled by both a child and the window would move the display
    // by two line steps.
    const float before = box->ScrollPos();
    ControlEvents::Key(target, QEvent::KeyPress, Qt::Key_Down);
    EXPECT_FLOAT_EQ(box->ScrollPos(), before + box->LineStep()) << what;
    // Holding the key keeps the timer for repeated scrolling enabled. The release has to stop it,
    // otherwise the display could go on scrolling into the next round.
    EXPECT_TRUE(box->ButtonHoldDownTimer().Enabled()) << what;
    ControlEvents::Key(target, QEvent::KeyRelease, Qt::Key_Down);
    EXPECT_FALSE(box->ButtonHoldDownTimer().Enabled()) << what;
  }
  ControlEvents::Key(form.get(), QEvent::KeyPress, Qt::Key_End);
  EXPECT_FLOAT_EQ(box->ScrollPos(), box->MaxScroll());
  ControlEvents::Key(form.get(), QEvent::KeyPress, Qt::Key_Home);
  EXPECT_FLOAT_EQ(box->ScrollPos(), 0);
}

TEST_F(WindowInput, WheelScrollsTheDisplayOneLineAndNeverReachesTheToolkit) {
  Start();
  FillDisplay();
  struct WheelCounter : QObject {
    int wheels = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      // Counts wheel events and returns false, so the filter only observes and every event still
      // reaches the form.
      wheels += e->type() == QEvent::Wheel;
      return false;
    }
  } counter;
  form->installEventFilter(&counter);
  ORVDisplayBox* box = form->MessagesDisplayBox;
  const float line = box->LineStep();
  Wheel(-120);  // towards the user
  EXPECT_FLOAT_EQ(box->ScrollPos(), line);
  Wheel(-360);  // three notches still make one line
  // From one line to two: the size of the delta doesn't matter, only its sign.
  EXPECT_FLOAT_EQ(box->ScrollPos(), 2 * line);
  Wheel(120);  // away from the user
  EXPECT_FLOAT_EQ(box->ScrollPos(), line);
  EXPECT_EQ(counter.wheels, 0);
  // Any other message goes on to the window's previous procedure.
  EXPECT_EQ(form->WindowProc(form->hwnd(), 15, 0, 0), 0);
  form->removeEventFilter(&counter);
}

TEST_F(WindowInput, CloseAndCrossAskBeforeStoppingARunningUpgrade) {
  Start();
  form->PATCHINPROGRESS = true;
  for (ORVButton* button : {form->CloseButton[0], form->CloseButton[1], form->XButton[0], form->XButton[1]}) {
    boxes.Shown.clear();
    // The answer is queued before the click because the question is asked and answered while the
    // click is being handled. With "No" the window has to stay open.
    boxes.Answers.enqueue(MessageBoxes::vbNo);
    Click(button);
    // An ASSERT, since the next line reads element 0 and must not run on an empty list.
    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_EQ(boxes.Shown[0].Prompt, Res(192));
    EXPECT_TRUE(form->isVisible());
  }
}

TEST_F(WindowInput, HelpLeavesTheTopmostLayerAndOpensTheHelpFileKeepingItsPairHovered) {
  Start();
  for (ORVButton** pair : {form->HelpButton, form->HelpButton2}) {
    // Hovering another button first makes sure that the pair has to take the hover over, and gives
    // the later check on CloseButton something to disprove.
    Move(form->CloseButton[0], QPointF(2, 2));
    Move(pair[0], QPointF(2, 2));
    Move(pair[1], QPointF(2, 2));
    // Cleared after the moves and right before the click, so what is found below comes from the
    // click alone.
    windows.Calls.clear();
    boxes.Shown.clear();
    Click(pair[1]);
    EXPECT_TRUE(pair[0]->Hovered() && pair[1]->Hovered());
    EXPECT_FALSE(form->CloseButton[0]->Hovered());
    EXPECT_TRUE(windows.Calls.contains(
        FakeWindowList::Call{FakeWindowList::Call::Kind::SetZOrder, form->hwnd(), ZOrder::NotTopmost}));
    // No help file in this installation: the user is told so.
    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_EQ(boxes.Shown[0].Prompt, QStringLiteral("Vaskor help file not found."));
  }
}

TEST_F(WindowInput, CancelStopsTheRunAtItsNextCheck) {
  Start();
  form->CancelButton->show();
  form->MessagesTitle->setText(QStringLiteral("Downloading"));
  // Reset first, so that a true value afterwards can only come from the click.
  form->CANCELED = false;
  Click(form->CancelButton);
  EXPECT_TRUE(form->CANCELED);
  EXPECT_EQ(form->MessagesTitle->text(), QString());
  EXPECT_FALSE(form->CancelButton->isVisible());
}

TEST_F(WindowInput, BackReturnsToTheScreenTheContentsWereOpenedFrom) {
  // TIMESTOVIEW=0 puts the second message among the old ones, while the first stays in the current
  // list. That gives each list one message to open, and Item counts from 1.
  ReplyToMessages(Message(21, QStringLiteral("Now"), {QStringLiteral("CONTENTS=Current contents")}) +
                  Message(22, QStringLiteral("Before"),
                          {QStringLiteral("CONTENTS=Old contents"), QStringLiteral("TIMESTOVIEW=0")}));
  Start();
  ASSERT_EQ(form->OldMessagesFromORVServer->Count(), 1);
  // From the history.
  Click(form->MessageHistoryLbl);
  EXPECT_EQ(form->MessagesTitle->text(), Res(127));
  form->ShowMessageContents(form->OldMessagesFromORVServer->Item(1), nullptr, true);
  // Shown by hand so that BACK has a bar to hide.
  form->ProgressBar->show();
  Click(form->BackButton);
  EXPECT_TRUE(form->SHOWINGHISTORY);
  EXPECT_EQ(form->MessagesTitle->text(), Res(127));
  EXPECT_FALSE(form->ProgressBar->isVisible());
  // From the list.
  form->ShowMessageList();
  form->ShowMessageContents(form->MessagesFromORVServer->Item(1), nullptr, true);
  Click(form->BackButton);
  EXPECT_FALSE(form->SHOWINGHISTORY);
  // The same button now ends at title 107 instead of 127, because the contents were opened from
  // the list and not from the history.
  EXPECT_EQ(form->MessagesTitle->text(), Res(107));
}

// After a cancelled or finished run BACK asks the server for everything
// again before it shows the list.
TEST_F(WindowInput, BackAfterARunRefreshesEverythingFirst) {
  NoAnimation = true;
  ReplyToMessages(Message(23, QStringLiteral("Fresh news"), {QStringLiteral("CONTENTS=x")}));
  Start();
  for (const bool finished : {false, true}) {
    form->ShowCancelMessage();
    // The two flags are set opposite to each other: the first round is a cancelled run, the second
    // a finished one. BACK has to reset both.
    form->CANCELED = !finished;
    form->FINISHEDUPDATE = finished;
    // The start-up has already asked for messages, so its requests are dropped here. Otherwise the
    // search for OP=GETMSG would succeed without BACK doing anything.
    server.ClearRequests();
    Click(form->BackButton);
    bool askedForMessages = false;
    for (const QByteArray& request : server.Requests()) askedForMessages |= request.contains("OP=GETMSG");
    EXPECT_TRUE(askedForMessages) << finished;
    EXPECT_FALSE(form->CANCELED || form->FINISHEDUPDATE);
    EXPECT_EQ(form->MessagesTitle->text(), Res(107));
    EXPECT_EQ(RowTexts(*form->MessagesDisplayBox).first(), QStringLiteral("    |Fresh news|  |") + Res(124));
  }
}

// REFRESH after the return from the copy asks for the utility's own
// patches again.
TEST_F(WindowInput, RefreshAsksForTheUtilitysOwnPatchesAgain) {
  NoAnimation = true;
  Start();
  // Set after Start(), so it is the click on REFRESH that meets the flag and has to clear it.
  ReturnCloneMode = true;
  server.ClearRequests();
  Click(form->RefreshButton[1]);
  EXPECT_FALSE(ReturnCloneMode);
  bool askedForOwn = false;
  for (const QByteArray& request : server.Requests()) askedForOwn |= request.contains("PC=VKT");
  EXPECT_TRUE(askedForOwn);
  EXPECT_TRUE(form->FinishedStartup);
  EXPECT_TRUE(form->RefreshButton[0]->isVisible());
}

TEST_F(WindowInput, TheMakersAddressOpensInTheBrowser) {
  Start();
  form->ShowConnectFailedScreen();
  ASSERT_EQ(form->WebLink->text(), QStringLiteral("www.ostrevia.example"));
  Click(form->WebLink);
  EXPECT_EQ(browsed, QStringList{QStringLiteral("http://www.ostrevia.example")});
}

}  // namespace
