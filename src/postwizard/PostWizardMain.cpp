// The executable vkt-postwizard: the maker's staff start the post wizard on
// its own; the utility never opens it. Its database settings come from
// PostWizard.ini in the installation prefix (see docs/postwizard.md).
#include <QApplication>
#include <cstdio>

#include "postwizard/PostWizardDatabase.h"
#include "postwizard/PostWizardForm.h"
#include "postwizard/WizardMessageBox.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    std::fputs("vkt-postwizard: the post wizard is a window and needs a display.\n", stderr);
    return 1;
  }
  QApplication app(argc, argv);
  QString error;
  const std::optional<PostWizardDatabase::Settings> settings =
      PostWizardDatabase::LoadSettings(PostWizardDatabase::SettingsFilePath(), &error);
  if (!settings) {
    WizardMessageBox::Show(error, WizardMessageBox::OKOnly, QStringLiteral("/DEFAULT/"));
    return 1;
  }
  PostWizardForm form(*settings);
  form.show();
  return app.exec();
}
