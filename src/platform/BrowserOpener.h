// Web pages open in the user's browser, in a window of its own placed where
// the browser lets us place it; documents (the help file) open in the
// desktop's viewer. Programs start detached and never through a shell.
#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace BrowserOpener {

struct WindowPlacement {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
};

struct Launch {
  QString Program;  // empty: nothing to start
  QStringList Arguments;
};

// What OpenWebPage starts. Only http and https addresses are opened. The
// browser is BrowserCommand when it is not empty (a program with its own
// arguments; the address is added as the last), else the first known
// browser on PATH, else the desktop's opener. Browsers of the Chromium
// family take the placement on their command line, Firefox a new window;
// others open the page as they like.
Launch PlanWebPage(const QString& Url, const QString& BrowserCommand, const std::optional<WindowPlacement>& Placement);
// Starts the browser and returns at once; false (with a log line) when the
// address is refused or nothing could be started.
bool OpenWebPage(const QString& Url, const QString& BrowserCommand, const std::optional<WindowPlacement>& Placement);

// Opens an existing file (a Linux path) with the desktop's viewer; false when
// there is no viewer or it could not start.
bool OpenDocument(const QString& LinuxPath);

// Tests see what would start instead of starting it; an empty function
// starts programs again.
void SetStarterForTesting(std::function<bool(const QString& Program, const QStringList& Arguments)> starter);

}  // namespace BrowserOpener
