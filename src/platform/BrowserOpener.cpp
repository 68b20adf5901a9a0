// Addresses come from the server, so nothing but http and https reaches a
// browser, and the address is always one argument of its own.
#include "platform/BrowserOpener.h"

#include <QDebug>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace BrowserOpener {
namespace {

// When set, Start hands every launch to this function and no process is created.
std::function<bool(const QString&, const QStringList&)> g_starter;

// x-www-browser is the system's choice on Debian; the rest are looked for
// in this order when it is missing.
const QStringList& KnownBrowsers() {
  static const QStringList browsers{QStringLiteral("x-www-browser"),        QStringLiteral("firefox"),
                                    QStringLiteral("firefox-esr"),          QStringLiteral("chromium"),
                                    QStringLiteral("chromium-browser"),     QStringLiteral("google-chrome"),
                                    QStringLiteral("google-chrome-stable"), QStringLiteral("microsoft-edge"),
                                    QStringLiteral("brave-browser")};
  return browsers;
}

QString DesktopOpener() { return QStandardPaths::findExecutable(QStringLiteral("xdg-open")); }

// The browser behind a program name, following the alternatives links.
QString FamilyOf(const QString& program) {
  // If x-www-browser links in the end to /usr/bin/firefox-esr, the resolved name yields "firefox".
  // A bare command name that is no file in the current folder resolves to nothing, so its own name
  // is judged instead.
  const QString resolved = QFileInfo(program).canonicalFilePath();
  const QString name = QFileInfo(resolved.isEmpty() ? program : resolved).fileName().toLower();
  // "chrom" covers both chromium and google-chrome.
  if (name.contains(QLatin1String("chrom")) || name.contains(QLatin1String("edge")) ||
      name.contains(QLatin1String("brave")) || name.contains(QLatin1String("vivaldi")))
    return QStringLiteral("chromium");
  if (name.contains(QLatin1String("firefox"))) return QStringLiteral("firefox");
  return QString();
}

bool Start(const QString& program, const QStringList& arguments) {
  if (g_starter) return g_starter(program, arguments);
  return QProcess::startDetached(program, arguments);
}

bool IsWebAddress(const QString& url) {
  // The host is required as well, so an address with the right scheme but nothing to connect to is
  // refused.
  const QUrl parsed(url, QUrl::TolerantMode);
  const QString scheme = parsed.scheme().toLower();
  return parsed.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !parsed.host().isEmpty();
}

}  // namespace

Launch PlanWebPage(const QString& Url, const QString& BrowserCommand, const std::optional<WindowPlacement>& Placement) {
  Launch launch;
  if (!IsWebAddress(Url)) return launch;

  // splitCommand respects double quotes, so a quoted program path with blanks stays one element.
  // An empty or blank command gives an empty list, which starts the search below.
  QStringList command = QProcess::splitCommand(BrowserCommand.trimmed());
  if (command.isEmpty()) {
    for (const QString& name : KnownBrowsers()) {
      const QString found = QStandardPaths::findExecutable(name);
      if (!found.isEmpty()) {
        command = QStringList{found};
        break;
      }
    }
  }
  bool opener = false;
  if (command.isEmpty()) {
    const QString found = DesktopOpener();
    if (found.isEmpty()) return launch;
    command = QStringList{found};
    opener = true;
  }

  // The program must be taken off before the rest is copied: "firefox -P work" becomes Program
  // "firefox" with Arguments "-P", "work", and the address follows last.
  launch.Program = command.takeFirst();
  launch.Arguments = command;
  // The desktop opener gets no family, and so no window options: it receives the address alone.
  const QString family = opener ? QString() : FamilyOf(launch.Program);
  if (family == QLatin1String("chromium")) {
    launch.Arguments << QStringLiteral("--new-window");
    if (Placement) {
      // A placement of Left 10, Top 20, Width 800, Height 600 gives "--window-position=10,20" and
      // "--window-size=800,600".
      launch.Arguments << QStringLiteral("--window-position=%1,%2").arg(Placement->Left).arg(Placement->Top)
                       << QStringLiteral("--window-size=%1,%2").arg(Placement->Width).arg(Placement->Height);
    }
  } else if (family == QLatin1String("firefox")) {
    launch.Arguments << QStringLiteral("--new-window");
  }
  launch.Arguments << Url;
  return launch;
}

bool OpenWebPage(const QString& Url, const QString& BrowserCommand, const std::optional<WindowPlacement>& Placement) {
  // PlanWebPage makes the same test but answers both a refusal and a missing browser with an empty
  // Program; testing here first lets the log tell them apart.
  if (!IsWebAddress(Url)) {
    qWarning().noquote() << "Browser: refused to open an address that is not http or https:" << Url;
    return false;
  }
  const Launch launch = PlanWebPage(Url, BrowserCommand, Placement);
  if (launch.Program.isEmpty()) {
    qWarning().noquote() << "Browser: no browser found to open" << Url;
    return false;
  }
  if (!Start(launch.Program, launch.Arguments)) {
    qWarning().noquote() << "Browser: could not start" << launch.Program;
    return false;
  }
  return true;
}

bool OpenDocument(const QString& LinuxPath) {
  const QString opener = DesktopOpener();
  if (opener.isEmpty()) {
    qWarning().noquote() << "Viewer: no desktop opener found for" << LinuxPath;
    return false;
  }
  // An absolute path begins with a slash, so a file name starting with a dash cannot be read as an
  // option.
  if (!Start(opener, QStringList{QFileInfo(LinuxPath).absoluteFilePath()})) {
    qWarning().noquote() << "Viewer: could not start" << opener;
    return false;
  }
  return true;
}

void SetStarterForTesting(std::function<bool(const QString& Program, const QStringList& Arguments)> starter) {
  g_starter = std::move(starter);
}

}  // namespace BrowserOpener
