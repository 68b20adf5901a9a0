// vkt-fakeproduct: stands in for one of the maker's products. It writes what
// the product's installer writes into the registry (through the registry
// tool, as an installer's script would), owns a product window when there is
// a display, starts VKT.exe with a product's command line, receives the
// utility's window message, and reads (and deletes) the status file.
//
// Options (all optional):
//   --prefix DIR             installation prefix (VASKOR_PREFIX) for itself,
//                            the registry tool and the utility
//   --install-only           write the installer's values, then end
//   --no-install             write nothing, only start the utility
//   --serial S               installation serial (FAKE0001)
//   --group G                product group (CIRVANTA)
//   --version V              the group's installed version (8.0.0.0.0)
//   --utility-version V      the utility's own installed version (1.0.0.0.0)
//   --product-name T         ProductName (Cirvanta 8)
//   --product-code T         ProductCode (CIR8)
//   --marketing-variant T    MarketingVariant (STANDARD)
//   --development-variant T  DevelopmentVariant (RELEASE)
//   --country T --province T --language T
//                            the stored location, under both base keys
//                            (Canada, Ontario, English), so that the
//                            location dialog has nothing to ask
//   --no-location            store no location
//   --vkreg PATH             the registry tool (default: beside this program,
//                            else beside the utility)
//   --utility PATH           the utility to start (default: VKT.exe in
//                            <prefix>/drive_c/Program Files/Ostrevia/Vaskor)
//   --switches "..."         appended to the product's line ("\autorun \quiet")
//   --command-line "..."     the whole line instead of the product's (may be
//                            empty: then the utility gets no argument)
//   --status-file WINPATH    the status file (C:\FakeProduct\VKTStatus.dat)
//   --target "..."           the product's own command for \t{...} (Windows
//                            text; default: this program with --restarted and
//                            the record file)
//   --window-title T         title of the product window (Cirvanta 8)
//   --no-window              no product window even with a display (\c{0})
//   --close-on-message       close the window when the utility's message
//                            arrives, as a product gets out of the way
//   --until exit|status|message
//                            stop waiting when the utility has ended (the
//                            default), when a status digit was read (or the
//                            utility ended without one), or when the window
//                            message arrived
//   --end-utility            end the utility if it still runs when the wait
//                            is over
//   --timeout-ms N           bound of the wait (60000); when it passes the
//                            utility is ended if it still runs
//   --record FILE            also append every report line to FILE
//   --restarted              be the product the utility restarts: report
//                            "restarted" and end
//
// Report lines on standard output (and in the record file):
//   installed <serial>                     after the installer's values
//   window <id>                            the product window (0: none)
//   started <pid> <line>                   the utility runs with that line
//   message <number> <word> <long>         a window message of the utility
//   window-closed                          after --close-on-message
//   status <digit> <hex of the file>       a status file was read and deleted
//   utility-ended                          the utility is no longer running
//   timeout                                the bound passed first
//   result <digit>|none                    the last digit read, at the end
//   restarted                              in --restarted
//   error <text>
// Exit status: 0 the wait ended as asked, 1 bad options, 2 the registry
// tool failed, 3 the utility could not start, 4 timeout.
#include <signal.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/Wait.h"
#include "platform/batch/ProcessStart.h"
#include "platform/files/VirtualDrive.h"
#include "platform/x11/WindowMessages.h"
#include "support/RegistryToolCall.h"

namespace {

QString g_recordFile;

void Say(const QString& line) {
  const QByteArray bytes = (line + u'\n').toUtf8();
  std::fputs(bytes.constData(), stdout);
  std::fflush(stdout);
  if (g_recordFile.isEmpty()) return;
  // Append mode: the restarted product writes into the same file.
  QFile record(g_recordFile);
  if (record.open(QIODevice::WriteOnly | QIODevice::Append)) record.write(bytes);
}

const QString MachineBase = QStringLiteral(R"(HKLM\Software\Ostrevia\Vaskor\)");
const QString UserBase = QStringLiteral(R"(HKCU\Software\Ostrevia\Vaskor\)");


// A command-line argument as the Windows C runtime would read it back.
QString QuotedIfNeeded(const QString& argument) {
  if (!argument.isEmpty() && !argument.contains(u' ') && !argument.contains(u'\t') && !argument.contains(u'"'))
    return argument;
  QString quoted = argument;
  quoted.replace(u'"', QLatin1String("\\\""));
  return u'"' + quoted + u'"';
}

QString SwitchPath(QString windowsText) { return windowsText.replace(u'\\', u'%'); }

// The utility's window messages to the product window, taken from the event
// stream before the toolkit sees them.
class MessageReceiver : public QAbstractNativeEventFilter {
 public:
  MessageReceiver(quint32 window, xcb_atom_t type) : window_(window), type_(type) {}
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    auto* client = reinterpret_cast<xcb_client_message_event_t*>(event);
    if (client->type != type_ || client->window != window_ || client->format != 32) return false;
    Say(QStringLiteral("message %1 %2 %3")
            .arg(client->data.data32[0])
            .arg(client->data.data32[1])
            .arg(client->data.data32[2]));
    ++received;
    return true;
  }
  int received = 0;

 private:
  quint32 window_;
  xcb_atom_t type_;
};

xcb_atom_t InternMessageAtom(xcb_connection_t* connection) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(WindowMessages::MessageAtomName)),
                      WindowMessages::MessageAtomName),
      nullptr);
  const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

// Everything the toolkit queued has reached the X server, so the window id
// handed out is a window the server knows.
void SyncWithDisplay(xcb_connection_t* connection) {
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

void EndProcess(qint64 pid) {
  if (!ProcessStart::IsAlive(pid)) return;
  ::kill(static_cast<pid_t>(pid), SIGTERM);
  if (ProcessStart::WaitForEnd(pid, 3000)) return;
  ::kill(static_cast<pid_t>(pid), SIGKILL);
  ProcessStart::WaitForEnd(pid, 3000);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
  QApplication app(argc, argv);

  QCommandLineParser parser;
  const auto value = [&](const char* name, const char* fallback = "") {
    parser.addOption(
        QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value"), QString::fromUtf8(fallback)));
  };
  const auto flag = [&](const char* name) { parser.addOption(QCommandLineOption(QString::fromLatin1(name))); };
  value("prefix");
  flag("install-only");
  flag("no-install");
  value("serial", "FAKE0001");
  value("group", "CIRVANTA");
  value("version", "8.0.0.0.0");
  value("utility-version", "1.0.0.0.0");
  value("product-name", "Cirvanta 8");
  value("product-code", "CIR8");
  value("marketing-variant", "STANDARD");
  value("development-variant", "RELEASE");
  value("country", "Canada");
  value("province", "Ontario");
  value("language", "English");
  flag("no-location");
  value("vkreg");
  value("utility");
  value("switches");
  value("command-line");
  value("status-file", R"(C:\FakeProduct\VKTStatus.dat)");
  value("target");
  value("window-title", "Cirvanta 8");
  flag("no-window");
  flag("close-on-message");
  value("until", "exit");
  flag("end-utility");
  value("timeout-ms", "60000");
  value("record");
  flag("restarted");
  if (!parser.parse(app.arguments()) || !parser.positionalArguments().isEmpty()) {
    Say(QStringLiteral("error ") +
        (parser.errorText().isEmpty() ? QStringLiteral("unexpected arguments") : parser.errorText()));
    return 1;
  }
  const auto option = [&](const char* name) { return parser.value(QString::fromLatin1(name)); };
  const auto isSet = [&](const char* name) { return parser.isSet(QString::fromLatin1(name)); };

  g_recordFile = option("record");
  if (isSet("restarted")) {
    Say(QStringLiteral("restarted"));
    return 0;
  }
  const QString until = option("until");
  bool timeoutOk = false;
  const int timeoutMs = option("timeout-ms").toInt(&timeoutOk);
  if ((until != QLatin1String("exit") && until != QLatin1String("status") && until != QLatin1String("message")) ||
      !timeoutOk || timeoutMs < 0) {
    Say(QStringLiteral("error bad --until or --timeout-ms"));
    return 1;
  }
  if (isSet("prefix")) qputenv("VASKOR_PREFIX", QDir(option("prefix")).absolutePath().toUtf8());
  const QString prefix = VirtualDrive::PrefixFolder();

  const QString utility = isSet("utility") ? QFileInfo(option("utility")).absoluteFilePath()
                                           : prefix + QStringLiteral("/drive_c/Program Files/Ostrevia/Vaskor/VKT.exe");

  // What the installer writes.
  if (!isSet("no-install")) {
    QString vkreg = option("vkreg");
    if (vkreg.isEmpty()) {
      vkreg = QCoreApplication::applicationDirPath() + QStringLiteral("/vkreg");
      if (!QFileInfo(vkreg).isExecutable()) vkreg = QFileInfo(utility).absolutePath() + QStringLiteral("/vkreg");
    }
    const QString serial = option("serial");
    const QString product = MachineBase + QStringLiteral("Installed Products\\") + serial;
    const QString group = option("group");
    struct Value {
      QString key, name, data;
    };
    QList<Value> values{
        {product, QStringLiteral("Serial"), serial},
        {product, QStringLiteral("MProductGroup"), group},
        {product, QStringLiteral("DevelopmentVariant"), option("development-variant")},
        {product, QStringLiteral("MarketingVariant"), option("marketing-variant")},
        {product, QStringLiteral("ProductCode"), option("product-code")},
        {product, QStringLiteral("ProductName"), option("product-name")},
        {MachineBase + QStringLiteral("Installed Groups\\") + group, QStringLiteral("VersionString"),
         option("version")},
        {MachineBase + QStringLiteral("Installed Groups\\VKTProductGroup"), QStringLiteral("VersionString"),
         option("utility-version")},
    };
    if (!isSet("no-location")) {
      for (const QString& base : {MachineBase, UserBase}) {
        QString key = base;
        key.chop(1);
        values.append({key, QStringLiteral("Country"), option("country")});
        values.append({key, QStringLiteral("Province"), option("province")});
        values.append({key, QStringLiteral("Language"), option("language")});
      }
    }
    for (const Value& v : values) {
      if (!AddTextWithRegistryTool(vkreg, v.key, v.name, v.data)) {
        Say(QStringLiteral("error the registry tool %1 could not write %2\\%3").arg(vkreg, v.key, v.name));
        return 2;
      }
    }
    Say(QStringLiteral("installed ") + serial);
  }
  if (isSet("install-only")) return 0;

  // The product window; only a real X display can carry the message.
  QPointer<QWidget> window;
  std::optional<MessageReceiver> receiver;
  quint32 handle = 0;
  // The offscreen platform answers the X11 interface too, without a
  // connection; only the xcb platform has a display.
  auto* x11 = QGuiApplication::platformName() == QLatin1String("xcb")
                  ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                  : nullptr;
  if (x11 && x11->connection() && !isSet("no-window")) {
    window = new QWidget;
    window->setWindowTitle(option("window-title"));
    window->setGeometry(60, 60, 320, 200);
    window->show();
    handle = static_cast<quint32>(window->winId());
    receiver.emplace(handle, InternMessageAtom(x11->connection()));
    app.installNativeEventFilter(&*receiver);
    QCoreApplication::processEvents();
    SyncWithDisplay(x11->connection());
  }
  Say(QStringLiteral("window %1").arg(handle));

  const QString statusWindows = option("status-file");
  const QString statusFile = VirtualDrive::ToLinuxPath(statusWindows);
  QDir().mkpath(QFileInfo(statusFile).absolutePath());
  QFile::remove(statusFile);

  QString line;
  if (isSet("command-line")) {
    line = option("command-line");
  } else {
    QString target = option("target");
    if (!isSet("target")) {
      target = VirtualDrive::ToWindowsPath(QCoreApplication::applicationFilePath()) + QStringLiteral(" --restarted");
      if (!g_recordFile.isEmpty())
        target += QStringLiteral(" --record ") + QuotedIfNeeded(QFileInfo(g_recordFile).absoluteFilePath());
    }
    line = QStringLiteral("\\s{%1} \\c{%2} \\t{%3} \\m{%4}")
               .arg(option("serial"))
               .arg(handle)
               .arg(SwitchPath(target), SwitchPath(statusWindows));
    if (!option("switches").isEmpty()) line += u' ' + option("switches");
  }

  QString startError;
  const qint64 pid = ProcessStart::StartDetached(utility, line.isEmpty() ? QStringList() : QStringList{line},
                                                 ProcessStart::WindowStyle::NormalFocus, QString(), &startError);
  if (pid == 0) {
    Say(QStringLiteral("error ") + startError);
    return 3;
  }
  Say(QStringLiteral("started %1 %2").arg(pid).arg(line));

  std::optional<char> lastDigit;
  int statusesRead = 0;
  bool utilityEnded = false;
  // Takes the status file as a product does: read the two bytes, delete it.
  const auto takeStatusFile = [&](bool utilityGone) {
    QFile file(statusFile);
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = file.readAll();
    file.close();
    if (bytes.size() < 2 && !utilityGone) return;  // not complete yet
    QFile::remove(statusFile);
    if (!bytes.isEmpty()) lastDigit = bytes[0];
    ++statusesRead;
    Say(QStringLiteral("status %1 %2")
            .arg(bytes.isEmpty() ? QStringLiteral("-") : QString(QLatin1Char(bytes[0])))
            .arg(QString::fromLatin1(bytes.toHex())));
  };
  bool closed = false;
  const auto done = [&] {
    if (receiver && receiver->received > 0 && isSet("close-on-message") && !closed) {
      closed = true;
      // Gone from the window list, not only hidden: the list holds unmapped
      // windows too, as Windows lists hidden ones.
      delete window.data();
      QCoreApplication::processEvents();
      Say(QStringLiteral("window-closed"));
    }
    const bool gone = !ProcessStart::IsAlive(pid);
    takeStatusFile(gone);
    if (gone && !utilityEnded) {
      utilityEnded = true;
      Say(QStringLiteral("utility-ended"));
    }
    if (until == QLatin1String("exit")) return utilityEnded;
    if (until == QLatin1String("status")) return statusesRead > 0 || utilityEnded;
    return receiver && receiver->received > 0;
  };
  const bool finished = Wait::PumpUntil(done, timeoutMs);
  if (!finished) Say(QStringLiteral("timeout"));
  if (!finished || isSet("end-utility")) EndProcess(pid);
  Say(QStringLiteral("result ") + (lastDigit ? QString(QLatin1Char(*lastDigit)) : QStringLiteral("none")));
  return finished ? 0 : 4;
}
