// The one routine through which the utility shows message boxes, and the
// opener of its help file. The main window stays on top of other windows, so
// while a box is open it leaves the topmost layer; what the routine needs of
// the main window comes through a provider, so that boxes work before the
// window exists and in programs that have no such window (the post wizard).
#pragma once
#include <QString>
#include <QtGlobal>
#include <functional>

#include "platform/boxes/MessageBoxes.h"

namespace GlobalsModule {

// What the message box needs of the main window. The window may be created
// by these functions when it does not exist yet. A missing member means: the
// title is StrVaskorUtility, the window is not visible, and its handle is
// MainWindowHandle.
struct MainWindowProvider {
  std::function<QString()> TitleCaption;  // the caption of its title label
  std::function<bool()> IsVisible;
  std::function<quint32()> Handle;
};

// An empty provider goes back to the defaults above.
void SetMainWindowProvider(MainWindowProvider Provider);

// The title "/DEFAULT/" (exactly, upper case) stands for the main window's
// title. Returns the box's answer (vbOK 1, vbCancel 2, vbYes 6, vbNo 7, ...).
int ShowMessageBox(const QString& Prompt, int Buttons, const QString& Title);

// Opens VKT.hlp of the program folder (found without regard to case) with
// the desktop's viewer; when there is none, says so in a message box.
void ShowHelpFile();

}  // namespace GlobalsModule
