// The scripted boxes answer synchronously: nothing waits, nothing is drawn.
#include "doubles/ScriptedMessageBoxProvider.h"

ScriptedMessageBoxProvider::ScriptedMessageBoxProvider() { MessageBoxes::SetProviderForTesting(this); }

ScriptedMessageBoxProvider::~ScriptedMessageBoxProvider() {
  if (&MessageBoxes::Current() == this) MessageBoxes::SetProviderForTesting(nullptr);
}

int ScriptedMessageBoxProvider::ShowMessageBox(const QString& Prompt, int Buttons, const QString& Title) {
  const Box box{false, Prompt, Buttons, Title, QString()};
  Shown.append(box);
  if (!Answers.isEmpty()) return Answers.dequeue();
  if (OnMessageBox) return OnMessageBox(box);
  return MessageBoxes::DefaultAnswer(Buttons);
}

QString ScriptedMessageBoxProvider::ShowInputBox(const QString& Prompt, const QString& Title, const QString& Default) {
  const Box box{true, Prompt, 0, Title, Default};
  Shown.append(box);
  if (!Inputs.isEmpty()) return Inputs.dequeue();
  if (OnInputBox) return OnInputBox(box);
  return Default;
}
