// Message boxes and input boxes, the standard Windows kind: the caller gives
// the style flags (buttons, icon, default button) and gets the answer code.
// Every box goes through one provider: the toolkit's boxes in the program, a
// scripted provider in tests, so that no test waits for a person.
#pragma once
#include <QString>
#include <QVector>

namespace MessageBoxes {

// Buttons.
inline constexpr int vbOKOnly = 0;
inline constexpr int vbOKCancel = 1;
inline constexpr int vbAbortRetryIgnore = 2;
inline constexpr int vbYesNoCancel = 3;
inline constexpr int vbYesNo = 4;
inline constexpr int vbRetryCancel = 5;
// Icons.
inline constexpr int vbCritical = 16;
inline constexpr int vbQuestion = 32;
inline constexpr int vbExclamation = 48;
inline constexpr int vbInformation = 64;
// Default button.
inline constexpr int vbDefaultButton1 = 0;
inline constexpr int vbDefaultButton2 = 256;
inline constexpr int vbDefaultButton3 = 512;
inline constexpr int vbDefaultButton4 = 768;
// Modality: a system-modal box stays above every window.
inline constexpr int vbApplicationModal = 0;
inline constexpr int vbSystemModal = 4096;

// Answers.
inline constexpr int vbOK = 1;
inline constexpr int vbCancel = 2;
inline constexpr int vbAbort = 3;
inline constexpr int vbRetry = 4;
inline constexpr int vbIgnore = 5;
inline constexpr int vbYes = 6;
inline constexpr int vbNo = 7;

// The answers of the buttons a style shows, left to right.
QVector<int> ButtonAnswers(int Buttons);
// The answer of the style's default button (the first one unless the style
// names another that it has).
int DefaultAnswer(int Buttons);

class MessageBoxProvider {
 public:
  virtual ~MessageBoxProvider() = default;
  // Application-modal; returns the answer. The program's timers and sockets
  // keep running while the box is open.
  virtual int ShowMessageBox(const QString& Prompt, int Buttons, const QString& Title) = 0;
  // The typed text, or "" when the user cancels.
  virtual QString ShowInputBox(const QString& Prompt, const QString& Title, const QString& Default) = 0;
};

// The provider the system uses: the toolkit's boxes unless a test set one.
MessageBoxProvider& Current();
// nullptr puts the toolkit's boxes back. The caller keeps ownership.
void SetProviderForTesting(MessageBoxProvider* provider);

}  // namespace MessageBoxes
