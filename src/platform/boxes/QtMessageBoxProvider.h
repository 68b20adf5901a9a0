// The toolkit's message and input boxes. Texts are shown as plain text only:
// prompts carry server data, which must never be read as markup.
#pragma once
#include "platform/boxes/MessageBoxes.h"

class QtMessageBoxProvider : public MessageBoxes::MessageBoxProvider {
 public:
  int ShowMessageBox(const QString& Prompt, int Buttons, const QString& Title) override;
  QString ShowInputBox(const QString& Prompt, const QString& Title, const QString& Default) override;
};
