// Boxes run their own nested event loop, so timers and sockets keep working
// while one is open, as they do under a Windows message box.
#include "platform/boxes/QtMessageBoxProvider.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

using namespace MessageBoxes;

namespace {
QString ForDisplay(QString text) {
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

// A box is as wide as its text and buttons need, which can leave a window
// manager's title bar too narrow for the title ("Vas... ity"). The title
// set in the box's own font, bold as title bars draw it, with room for the
// bar's icon and buttons, sets the least width. The manager's font is not
// known here; the room is generous.
int WidthForTitle(const QWidget& box, const QString& title) {
  QFont font = box.font();
  font.setBold(true);
  const QFontMetrics metrics(font);
  return metrics.horizontalAdvance(title) + 6 * metrics.height();
}

QMessageBox::StandardButton ButtonOf(int answer) {
  switch (answer) {
    case vbOK: return QMessageBox::Ok;
    case vbCancel: return QMessageBox::Cancel;
    case vbAbort: return QMessageBox::Abort;
    case vbRetry: return QMessageBox::Retry;
    case vbIgnore: return QMessageBox::Ignore;
    case vbYes: return QMessageBox::Yes;
    default: return QMessageBox::No;
  }
}

QMessageBox::Icon IconOf(int Buttons) {
  switch (Buttons & 0x70) {
    case vbCritical: return QMessageBox::Critical;
    case vbQuestion: return QMessageBox::Question;
    case vbExclamation: return QMessageBox::Warning;
    case vbInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}
}  // namespace

int QtMessageBoxProvider::ShowMessageBox(const QString& Prompt, int Buttons, const QString& Title) {
  QMessageBox box;
  box.setTextFormat(Qt::PlainText);
  box.setText(ForDisplay(Prompt));
  box.setWindowTitle(ForDisplay(Title));
  box.setIcon(IconOf(Buttons));
  box.setWindowModality(Qt::ApplicationModal);
  if (Buttons & vbSystemModal) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);

  const QVector<int> answers = ButtonAnswers(Buttons);
  QHash<QAbstractButton*, int> answerOf;
  for (const int answer : answers) answerOf.insert(box.addButton(ButtonOf(answer)), answer);
  box.setDefaultButton(ButtonOf(DefaultAnswer(Buttons)));
  // Escape (and the window's close box) answer Cancel where there is one,
  // OK when OK is the only button; other styles must be answered.
  if (answers.contains(vbCancel))
    box.setEscapeButton(ButtonOf(vbCancel));
  else if (answers.size() == 1)
    box.setEscapeButton(ButtonOf(vbOK));

  // The box's layout decides its size, so the least width goes in there.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
    grid->addItem(new QSpacerItem(WidthForTitle(box, box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());

  box.exec();
  if (QAbstractButton* clicked = box.clickedButton(); clicked && answerOf.contains(clicked))
    return answerOf.value(clicked);
  // Closed without a button: what Escape would have answered.
  return answers.contains(vbCancel) ? vbCancel : answers.last();
}

QString QtMessageBoxProvider::ShowInputBox(const QString& Prompt, const QString& Title, const QString& Default) {
  QDialog dialog;
  dialog.setWindowTitle(ForDisplay(Title));
  dialog.setWindowModality(Qt::ApplicationModal);
  auto* layout = new QVBoxLayout(&dialog);
  auto* label = new QLabel(&dialog);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setText(ForDisplay(Prompt));
  auto* edit = new QLineEdit(Default, &dialog);
  edit->selectAll();
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(label);
  layout->addWidget(edit);
  layout->addWidget(buttons);
  dialog.setMinimumWidth(WidthForTitle(dialog, dialog.windowTitle()));
  return dialog.exec() == QDialog::Accepted ? edit->text() : QString();
}
