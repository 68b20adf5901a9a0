// The installed utility against a server that breaks in every way a server
// or the network between can break, at every step of a run, as one table:
// each row names the step the fault hits, the fault, the kind of run, and
// the outcome that run must report. Whatever the row, no patch program
// runs, the hives keep every value but those each run writes anew, and
// drive C: (the installed programs, their ini file, the download folder)
// keeps every byte: no marker, batch file or half-downloaded patch stays
// behind for a later run to pick up.
//
// The real VKT.exe runs the quiet and automatic rows. A silent server is
// only given up on after the web client's time-out, which the window sets
// to a minute; those rows, and the rows where a person presses DOWNLOAD,
// run the scripted utility (the same program with a person at a window
// without screens, see ScriptedUtilityProgram.cpp) with a time-out of two
// seconds.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <cstdio>

#include "platform/registry/RegFile.h"
#include "support/DemoInstallation.h"
#include "support/TestServer.h"

namespace {

const QString Bin = QStringLiteral(VASKOR_BIN_DIR);
constexpr qint64 TenMegabytes = 10 * 1000 * 1000;
const char* const ScriptedUtilityName = "vkt-scriptedutility";

enum class Step { Probe, ServerSettings, UsageReport, Messages, OwnPatches, ProductPatches, PatchFile };
enum class Fault {
  None,
  CloseAfterHeader,
  CloseMidBody,
  CloseBeforeAnyByte,
  Silent,
  Garbage,
  BlockWithoutEnd,
  HugeLine,
  Refused,
  ResetBeforeHeader,
  ResetMidBody,
  ResetMidBodyWithoutLength,
  EndlessBody,
  Trickle,
  SlowSmallReply,
  BadLength,
  DisagreeingLengths,
  Chunked,
  LongerThanLength,
  UrlWithLineFeed,
  UrlWithCarriageReturn,
};
enum class RunKind { Quiet, Automatic, Interactive };

const char* Name(Step s) {
  switch (s) {
    case Step::Probe: return "reachability probe";
    case Step::ServerSettings: return "server settings";
    case Step::UsageReport: return "usage report";
    case Step::Messages: return "message query";
    case Step::OwnPatches: return "utility's own patch query";
    case Step::ProductPatches: return "product patch query";
    case Step::PatchFile: return "patch file download";
  }
  return "?";
}
const char* Name(Fault f) {
  switch (f) {
    case Fault::None: return "no fault";
    case Fault::CloseAfterHeader: return "closes after the header";
    case Fault::CloseMidBody: return "closes mid-body";
    case Fault::CloseBeforeAnyByte: return "closes before any byte";
    case Fault::Silent: return "stays silent past the time-out";
    case Fault::Garbage: return "10 MB of garbage without the wrapper";
    case Fault::BlockWithoutEnd: return "a block without its END line";
    case Fault::HugeLine: return "a 10 MB line";
    case Fault::Refused: return "refuses connections";
    case Fault::ResetBeforeHeader: return "resets before the header";
    case Fault::ResetMidBody: return "resets mid-body";
    case Fault::ResetMidBodyWithoutLength: return "resets mid-body of a reply without Content-Length";
    case Fault::EndlessBody: return "an endless body";
    case Fault::Trickle: return "trickles a byte at a time";
    case Fault::SlowSmallReply: return "sends a small reply in pieces, slower than a file may come, never silent";
    case Fault::BadLength: return "a Content-Length that is no number";
    case Fault::DisagreeingLengths: return "two Content-Lengths that disagree";
    case Fault::Chunked: return "a chunked reply";
    case Fault::LongerThanLength: return "a body longer than its Content-Length";
    case Fault::UrlWithLineFeed: return "a file URL with a line feed";
    case Fault::UrlWithCarriageReturn: return "a file URL with a carriage return";
  }
  return "?";
}
const char* Name(RunKind r) {
  switch (r) {
    case RunKind::Quiet: return "quiet";
    case RunKind::Automatic: return "automatic";
    case RunKind::Interactive: return "interactive";
  }
  return "?";
}

// The route of each step on the test server (a path, and the parameters
// that tell the queries of one script apart).
QString RouteOf(Step s) {
  switch (s) {
    case Step::Probe: return QStringLiteral("/vktpatch/ConnectTest.txt");
    case Step::ServerSettings: return QStringLiteral("/cgi-bin/serversettings.pl");
    case Step::UsageReport: return QStringLiteral("/cgi-bin/tracking.pl");
    case Step::Messages: return QStringLiteral("/cgi-bin/trlnquery.pl?OP=GETMSG");
    case Step::OwnPatches: return QStringLiteral("/cgi-bin/trlnquery.pl?OP=GETPATCHES&PC=VKT");
    case Step::ProductPatches: return QStringLiteral("/cgi-bin/trlnquery.pl?OP=GETPATCHES&PC=CIR8");
    case Step::PatchFile: return QStringLiteral("/vktpatch/sp1.exe");
  }
  return QString();
}

bool RequestIsFor(const QByteArray& request, Step s) {
  const QString route = RouteOf(s);
  const QByteArray firstLine = request.left(request.indexOf("\r\n"));
  const QList<QByteArray> parts = firstLine.split(' ');
  const QByteArray target = parts.value(1);
  const qsizetype question = target.indexOf('?');
  const QString path = QString::fromLatin1(question < 0 ? target : target.left(question));
  const QStringList params = question < 0 ? QStringList() : QString::fromLatin1(target.mid(question + 1)).split(u'&');
  const qsizetype routeQuestion = route.indexOf(u'?');
  if (path != (routeQuestion < 0 ? route : route.left(routeQuestion))) return false;
  if (routeQuestion < 0) return true;
  for (const QString& named : route.mid(routeQuestion + 1).split(u'&'))
    if (!params.contains(named)) return false;
  return true;
}

struct Row {
  Step At;
  Fault How;
  RunKind Kind;
  // The status digit the product reads. For an interactive row the run also
  // ends on the connection-failure screen or the cancelled screen.
  char Status;
};

// Without a fault a quiet run finds the critical message (1), an automatic
// run the product's update (2); an interactive run reports 0 at its start.
// A server step that fails ends a quiet or automatic run with 3. The server
// settings and the usage report are fetched without an error test (the
// next fetch starts afresh), the reachability probe only waits for the
// connection, and a failed query of the utility's own patches is followed
// at once by the product's query, whose fresh start forgets the failure:
// those runs go on as without the fault, until the refused connection
// reaches a step that is tested. An unfinished block is dropped, a huge line
// is read like any other.
const Row Rows[] = {
    {Step::Probe, Fault::None, RunKind::Quiet, '1'},
    {Step::Probe, Fault::None, RunKind::Automatic, '2'},

    {Step::Probe, Fault::CloseBeforeAnyByte, RunKind::Quiet, '1'},
    {Step::Probe, Fault::Silent, RunKind::Quiet, '1'},
    {Step::Probe, Fault::Garbage, RunKind::Quiet, '1'},
    {Step::Probe, Fault::Refused, RunKind::Quiet, '3'},

    {Step::ServerSettings, Fault::CloseAfterHeader, RunKind::Quiet, '1'},
    {Step::ServerSettings, Fault::CloseMidBody, RunKind::Quiet, '1'},
    {Step::ServerSettings, Fault::CloseBeforeAnyByte, RunKind::Quiet, '1'},
    {Step::ServerSettings, Fault::Silent, RunKind::Quiet, '1'},
    {Step::ServerSettings, Fault::Garbage, RunKind::Quiet, '1'},
    {Step::ServerSettings, Fault::HugeLine, RunKind::Quiet, '1'},
    {Step::ServerSettings, Fault::Refused, RunKind::Quiet, '3'},

    {Step::UsageReport, Fault::Silent, RunKind::Quiet, '1'},
    {Step::UsageReport, Fault::Garbage, RunKind::Quiet, '1'},

    {Step::Messages, Fault::CloseAfterHeader, RunKind::Quiet, '3'},
    {Step::Messages, Fault::CloseMidBody, RunKind::Quiet, '3'},
    {Step::Messages, Fault::CloseBeforeAnyByte, RunKind::Quiet, '3'},
    {Step::Messages, Fault::Silent, RunKind::Quiet, '3'},
    {Step::Messages, Fault::Garbage, RunKind::Quiet, '3'},
    {Step::Messages, Fault::BlockWithoutEnd, RunKind::Quiet, '0'},
    {Step::Messages, Fault::HugeLine, RunKind::Quiet, '1'},
    {Step::Messages, Fault::Refused, RunKind::Quiet, '3'},
    {Step::Messages, Fault::CloseMidBody, RunKind::Automatic, '3'},

    {Step::OwnPatches, Fault::CloseAfterHeader, RunKind::Automatic, '2'},
    {Step::OwnPatches, Fault::Silent, RunKind::Automatic, '2'},
    {Step::OwnPatches, Fault::Garbage, RunKind::Automatic, '2'},
    {Step::OwnPatches, Fault::Refused, RunKind::Automatic, '3'},

    {Step::ProductPatches, Fault::CloseAfterHeader, RunKind::Automatic, '3'},
    {Step::ProductPatches, Fault::CloseMidBody, RunKind::Automatic, '3'},
    {Step::ProductPatches, Fault::CloseBeforeAnyByte, RunKind::Automatic, '3'},
    {Step::ProductPatches, Fault::Silent, RunKind::Automatic, '3'},
    {Step::ProductPatches, Fault::Garbage, RunKind::Automatic, '3'},
    {Step::ProductPatches, Fault::BlockWithoutEnd, RunKind::Automatic, '0'},
    {Step::ProductPatches, Fault::HugeLine, RunKind::Automatic, '2'},
    {Step::ProductPatches, Fault::Refused, RunKind::Automatic, '3'},
    {Step::ProductPatches, Fault::CloseMidBody, RunKind::Quiet, '3'},

    {Step::PatchFile, Fault::CloseAfterHeader, RunKind::Interactive, '0'},
    {Step::PatchFile, Fault::CloseMidBody, RunKind::Interactive, '0'},
    {Step::PatchFile, Fault::CloseBeforeAnyByte, RunKind::Interactive, '0'},
    {Step::PatchFile, Fault::Silent, RunKind::Interactive, '0'},
    {Step::PatchFile, Fault::Garbage, RunKind::Interactive, '0'},
    {Step::PatchFile, Fault::Refused, RunKind::Interactive, '0'},

    // The reply cut by a reset, without end, trickled, or in a form whose
    // end cannot be told from a cut: the probe does not wait for a reply, a
    // query fails, a patch file is not made.
    {Step::Probe, Fault::ResetBeforeHeader, RunKind::Quiet, '1'},
    {Step::Probe, Fault::EndlessBody, RunKind::Quiet, '1'},
    {Step::Probe, Fault::Trickle, RunKind::Quiet, '1'},
    {Step::Messages, Fault::ResetBeforeHeader, RunKind::Quiet, '3'},
    {Step::Messages, Fault::ResetMidBody, RunKind::Quiet, '3'},
    {Step::Messages, Fault::ResetMidBodyWithoutLength, RunKind::Quiet, '3'},
    {Step::Messages, Fault::EndlessBody, RunKind::Quiet, '3'},
    {Step::Messages, Fault::Trickle, RunKind::Quiet, '3'},
    // A query's reply is held to its overall bound and the silence
    // time-out, not to the floor of files.
    {Step::Messages, Fault::SlowSmallReply, RunKind::Quiet, '1'},
    {Step::Messages, Fault::BadLength, RunKind::Quiet, '3'},
    {Step::Messages, Fault::DisagreeingLengths, RunKind::Quiet, '3'},
    {Step::Messages, Fault::Chunked, RunKind::Quiet, '3'},
    {Step::Messages, Fault::LongerThanLength, RunKind::Quiet, '3'},
    {Step::PatchFile, Fault::ResetBeforeHeader, RunKind::Interactive, '0'},
    {Step::PatchFile, Fault::ResetMidBody, RunKind::Interactive, '0'},
    {Step::PatchFile, Fault::ResetMidBodyWithoutLength, RunKind::Interactive, '0'},
    {Step::PatchFile, Fault::EndlessBody, RunKind::Interactive, '0'},
    {Step::PatchFile, Fault::Trickle, RunKind::Interactive, '0'},
    {Step::PatchFile, Fault::BadLength, RunKind::Interactive, '0'},
    {Step::PatchFile, Fault::DisagreeingLengths, RunKind::Interactive, '0'},
    {Step::PatchFile, Fault::Chunked, RunKind::Interactive, '0'},
    {Step::PatchFile, Fault::LongerThanLength, RunKind::Interactive, '0'},
    {Step::PatchFile, Fault::UrlWithLineFeed, RunKind::Interactive, '0'},
    {Step::PatchFile, Fault::UrlWithCarriageReturn, RunKind::Interactive, '0'},
};

// The faults that never let a request reach the server.
bool SendsNoRequest(Fault f) {
  return f == Fault::Refused || f == Fault::UrlWithLineFeed || f == Fault::UrlWithCarriageReturn;
}

// Runs whose web client must give up sooner than the window's minute.
bool NeedsShortBounds(const Row& row) {
  return row.At != Step::Probe &&
         (row.How == Fault::Silent || row.How == Fault::Trickle || row.How == Fault::SlowSmallReply);
}

QByteArray Wrapped(const QStringList& lines) {
  QByteArray body = "<ORVVKT>\r\n";
  for (const QString& line : lines) body += line.toLatin1() + "\r\n";
  return body + "</ORVVKT>\r\n";
}

// Every value of both hives, by key and name, with its type and bytes.
using HiveValues = QMap<QString, QPair<quint32, QByteArray>>;

// Every file below a folder: its relative path, size, time of the last
// change and the hash of its bytes. The programs are large; hashing them for
// every row would take most of the test's time, so unless everything is to
// be hashed their size and time stand for their bytes (a write moves the
// time), and the table is framed by two full hashes.
QStringList FilesBelow(const QString& folder, bool hashEverything) {
  constexpr qint64 HashedAlways = 1024 * 1024;
  QStringList files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info(path);
    QString entry = QDir(folder).relativeFilePath(path) + u' ' + QString::number(info.size()) + u' ' +
                    QString::number(info.lastModified().toMSecsSinceEpoch());
    if (hashEverything || info.size() <= HashedAlways) {
      QFile file(path);
      QCryptographicHash hash(QCryptographicHash::Sha256);
      if (file.open(QIODevice::ReadOnly)) hash.addData(&file);
      entry += u' ' + QString::fromLatin1(hash.result().toHex());
    }
    files << entry;
  }
  files.sort();
  return files;
}

class FaultMatrixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(demo_.IsValid()) << demo_.Error().toStdString();
    ASSERT_TRUE(server_.Listen());
    ASSERT_TRUE(demo_.WriteIni(
        {R"(Settings\ServerHost=127.0.0.1)", "Settings\\ServerPort=" + QString::number(server_.Port())}));
    ASSERT_TRUE(QFile::copy(Bin + u'/' + QLatin1String(ScriptedUtilityName), ScriptedUtilityPath()));
    QFile program(Bin + "/vkt-patch");
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    patchKilobytes_ = program.size() / 1024;
  }

  QString PrefixFile(const QString& name) const { return demo_.PrefixFolder() + u'/' + name; }
  QString ScriptedUtilityPath() const { return demo_.ProgramFolder() + u'/' + QLatin1String(ScriptedUtilityName); }

  // What the server answers when nothing goes wrong: a critical message
  // (none for a person, whose run would count its view), no patches for the
  // utility, one patch for the product.
  void Serve(Step s, const QByteArray& body) {
    goodReplies_.insert(RouteOf(s), TestServer::HttpReply(200, body));
    server_.SetReply(RouteOf(s), goodReplies_.value(RouteOf(s)));
  }
  void ServeTheGoodReplies(RunKind kind) {
    server_.ClearRoutes();
    Serve(Step::Probe, "OK\r\n");
    Serve(Step::ServerSettings,
          Wrapped({"SupportedLanguageList=ENGLISH", "AllowPopups=0", "MinimumTimeBetweenChecks=0"}));
    Serve(Step::UsageReport, Wrapped({}));
    const QStringList message{"BEGIN MESSAGE",       "ID=7",       "TITLE=Service notice",
                              "CONTENTS=Read this.", "PRIORITY=1", "SENDDATE=2024-01-15",
                              "END MESSAGE"};
    Serve(Step::Messages, Wrapped(kind == RunKind::Interactive ? QStringList() : message));
    Serve(Step::OwnPatches, Wrapped({}));
    Serve(Step::ProductPatches,
          Wrapped({"BEGIN PATCHSEQUENCE", "NORMALCAPTION=Cirvanta 8.1", "BEGIN PATCH", "TITLE=Service Pack 1",
                   "FILEURL=http://127.0.0.1/vktpatch/sp1.exe", "NEWVERSION=8.1.0.0.0",
                   "FILESIZE=" + QString::number(patchKilobytes_), "PRIORITY=0.5",
                   "COMMANDLINEARGS=/s /group=CIRVANTA /version=8.1.0.0.0", "END PATCH", "END PATCHSEQUENCE"}));
    server_.SetFile(RouteOf(Step::PatchFile), Bin + "/vkt-patch");
  }

  // The same reply, sent the faulty way.
  void Break(const Row& row) {
    if (row.How == Fault::None) return;
    if (row.How == Fault::Refused) {
      // From the connection on which that step would come in a run without
      // faults (the patch file comes after all of the queries).
      qsizetype n = goodRunRequests_.size() + 1;
      for (qsizetype i = 0; i < goodRunRequests_.size(); ++i) {
        if (RequestIsFor(goodRunRequests_[i], row.At)) {
          n = i + 1;
          break;
        }
      }
      server_.RefuseConnectionsFrom(n);
      return;
    }
    if (row.How == Fault::UrlWithLineFeed || row.How == Fault::UrlWithCarriageReturn) {
      // The patch's URL in the sequence reply holds a lone line end, which
      // a reply line may carry; what follows it would be a header line, or
      // a second request, on the wire.
      const QString route = RouteOf(Step::ProductPatches);
      const QByteArray good = goodReplies_.value(route);
      QByteArray body = good.mid(good.indexOf("\r\n\r\n") + 4);
      body.replace("sp1.exe\r\n", row.How == Fault::UrlWithLineFeed ? "sp1.exe\nGET /vktpatch/sp1.exe HTTP/1.0\r\n"
                                                                    : "sp1.exe\rX-Injected: 1\r\n");
      server_.SetReply(route, TestServer::HttpReply(200, body));
      return;
    }
    TestServer::Behaviour how;
    switch (row.How) {
      case Fault::CloseAfterHeader: how.CloseAfterHeader = true; break;
      case Fault::CloseMidBody: how.CutMidBody = true; break;
      case Fault::CloseBeforeAnyByte: how.CloseEarly = true; break;
      case Fault::Silent: how.Silent = true; break;
      case Fault::Garbage: how.GarbageBytes = TenMegabytes; break;
      case Fault::BlockWithoutEnd: how.DropLastEndLine = true; break;
      case Fault::HugeLine: {
        // A value that the step reads and keeps, where there is one.
        const QByteArray key = row.At == Step::Messages         ? "SUBTITLE="
                               : row.At == Step::ProductPatches ? "CRITICALCAPTION="
                                                                : "HUGESETTING=";
        how.InsertLine = key + QByteArray(TenMegabytes, 'A');
        break;
      }
      case Fault::ResetBeforeHeader:
        how.CloseEarly = true;
        how.ResetAtCut = true;
        break;
      case Fault::ResetMidBody:
      case Fault::ResetMidBodyWithoutLength:
        how.CutMidBody = true;
        how.ResetAtCut = true;
        how.NoContentLength = row.How == Fault::ResetMidBodyWithoutLength;
        break;
      case Fault::EndlessBody:
        how.EndlessBody = true;
        how.NoContentLength = true;
        break;
      case Fault::Trickle:
        how.ChunkBytes = 1;
        how.ChunkDelayMs = 300;
        break;
      case Fault::SlowSmallReply:
        // 90 bytes a second against the floor of 100; whole in about 2 s.
        how.ChunkBytes = 45;
        how.ChunkDelayMs = 500;
        break;
      case Fault::BadLength: how.ContentLengthText = "-1"; break;
      case Fault::DisagreeingLengths: how.ExtraHeaderLines = "Content-Length: 12\r\n"; break;
      case Fault::Chunked: how.ExtraHeaderLines = "Transfer-Encoding: chunked\r\n"; break;
      case Fault::LongerThanLength: how.ExtraBody = "\r\nBEGIN MESSAGE\r\nID=8\r\nEND MESSAGE\r\n"; break;
      default: break;
    }
    const QString route = RouteOf(row.At);
    if (row.At == Step::PatchFile) {
      server_.SetFile(route, Bin + "/vkt-patch", how);
      return;
    }
    server_.SetReply(route, goodReplies_.value(route), how);
  }

  HiveValues Hives() const {
    HiveValues values;
    for (const char* hive : {"system.reg", "user.reg"}) {
      QFile file(PrefixFile(QLatin1String(hive)));
      if (!file.open(QIODevice::ReadOnly)) continue;
      const auto sections = RegFile::Parse(file.readAll());
      EXPECT_TRUE(sections.has_value()) << hive << " can no longer be read";
      if (!sections) continue;
      for (const RegFile::Section& section : *sections)
        for (const RegFile::Value& value : section.Values)
          values.insert(section.KeyPath + u'\\' + value.Name, {value.Type, value.Data});
    }
    return values;
  }

  // Values every run writes anew, whatever the server does: the test text
  // of the write-access check; the time of the last patch query, written
  // after each query that the server answered (a run whose product query
  // failed may still have had its own query answered).
  static bool WrittenByEveryRun(const QString& name) {
    return name.compare(R"(HKEY_LOCAL_MACHINE\Software\Ostrevia\Vaskor\PERMISTEST)", Qt::CaseInsensitive) == 0 ||
           name.compare(R"(HKEY_LOCAL_MACHINE\Software\Ostrevia\Vaskor\Installed Products\FAKE0001\LastCheck)",
                        Qt::CaseInsensitive) == 0;
  }

  void ExpectSameHives(const HiveValues& before, const HiveValues& after) {
    QStringList names = before.keys() + after.keys();
    names.removeDuplicates();
    for (const QString& name : names) {
      if (WrittenByEveryRun(name)) continue;
      const auto text = [&](const HiveValues& hive) {
        if (!hive.contains(name)) return std::string("(none)");
        const auto& [type, data] = hive.value(name);
        return std::to_string(type) + ":" + data.left(80).toHex().toStdString();
      };
      EXPECT_EQ(text(before), text(after)) << name.toStdString();
    }
  }

  // The recorded version of a group, as the hive holds it.
  static QString GroupVersion(const HiveValues& hives, const QString& group) {
    QByteArray data =
        hives.value(R"(HKEY_LOCAL_MACHINE\Software\Ostrevia\Vaskor\Installed Groups\)" + group + R"(\VersionString)")
            .second;
    if (data.endsWith('\0')) data.chop(1);
    return QString::fromLatin1(data);
  }

  FakeProductRun Start(const Row& row, bool install) {
    // Nobody is at a screen: whatever would wait for a person ends the run.
    QProcessEnvironment env = demo_.EnvironmentWithoutDisplay();
    env.insert("VKT_PATCH_RECORD", PrefixFile("patches.txt"));
    env.insert("VKT_SCRIPT_RECORD", PrefixFile("script.txt"));
    env.insert("VKT_SCRIPT_TIMEOUT_SECONDS", "2");
    QStringList args{"--no-window", "--until", "exit", "--timeout-ms", "30000"};
    if (!install) args << "--no-install";
    if (row.Kind == RunKind::Quiet)
      args << "--switches"
           << R"(\quiet)";
    if (row.Kind == RunKind::Automatic)
      args << "--switches"
           << R"(\autorun)";
    // Bounds a trickle cannot pass: 100 bytes in every second, a query's
    // reply whole within three seconds.
    env.insert("VKT_SCRIPT_SLOW_LIMITS", "1,100,3");
    // A slow small reply must be whole well within its bound, even on a
    // loaded machine: only the floor is what it tests.
    if (row.How == Fault::SlowSmallReply) env.insert("VKT_SCRIPT_SLOW_LIMITS", "1,100,8");
    if (row.Kind == RunKind::Interactive || NeedsShortBounds(row)) {
      args << "--utility" << ScriptedUtilityPath();
      // In a background run nobody is at the window, as for VKT.exe.
      if (row.Kind != RunKind::Interactive) env.insert("VKT_SCRIPT_NOBODY", "1");
    }
    return demo_.RunFakeProduct(args, env, 40000);
  }

  QStringList Lines(const QString& name) const {
    QFile file(PrefixFile(name));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
  }

  qsizetype RequestsFor(Step s) const {
    qsizetype count = 0;
    for (const QByteArray& request : server_.Requests())
      if (RequestIsFor(request, s)) ++count;
    return count;
  }

  DemoInstallation demo_;
  TestServer server_;
  qint64 patchKilobytes_ = 0;
  QList<QByteArray> goodRunRequests_;
  QHash<QString, QByteArray> goodReplies_;
};

TEST_F(FaultMatrixTest, EveryFaultAtEveryStepEndsAsItsRunMustAndChangesNothing) {
  // The product's installer, then a first run that imports the ini file and
  // makes the installation number, as any first run does.
  {
    ServeTheGoodReplies(RunKind::Quiet);
    const FakeProductRun first = Start(Rows[0], true);
    ASSERT_EQ(first.Result(), "1") << first.Lines.join("\n").toStdString() << first.StandardError.toStdString();
    goodRunRequests_ = server_.Requests();
    ASSERT_EQ(server_.ConnectionCount(), server_.RequestCount());
    for (const Step s :
         {Step::Probe, Step::ServerSettings, Step::UsageReport, Step::Messages, Step::OwnPatches, Step::ProductPatches})
      ASSERT_EQ(RequestsFor(s), 1) << Name(s);
  }

  const QStringList filesAtStart = FilesBelow(demo_.DriveC(), true);
  QStringList table;
  for (const Row& row : Rows) {
    const QString title = QStringLiteral("%1 | %2 | %3 run").arg(Name(row.At), Name(row.How), Name(row.Kind));
    SCOPED_TRACE(title.toStdString());
    ServeTheGoodReplies(row.Kind);
    Break(row);
    server_.ClearRequests();
    QFile::remove(PrefixFile("patches.txt"));
    QFile::remove(PrefixFile("script.txt"));
    const HiveValues hivesBefore = Hives();
    const QStringList filesBefore = FilesBelow(demo_.DriveC(), false);

    QElapsedTimer clock;
    clock.start();
    const FakeProductRun run = Start(row, false);
    const qint64 ms = clock.elapsed();

    const QStringList script = Lines("script.txt");
    const QString report = run.Lines.join("\n") + "\n" + run.StandardError + "\n" + script.join("\n");
    EXPECT_EQ(run.ExitCode, 0) << report.toStdString();
    EXPECT_EQ(run.Result(), QString(QLatin1Char(row.Status))) << report.toStdString();
    EXPECT_TRUE(Lines("patches.txt").isEmpty()) << Lines("patches.txt").join("\n").toStdString();
    const HiveValues hivesAfter = Hives();
    ExpectSameHives(hivesBefore, hivesAfter);
    EXPECT_EQ(GroupVersion(hivesAfter, "CIRVANTA"), "8.0.0.0.0");
    EXPECT_EQ(GroupVersion(hivesAfter, "VKTProductGroup"), "1.0.0.0.0");
    EXPECT_EQ(FilesBelow(demo_.DriveC(), false).join(u'\n').toStdString(), filesBefore.join(u'\n').toStdString());
    // The fault reached the step it was meant for, once; a refused
    // connection never reaches it.
    EXPECT_EQ(RequestsFor(row.At), SendsNoRequest(row.How) ? 0 : 1);
    for (const QByteArray& request : server_.Requests())
      EXPECT_FALSE(request.contains("X-Injected") || request.count("GET ") > 1) << request.toStdString();

    QString ending = QStringLiteral("status ") + run.Result();
    if (row.Kind == RunKind::Interactive) {
      // The download was asked for once, and the run ended on one of its
      // failure screens and returned to the window, where the person closed it.
      EXPECT_TRUE(script.contains("first press DOWNLOAD")) << report.toStdString();
      const bool failedScreen = script.contains("first connect-failed-screen");
      const bool cancelled = script.contains("first cancel-screen");
      EXPECT_TRUE(failedScreen || cancelled) << report.toStdString();
      EXPECT_FALSE(script.contains("first state Update is Complete.")) << report.toStdString();
      EXPECT_TRUE(script.contains("first close PATCHINPROGRESS=0 CANCELED=1") ||
                  script.contains("first close PATCHINPROGRESS=0 CANCELED=0"))
          << report.toStdString();
      EXPECT_LE(RequestsFor(Step::PatchFile), 1);
      ending += failedScreen ? QStringLiteral(", connection-failure screen") : QStringLiteral(", cancelled screen");
    } else {
      // Nobody pressed DOWNLOAD.
      EXPECT_EQ(RequestsFor(Step::PatchFile), 0);
    }
    table << QStringLiteral("%1 -> %2 (%3 ms)").arg(title, ending).arg(ms);

    if (row.How == Fault::Refused) {
      ASSERT_TRUE(server_.Listen(server_.Port()));
    }
  }
  EXPECT_EQ(FilesBelow(demo_.DriveC(), true).join(u'\n').toStdString(), filesAtStart.join(u'\n').toStdString());
  std::printf("%s\n", table.join(u'\n').toLocal8Bit().constData());
}

}  // namespace
