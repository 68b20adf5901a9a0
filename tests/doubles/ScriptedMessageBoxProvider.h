// Boxes for tests: each box is recorded and answered at once, by the next
// queued answer, else by the handler (which runs while the box counts as
// open, so a test can look at the windows then), else by the default button
// (the preset text for an input box).
#pragma once
#include <QQueue>
#include <QVector>
#include <functional>

#include "platform/boxes/MessageBoxes.h"

class ScriptedMessageBoxProvider : public MessageBoxes::MessageBoxProvider {
 public:
  struct Box {
    bool IsInputBox = false;
    QString Prompt;
    int Buttons = 0;
    QString Title;
    QString Default;  // input boxes only
  };

  int ShowMessageBox(const QString& Prompt, int Buttons, const QString& Title) override;
  QString ShowInputBox(const QString& Prompt, const QString& Title, const QString& Default) override;

  // Installs itself as the provider for its lifetime.
  ScriptedMessageBoxProvider();
  ~ScriptedMessageBoxProvider() override;

  QQueue<int> Answers;
  QQueue<QString> Inputs;
  std::function<int(const Box&)> OnMessageBox;
  std::function<QString(const Box&)> OnInputBox;
  QVector<Box> Shown;
};
