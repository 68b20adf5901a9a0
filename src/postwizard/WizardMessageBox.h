// The post wizard's message and input boxes. "/DEFAULT/" as a title stands
// for the wizard's own title (resource string 101). Tests replace the real
// dialogs with a script so that no test waits for a person.
#pragma once
#include <QString>
#include <functional>
#include <optional>

namespace WizardMessageBox {
// Button style flags and answers, as the Windows message box numbers them.
constexpr int OKOnly = 0;
constexpr int AnswerOK = 1;

int Show(const QString& Prompt, int Buttons, const QString& Title);
// An input box; none when it was cancelled.
std::optional<QString> Input(const QString& Prompt, const QString& Title);

// The title a "/DEFAULT/" box gets.
QString DefaultTitle();

using BoxHandler = std::function<int(const QString& Prompt, int Buttons, const QString& Title)>;
using InputHandler = std::function<std::optional<QString>(const QString& Prompt, const QString& Title)>;
// Empty handlers bring the real dialogs back.
void SetHandlersForTesting(BoxHandler box, InputHandler input);
}  // namespace WizardMessageBox
