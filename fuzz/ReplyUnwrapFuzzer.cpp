// The web client's handling of whatever the server sends back: the HTTP
// header, the <ORVVKT> wrapper of a server-script reply and its lines, and
// the header checks of a download, over a real loopback connection.
//
// Input: one byte of choices, then the reply bytes. The low three bits of
// the first byte pick the fetch (0-3 script query, 4 text, 5-7 file), the
// other five the piece size the reply is sent in. (A fetch in the
// background ends in the same reply handling after a 100 ms timer, which
// would only slow the fuzzer down.)
#include <QCoreApplication>
#include <QFile>
#include <memory>

#include "core/ConstantsModule.h"
#include "server/ORVWebTool.h"
#include "server/ServerQuery.h"
#include "support/FuzzEnvironment.h"
#include "support/LoopbackReplyServer.h"

namespace {
LoopbackReplyServer* g_server = nullptr;

// Every arrival logs once; a file fetch keeps only its first piece as
// received data, so the log is what counts the pieces taken.
int PiecesTaken(const ORVWebTool& tool) {
  int pieces = 0;
  for (qint16 i = 1; i <= tool.LogEntriesCount(); ++i)
    if (tool.LogEntry(i).contains(QLatin1String(" - Data Arrives from server, bytes:"))) ++pieces;
  return pieces;
}

void ReadEverything(const ORVWebTool& tool) {
  for (qint16 i = 1; i <= tool.ErrorsCount(); ++i) (void)tool.ErrorMessage(i);
  for (qint16 i = 1; i <= tool.DataRecievedCount(); ++i) (void)tool.RecievedData(i);
  (void)tool.ErrorMessage(-1);
  (void)tool.LogEntry(-1);
  (void)tool.GetAllRecievedData();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzEnvironment::Start(argc, argv);
  g_server = new LoopbackReplyServer;
  if (!g_server->Start()) FuzzEnvironment::Fail("the loopback server cannot listen");
  // A harness whose replies never reach the client would fuzz nothing.
  ORVWebTool tool;
  g_server->AnswerNextWith({"HTTP/1.0 200 OK\r\n\r\n<ORV", "VKT>\r\nA=1\r\n \r\nB=2\r\n</ORVVKT>\r\n"},
                           [&tool] { return tool.DataRecievedCount(); });
  tool.QueryPerl(ServerQuery::ScriptBaseURL() + QStringLiteral("trlnquery.pl"));
  if (tool.ErrorsCount() != 0 || tool.PerlResultsCount() != 2 || tool.PerlResult(1) != QLatin1String("B=2"))
    FuzzEnvironment::Fail("the loopback reply does not reach the web client", tool.ErrorMessage(-1));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const unsigned choice = data[0] & 7u;
  const unsigned pieceSize = data[0] >> 3;
  const unsigned kind = choice < 4 ? 0 : choice == 4 ? 1 : 2;  // query, text, file
  const QByteArray reply(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

  auto tool = std::make_unique<ORVWebTool>();
  ORVWebTool* raw = tool.get();
  g_server->AnswerNextWith(LoopbackReplyServer::Split(reply, pieceSize), [raw] { return PiecesTaken(*raw); });

  const QString downloads = ConstantsModule::GetDownloadedPatchesFolder();
  switch (kind) {
    case 0: {
      tool->QueryPerl(ServerQuery::ScriptBaseURL() + QStringLiteral("trlnquery.pl"), {QStringLiteral("OP=GETMSG")});
      for (qint32 i = 0; i < tool->PerlResultsCount(); ++i) (void)tool->PerlResult(i);
      break;
    }
    case 1: {
      QString text;
      tool->FetchFromURLtoString(QStringLiteral("http://127.0.0.1/vktpatch/notes.txt"), text, false, false);
      break;
    }
    default: {
      QString name = downloads + u'*';
      tool->FetchFromURLtoFile(QStringLiteral("http://127.0.0.1/vktpatch/patch1.exe"), name, false);
      QFile::remove(FuzzEnvironment::LinuxPath(name));
      break;
    }
  }
  ReadEverything(*tool);
  tool.reset();
  // Lets the server side of the connection finish before the next input.
  QCoreApplication::processEvents();
  return 0;
}
