// Every fixed-size label of the main window, the pop-up and the location
// dialog lays its lines out at the Windows text height of its font.
#include <memory>

#include "WindowFixture.h"
#include "controls/FixedSizeLabels.h"
#include "ui/LocationDialog.h"
#include "ui/PopupMessageForm.h"

namespace {

class FixedSizeLabels : public WindowFixture {};

TEST_F(FixedSizeLabels, EveryWindowLaysItsLabelsAtTheWindowsTextHeight) {
  LoadAndInit();
  const auto popup = std::make_unique<PopupMessageForm>(*form);
  const LocationDialog dialog;
  const std::pair<const char*, const QWidget*> windows[] = {
      {"main window", form.get()}, {"pop-up", popup.get()}, {"location dialog", &dialog}};
  for (const auto& [name, window] : windows) {
    EXPECT_FALSE(window->findChildren<const QLabel*>().isEmpty()) << name;
    const QStringList found = LabelsAtTheToolkitLineHeight(*window);
    EXPECT_TRUE(found.isEmpty()) << name << ": " << found.join(QStringLiteral(" | ")).toStdString();
  }
}

}  // namespace
