// The style rules shared by every provider, and the choice of provider.
#include "platform/boxes/MessageBoxes.h"

#include "platform/boxes/QtMessageBoxProvider.h"

namespace MessageBoxes {
namespace {
MessageBoxProvider* g_provider = nullptr;
}  // namespace

QVector<int> ButtonAnswers(int Buttons) {
  switch (Buttons & 0xF) {
    case vbOKCancel: return {vbOK, vbCancel};
    case vbAbortRetryIgnore: return {vbAbort, vbRetry, vbIgnore};
    case vbYesNoCancel: return {vbYes, vbNo, vbCancel};
    case vbYesNo: return {vbYes, vbNo};
    case vbRetryCancel: return {vbRetry, vbCancel};
    default: return {vbOK};
  }
}

int DefaultAnswer(int Buttons) {
  const QVector<int> answers = ButtonAnswers(Buttons);
  const int index = (Buttons & 0xF00) >> 8;
  return index < answers.size() ? answers[index] : answers.first();
}

MessageBoxProvider& Current() {
  if (g_provider) return *g_provider;
  static QtMessageBoxProvider toolkit;
  return toolkit;
}

void SetProviderForTesting(MessageBoxProvider* provider) { g_provider = provider; }

}  // namespace MessageBoxes
