// vkt-patch: a test patch. The test server offers copies of it under the
// names a patch has ("sp1.exe"); run from the utility's run.bat it changes
// the recorded version through the registry tool, as a real patch's
// installer does, or misbehaves on request. Under the name DB_MERGE.EXE it is
// the product's database merge tool.
//
// Arguments, as the server's COMMANDLINEARGS carries them (any order):
//   /group=G /version=V   write V as Installed Groups\G\VersionString under
//                         the machine base key (several pairs allowed)
//   /fail                 end with exit code 3 and change nothing
//   /hang                 wait, before anything else, until the file named
//                         by VKT_PATCH_RELEASE exists (at most 120 s)
//   /window=MS            show a window titled "Database Merge" for MS
//                         milliseconds first (only on a display)
//   /vkreg=PATH           the registry tool (default: the built one)
//   anything else         ignored (/s, /qn and the like)
// As DB_MERGE.EXE (arguments: the database file and "1") it shows the
// "Database Merge" window for VKT_MERGE_MS milliseconds (on a display).
//
// When VKT_PATCH_RECORD names a file, one line is appended to it for every
// run: "ran <own file name>" and the arguments, each after a "|".
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <thread>

#include "support/RegistryToolCall.h"

namespace {

void Record(const QString& name, const QStringList& arguments) {
  const QString path = qEnvironmentVariable("VKT_PATCH_RECORD");
  if (path.isEmpty()) return;
  QFile record(path);
  if (!record.open(QIODevice::WriteOnly | QIODevice::Append)) return;
  QString line = QStringLiteral("ran ") + name;
  for (const QString& argument : arguments) line += u'|' + argument;
  record.write((line + u'\n').toUtf8());
}

// A window other programs see by its title, while the time lasts.
void ShowMergeWindow(int argc, char** argv, int milliseconds) {
  if (milliseconds <= 0 || qEnvironmentVariableIsEmpty("DISPLAY")) return;
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Database Merge"));
  window.setGeometry(40, 40, 240, 80);
  window.show();
  QElapsedTimer shown;
  shown.start();
  while (shown.elapsed() < milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool SetVersion(const QString& vkreg, const QString& group, const QString& version) {
  return AddTextWithRegistryTool(vkreg, QStringLiteral(R"(HKLM\Software\Ostrevia\Vaskor\Installed Groups\)") + group,
                                 QStringLiteral("VersionString"), version);
}

}  // namespace

int main(int argc, char** argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const QString name = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
  Record(name, arguments);

  if (name.compare(QLatin1String("DB_MERGE.EXE"), Qt::CaseInsensitive) == 0) {
    ShowMergeWindow(argc, argv, qEnvironmentVariableIntValue("VKT_MERGE_MS"));
    return 0;
  }

  QString vkreg = QStringLiteral(VASKOR_BIN_DIR "/vkreg");
  QStringList groups;
  QStringList versions;
  bool fail = false;
  bool hang = false;
  int windowMs = 0;
  for (const QString& argument : arguments) {
    const QString lower = argument.toLower();
    if (lower.startsWith(QLatin1String("/group=")))
      groups << argument.mid(7);
    else if (lower.startsWith(QLatin1String("/version=")))
      versions << argument.mid(9);
    else if (lower.startsWith(QLatin1String("/vkreg=")))
      vkreg = argument.mid(7);
    else if (lower.startsWith(QLatin1String("/window=")))
      windowMs = argument.mid(8).toInt();
    else if (lower == QLatin1String("/fail"))
      fail = true;
    else if (lower == QLatin1String("/hang"))
      hang = true;
  }

  if (hang) {
    const QString release = qEnvironmentVariable("VKT_PATCH_RELEASE");
    for (int i = 0; i < 12000 && !(!release.isEmpty() && QFile::exists(release)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ShowMergeWindow(argc, argv, windowMs);
  if (fail) return 3;
  for (qsizetype i = 0; i < groups.size() && i < versions.size(); ++i) {
    if (!SetVersion(vkreg, groups[i], versions[i])) {
      std::fprintf(stderr, "vkt-patch: the registry tool %s failed\n", vkreg.toLocal8Bit().constData());
      return 2;
    }
  }
  return 0;
}
