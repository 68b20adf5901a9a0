// vkt-makepictures: draws the utility's pictures into a folder (the build
// runs it for the program folder) and, when asked, a contact sheet of them.
//   vkt-makepictures FOLDER [--sheet FILE.png]
#include <QDir>
#include <QGuiApplication>
#include <QTextStream>

#include "ContactSheet.h"
#include "PictureArt.h"

int main(int argc, char** argv) {
  // Drawing text needs a GUI application but never a screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QTextStream err(stderr);
  const QStringList args = app.arguments().mid(1);
  QString folder, sheet;
  for (int i = 0; i < args.size(); ++i) {
    if (args[i] == "--sheet" && i + 1 < args.size())
      sheet = args[++i];
    else if (folder.isEmpty() && !args[i].startsWith("--"))
      folder = args[i];
    else {
      folder.clear();
      break;
    }
  }
  if (folder.isEmpty()) {
    err << "usage: vkt-makepictures FOLDER [--sheet FILE.png]\n";
    return 2;
  }
  if (!QDir().mkpath(folder)) {
    err << "cannot create " << folder << "\n";
    return 1;
  }
  const QList<PictureArt::Picture> pictures = PictureArt::AllPictures();
  for (const auto& picture : pictures) {
    const QString path = QDir(folder).filePath(picture.fileName);
    if (!picture.image.save(path)) {
      err << "cannot write " << path << "\n";
      return 1;
    }
  }
  if (!sheet.isEmpty() && !ContactSheet::Compose(pictures).save(sheet)) {
    err << "cannot write " << sheet << "\n";
    return 1;
  }
  return 0;
}
