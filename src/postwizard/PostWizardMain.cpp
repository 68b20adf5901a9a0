// The executable vkt-postwizard: the maker's staff start the post wizard on
// its own; the utility never opens it. Its database settings come from
// PostWizard.ini in the installation prefix (see docs/architecture.md).
#include <QApplication>
#include <cstdio>

#include "core/GlobalsModule.h"
#include "core/StringTable.h"
#include "postwizard/PostWizardDatabase.h"
#include "postwizard/PostWizardForm.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    std::fputs("vkt-postwizard: the post wizard is a window and needs a display.\n", stderr);
    return 1;
  }
  QApplication app(argc, argv);
  // The wizard has no main window of the utility: its boxes carry its own
  // title, and no window is moved out of the topmost layer for them.
  GlobalsModule::MainWindowProvider provider;
  provider.TitleCaption = [] { return StringTable::GetResourceString(StrVaskorUtility); };
  provider.IsVisible = [] { return false; };
  GlobalsModule::SetMainWindowProvider(provider);
  QString error;
  const std::optional<PostWizardDatabase::Settings> settings =
      PostWizardDatabase::LoadSettings(PostWizardDatabase::SettingsFilePath(), &error);
  if (!settings) {
    GlobalsModule::ShowMessageBox(error, MessageBoxes::vbOKOnly, QStringLiteral("/DEFAULT/"));
    return 1;
  }
  PostWizardForm form(*settings);
  // A tool window does not keep the program alive on its own, while every
  // box does: without this, closing any box would end the wizard.
  form.setAttribute(Qt::WA_QuitOnClose, true);
  form.show();
  return app.exec();
}
