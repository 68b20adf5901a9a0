// The main window is moved out of the topmost layer only while it is visible,
// and made topmost again afterwards whether or not it was before: a hidden
// window (quiet and automatic runs) is never touched.
#include "core/GlobalsModule.h"

#include <QFileInfo>

#include "core/ConstantsModule.h"
#include "core/ProcessValues.h"
#include "core/StringTable.h"
#include "platform/BrowserOpener.h"
#include "platform/files/VirtualDrive.h"
#include "platform/x11/WindowList.h"

namespace GlobalsModule {
namespace {
MainWindowProvider& Provider() {
  static MainWindowProvider provider;
  return provider;
}

QString MainWindowTitle() {
  return Provider().TitleCaption ? Provider().TitleCaption() : StringTable::GetResourceString(StrVaskorUtility);
}

bool MainWindowVisible() { return Provider().IsVisible ? Provider().IsVisible() : false; }

quint32 MainWindowHandleNow() { return Provider().Handle ? Provider().Handle() : MainWindowHandle; }
}  // namespace

void SetMainWindowProvider(MainWindowProvider NewProvider) { Provider() = std::move(NewProvider); }

int ShowMessageBox(const QString& Prompt, int Buttons, const QString& Title) {
  QString title = Title;
  if (Title == QLatin1String("/DEFAULT/")) title = MainWindowTitle();
  if (MainWindowVisible()) WindowList::Current().SetZOrder(MainWindowHandleNow(), ZOrder::NotTopmost);
  const int answer = MessageBoxes::Current().ShowMessageBox(Prompt, Buttons, title);
  if (MainWindowVisible()) WindowList::Current().SetZOrder(MainWindowHandleNow(), ZOrder::Topmost);
  return answer;
}

void ShowHelpFile() {
  const QString helpFile = ConstantsModule::GetProgramFolder() + QStringLiteral("VKT.hlp");
  const QString linuxPath = VirtualDrive::ToLinuxPath(helpFile);
  if (QFileInfo(linuxPath).isFile()) {
    BrowserOpener::OpenDocument(linuxPath);
    return;
  }
  ShowMessageBox(QStringLiteral("Vaskor help file not found."), MessageBoxes::vbOKOnly, QStringLiteral("/DEFAULT/"));
}

}  // namespace GlobalsModule
