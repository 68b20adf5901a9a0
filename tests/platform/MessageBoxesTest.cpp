// The toolkit's boxes (answered by a timer that presses a button, as a
// person would) and the scripted boxes of the tests.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "doubles/ScriptedMessageBoxProvider.h"
#include "platform/boxes/QtMessageBoxProvider.h"

namespace {

using namespace MessageBoxes;

// The low bits of the style choose the button set, and the default-button flag picks a position in
// it. For vbYesNo with vbDefaultButton2 the set is Yes, No, so the default is No. The icon flag
// changes nothing in the list.
TEST(MessageBoxStyles, ButtonsAndDefaults) {
  EXPECT_EQ(ButtonAnswers(vbOKOnly), QVector<int>{vbOK});
  EXPECT_EQ(ButtonAnswers(vbYesNo | vbQuestion | vbDefaultButton2), (QVector<int>{vbYes, vbNo}));
  EXPECT_EQ(ButtonAnswers(vbAbortRetryIgnore), (QVector<int>{vbAbort, vbRetry, vbIgnore}));
  EXPECT_EQ(DefaultAnswer(vbYesNo), vbYes);
  EXPECT_EQ(DefaultAnswer(vbYesNo | vbDefaultButton2), vbNo);
  EXPECT_EQ(DefaultAnswer(vbYesNoCancel | vbDefaultButton3), vbCancel);
  EXPECT_EQ(DefaultAnswer(vbOKOnly | vbDefaultButton3), vbOK);  // no third button: the first
}

// Creating the provider makes it the current one, so code that asks through Current() is answered
// without a window. The steps go through the sources in order of precedence: a queued answer, then
// the handler, then the default button.
TEST(ScriptedMessageBoxes, AnswerFromTheQueueThenTheHandlerThenTheDefault) {
  ScriptedMessageBoxProvider boxes;
  EXPECT_EQ(&Current(), &boxes);
  boxes.Answers.enqueue(vbNo);
  EXPECT_EQ(Current().ShowMessageBox("first", vbYesNo, "T"), vbNo);
  boxes.OnMessageBox = [](const ScriptedMessageBoxProvider::Box& box) {
    return box.Prompt == "second" ? vbCancel : vbOK;
  };
  EXPECT_EQ(Current().ShowMessageBox("second", vbOKCancel, "T"), vbCancel);
  // With the queue used up and the handler gone, the style decides: the second of Yes and No is
  // No.
  boxes.OnMessageBox = nullptr;
  EXPECT_EQ(Current().ShowMessageBox("third", vbYesNo | vbDefaultButton2, "T"), vbNo);
  // An input box with nothing queued returns its preset text.
  EXPECT_EQ(Current().ShowInputBox("startup", "T", "preset"), "preset");
  boxes.Inputs.enqueue("typed");
  EXPECT_EQ(Current().ShowInputBox("again", "T", ""), "typed");
  // Message boxes and input boxes share one record in the order shown: first, second, third,
  // startup, again. Index 3 is therefore the first input box.
  ASSERT_EQ(boxes.Shown.size(), 5);
  EXPECT_EQ(boxes.Shown[2].Buttons, vbYesNo | vbDefaultButton2);
  EXPECT_TRUE(boxes.Shown[3].IsInputBox);
  EXPECT_EQ(boxes.Shown[3].Default, "preset");
}

// Presses a button of the box once it is open, after the given number of
// timer ticks proved that the program's timers go on meanwhile.
template <typename Press>
void WhenABoxIsOpen(Press press) {
  // This must be armed before the call that opens the box, since that call blocks until the box is
  // answered. The timer fires inside the box's own event loop. It has no parent and deletes itself
  // after use.
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, press] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      // Stopped before press runs, so that a press which opens an event loop of its own cannot be
      // called a second time.
      poll->stop();
      poll->deleteLater();
      press(box);
    }
  });
  poll->start(5);
}

// While the box is open, a timer must keep ticking and a socket must complete a round trip. Both
// begin only after the box is up, so their progress can only come from the event loop that the box
// runs.
TEST(QtMessageBoxes, ShowPlainTextAndKeepTimersAndSocketsRunning) {
  QtMessageBoxProvider provider;
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  QTcpSocket client;
  QByteArray echoed;
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    QTcpSocket* peer = server.nextPendingConnection();
    QObject::connect(peer, &QTcpSocket::readyRead, [peer] { peer->write(peer->readAll()); });
  });
  QObject::connect(&client, &QTcpSocket::readyRead, [&] { echoed += client.readAll(); });
  QObject::connect(&client, &QTcpSocket::connected, [&] { client.write("ping"); });

  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });

  QString shownText;
  // Starts at a value other than the expected one, so the check below fails if the box's format
  // was never read.
  Qt::TextFormat shownFormat = Qt::AutoText;
  QStringList buttons;
  WhenABoxIsOpen([&](QWidget* widget) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    ASSERT_NE(box, nullptr);
    shownText = box->text();
    shownFormat = box->textFormat();
    for (QAbstractButton* b : box->buttons())
      buttons << (box->standardButton(b) == QMessageBox::Yes  ? "Yes"
                  : box->standardButton(b) == QMessageBox::No ? "No"
                                                              : "?");
    ticker.start(1);
    client.connectToHost(server.serverAddress(), server.serverPort());
    auto* answer = new QTimer;
    // The box and the timer are captured by value because this callback outlives the one that
    // creates it. The counter and the echo belong to the test body, which is still blocked in
    // ShowMessageBox.
    QObject::connect(answer, &QTimer::timeout, [&, box, answer] {
      // No is pressed only after three ticks and the full echo, so the box stays open until both
      // have been seen.
      if (ticks < 3 || echoed != "ping") return;
      answer->deleteLater();
      box->button(QMessageBox::No)->click();
    });
    answer->start(5);
  });
  const int result = provider.ShowMessageBox("<b>Server</b> text\r\nnext line", vbYesNo | vbQuestion, "Title");
  EXPECT_EQ(result, vbNo);
  EXPECT_EQ(shownFormat, Qt::PlainText);
  // The tags stay as literal characters, and the Windows line end becomes a single newline.
  EXPECT_EQ(shownText, "<b>Server</b> text\nnext line");
  // Sorted because the order of the buttons depends on the desktop's style.
  buttons.sort();
  EXPECT_EQ(buttons, (QStringList{"No", "Yes"}));
  EXPECT_GE(ticks, 3);
  EXPECT_EQ(echoed, "ping");
}

TEST(QtMessageBoxes, EscapeAnswersCancelAndTheInputBoxGivesTheTypedText) {
  QtMessageBoxProvider provider;
  WhenABoxIsOpen([](QWidget* widget) { qobject_cast<QMessageBox*>(widget)->escapeButton()->click(); });
  EXPECT_EQ(provider.ShowMessageBox("Sure?", vbYesNoCancel, "T"), vbCancel);

  QString label;
  WhenABoxIsOpen([&](QWidget* dialog) {
    label = dialog->findChild<QLabel*>()->text();
    EXPECT_EQ(dialog->findChild<QLabel*>()->textFormat(), Qt::PlainText);
    auto* edit = dialog->findChild<QLineEdit*>();
    EXPECT_EQ(edit->text(), "preset");
    edit->setText("8.0.5");
    // The button is found by its caption, ignoring case and tolerating extra characters such as a
    // shortcut mark.
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
      if (b->text().contains("OK", Qt::CaseInsensitive)) b->click();
  });
  EXPECT_EQ(provider.ShowInputBox("<i>version</i>", "T", "preset"), "8.0.5");
  EXPECT_EQ(label, "<i>version</i>");

  // Cancelling gives an empty string, not the preset text.
  WhenABoxIsOpen([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
  EXPECT_EQ(provider.ShowInputBox("cancel me", "T", "preset"), "");
}

}  // namespace
