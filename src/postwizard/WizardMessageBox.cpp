// Real dialogs for the post wizard's boxes, with the test script in front.
#include "postwizard/WizardMessageBox.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace WizardMessageBox {
namespace {
// The static starts out empty, which selects the real dialog. Returning a reference lets
// SetHandlersForTesting assign the same object that Show reads.
BoxHandler& boxHandler() {
  static BoxHandler h;
  return h;
}
InputHandler& inputHandler() {
  static InputHandler h;
  return h;
}
QString ResolveTitle(const QString& Title) { return Title == u"/DEFAULT/" ? DefaultTitle() : Title; }
}  // namespace

QString DefaultTitle() { return QStringLiteral("Vaskor Utility"); }

int Show(const QString& Prompt, int Buttons, const QString& Title) {
  const QString title = ResolveTitle(Title);
  if (boxHandler()) return boxHandler()(Prompt, Buttons, title);
  // Buttons reaches only a handler. The real box has a lone OK button, so closing it in whatever
  // way gives AnswerOK.
  QMessageBox box(QMessageBox::NoIcon, title, Prompt, QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
  return AnswerOK;
}

std::optional<QString> Input(const QString& Prompt, const QString& Title) {
  const QString title = ResolveTitle(Title);
  if (inputHandler()) return inputHandler()(Prompt, title);
  bool ok = false;
  const QString answer = QInputDialog::getText(QApplication::activeWindow(), title, Prompt, QLineEdit::Normal,
                                               QString(), &ok);
  // ok tells a cancelled box from an empty answer: OK on an empty field returns an empty string,
  // not nullopt.
  if (!ok) return std::nullopt;
  return answer;
}

void SetHandlersForTesting(BoxHandler box, InputHandler input) {
  boxHandler() = std::move(box);
  inputHandler() = std::move(input);
}
}  // namespace WizardMessageBox
