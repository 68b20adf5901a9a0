// A person's hands on the post wizard window in the in-process tests: boxes
// and buttons found by their names, drawn buttons pressed as a mouse click
// presses them, old versions answered through the scripted input box, and
// a whole patch typed into the new-patch page.
#pragma once
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include "controls/ORVButton.h"
#include "doubles/ScriptedMessageBoxProvider.h"
#include "postwizard/PostWizardForm.h"

namespace WizardHands {

inline QLineEdit* Box(PostWizardForm& form, int i) {
  return form.findChild<QLineEdit*>(QStringLiteral("Text1_%1").arg(i));
}
inline void Click(PostWizardForm& form, const char* name) {
  form.findChild<QPushButton*>(QString::fromLatin1(name))->click();
}
// A press and release in the middle of a drawn button.
inline void Press(PostWizardForm& form, const char* name) {
  ORVButton* b = form.findChild<ORVButton*>(QString::fromLatin1(name));
  if (!b) return;
  const QPointF c = QRectF(b->rect()).center();
  QMouseEvent down(QEvent::MouseButtonPress, c, b->mapToGlobal(c), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(b, &down);
  QMouseEvent up(QEvent::MouseButtonRelease, c, b->mapToGlobal(c), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(b, &up);
}
inline void AddOldVersion(PostWizardForm& form, ScriptedMessageBoxProvider& boxes, const QString& answer) {
  boxes.Inputs.enqueue(answer);
  Click(form, "AddOldVersionBtn");
}
// Everything a patch needs, on the new-patch page.
inline void FillPatch(PostWizardForm& form, ScriptedMessageBoxProvider& boxes) {
  Press(form, "NewPatchBtn");
  Box(form, 1)->setText(QStringLiteral("Spring update"));
  Box(form, 2)->setText(QStringLiteral("0.5"));
  Box(form, 3)->setText(QStringLiteral("http://downloads.example/patch81.exe"));
  Box(form, 4)->setText(QStringLiteral(" 8.1 "));
  Box(form, 5)->setText(QStringLiteral("2048"));
  AddOldVersion(form, boxes, QStringLiteral("6.0"));
  AddOldVersion(form, boxes, QStringLiteral("7.1.2"));
  Box(form, 13)->setText(QStringLiteral(" VKT Suite "));
}

}  // namespace WizardHands
