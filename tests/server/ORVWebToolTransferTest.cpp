// Whole transfers over real loopback TCP: files and texts, synchronous and
// asynchronous, the byte counter and the smoothed rate, the time-out, the
// failures that must end in an error entry and leave no file behind, and
// the debug copy of the first piece.
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include "server/WebToolFixture.h"

namespace {

using Behaviour = TestServer::Behaviour;

class ORVWebToolTransferTest : public WebToolFixture {};

QByteArray EveryByteValue() {
  QByteArray bytes;
  for (int i = 0; i < 256; ++i) bytes.append(static_cast<char>(i));
  return bytes;
}

TEST_F(ORVWebToolTransferTest, FolderWithStarSavesUnderTheUrlsFileNameByteForByte) {
  const QByteArray body = EveryByteValue().repeated(40);
  server.SetBody(QStringLiteral("/patches/sp2.exe"), body);
  for (const QString& wildcard : {QStringLiteral("*"), QStringLiteral("*.*")}) {
    QString dest = DownloadFolder() + wildcard;
    const QString name = tool->FetchFromURLtoFile(Url(QStringLiteral("/patches/sp2.exe")), dest);
    EXPECT_EQ(name, DownloadFolder() + QStringLiteral("sp2.exe"));
    EXPECT_EQ(dest, name);
    EXPECT_EQ(tool->ErrorsCount(), 0);
    EXPECT_TRUE(ReadFile(name) == body);
  }
}

TEST_F(ORVWebToolTransferTest, EmptyPathSavesAsDefaultHtm) {
  server.SetBody(QStringLiteral("/"), "<html>home</html>");
  // One "/" is dropped, the other ends the host: the path is empty.
  const QString name = tool->FetchFromURLtoFile(QStringLiteral("http://127.0.0.1//"), DownloadFolder() + u'*');
  EXPECT_EQ(name, DownloadFolder() + QStringLiteral("default.htm"));
  EXPECT_EQ(ReadFile(name), QByteArray("<html>home</html>"));
  ASSERT_EQ(server.RequestCount(), 1);
  EXPECT_TRUE(server.Requests()[0].startsWith("GET / HTTP/1.0\r\n"));
  // A path whose last segment is empty is named the same way.
  const QString again = tool->FetchFromURLtoFile(QStringLiteral("http://127.0.0.1/dir//"), DownloadFolder() + u'*');
  EXPECT_EQ(again, DownloadFolder() + QStringLiteral("default.htm"));
}

// Every reader of a saved name (run.bat, the batch runner, the signature
// check) must mean the one file that was saved: the name is one Windows
// would keep as it is.
TEST_F(ORVWebToolTransferTest, UrlFileNamesBecomePlainWindowsFileNames) {
  const struct {
    const char* lastSegment;
    const char* saved;
  } cases[] = {
      {"sp1.exe", "sp1.exe"},
      {"C:cirvanta81.exe", "C_cirvanta81.exe"},  // a drive-relative name
      {"a<b>c|d\"e.exe", "a_b_c_d_e.exe"},       // every character Windows forbids
      {"x\\y.exe", "x_y.exe"},
      {"tab\there.exe", "tab_here.exe"},  // control characters
      {"del\x7f.exe", "del_.exe"},
      {"sp1.exe.", "sp1.exe"},  // trailing dots and blanks, which Windows drops
      {"sp1.exe . .", "sp1.exe"},
      {"...", "_"},
      {" ", "default.htm"},
      {"CON", "_CON"},  // device names, with or without an extension
      {"nul.exe", "_nul.exe"},
      {"Aux.tar.gz", "_Aux.tar.gz"},
      {"PRN .txt", "_PRN .txt"},
      {"com1.exe", "_com1.exe"},
      {"LPT9", "_LPT9"},
      {"COM\u00B9.txt", "_COM\u00B9.txt"},
      {"COM0.exe", "COM0.exe"},  // not devices
      {"LPT10.exe", "LPT10.exe"},
      {"CONSOLE.exe", "CONSOLE.exe"},
      {"nul_.exe", "nul_.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lastSegment);
    EXPECT_EQ(
        ORVWebTool::FileNameFromURL(QStringLiteral("http://127.0.0.1/vktpatch/") + QString::fromUtf8(c.lastSegment)),
        QString::fromUtf8(c.saved));
  }
  // A whole transfer: saved, and named to the caller, under the plain name.
  server.SetBody(QStringLiteral("/vktpatch/C:cirvanta81.exe"), "signed patch");
  const QString name =
      tool->FetchFromURLtoFile(Url(QStringLiteral("/vktpatch/C:cirvanta81.exe")), DownloadFolder() + u'*');
  EXPECT_EQ(name, DownloadFolder() + QStringLiteral("C_cirvanta81.exe"));
  EXPECT_EQ(ReadFile(name), QByteArray("signed patch"));
}

TEST_F(ORVWebToolTransferTest, UrlFileNameCannotLeaveTheFolderAndTheDeleteTakesOnlyThatFile) {
  WriteFile(QStringLiteral("C:\\Vaskor\\keep.exe"), "keep");
  WriteFile(DownloadFolder() + QStringLiteral("other.exe"), "other");
  server.SetBody(QStringLiteral("/dl/..\\..\\keep.exe"), "evil");
  const QString name = tool->FetchFromURLtoFile(Url(QStringLiteral("/dl/..\\..\\keep.exe")), DownloadFolder() + u'*');
  EXPECT_EQ(name, DownloadFolder() + QStringLiteral("____keep.exe"));
  EXPECT_EQ(ReadFile(name), QByteArray("evil"));
  EXPECT_EQ(ReadFile(QStringLiteral("C:\\Vaskor\\keep.exe")), QByteArray("keep"));

  // A wildcard in the segment (and the query's "?") becomes a plain character.
  server.SetBody(QStringLiteral("/dl/*.exe"), "star");
  const QString star = tool->FetchFromURLtoFile(Url(QStringLiteral("/dl/*.exe?v=1")), DownloadFolder() + u'*');
  EXPECT_EQ(star, DownloadFolder() + QStringLiteral("_.exe_v=1"));
  EXPECT_EQ(ReadFile(DownloadFolder() + QStringLiteral("other.exe")), QByteArray("other"));

  // A caller's own name with a wildcard in it replaces that one file only.
  const QString literal = tool->FetchFromURLtoFile(Url(QStringLiteral("/dl/*.exe")), DownloadFolder() + "*.exe");
  EXPECT_EQ(literal, DownloadFolder() + QStringLiteral("*.exe"));
  EXPECT_EQ(ReadFile(DownloadFolder() + QStringLiteral("other.exe")), QByteArray("other"));
  EXPECT_EQ(ReadFile(literal), QByteArray("star"));
}

TEST_F(ORVWebToolTransferTest, AsynchronousFileFetchIsPolledToTheEnd) {
  const QByteArray body(300000, 'z');
  server.SetBody(QStringLiteral("/big.bin"), body, 200, Behaviour{.DelayMs = 150});
  EXPECT_TRUE(tool->AsyncTransferDone());
  tool->ResetBytesRecievedCounter();
  const QString name = tool->FetchFromURLtoFile(Url(QStringLiteral("/big.bin")), DownloadFolder() + u'*', true);
  EXPECT_FALSE(tool->AsyncTransferDone());
  ASSERT_TRUE(Wait::PumpUntil([&] { return tool->AsyncTransferDone(); }, 10000));
  EXPECT_EQ(tool->ErrorsCount(), 0) << Errors().join('\n').toStdString();
  EXPECT_TRUE(ReadFile(name) == body);
  EXPECT_EQ(tool->BytesRecieved(), TestServer::HttpReply(200, body).size());
  // The counter runs on over transfers until it is reset.
  QString text;
  server.SetBody(QStringLiteral("/s"), "12345");
  tool->FetchFromURLtoString(Url(QStringLiteral("/s")), text, false, false);
  EXPECT_EQ(tool->BytesRecieved(),
            TestServer::HttpReply(200, body).size() + TestServer::HttpReply(200, "12345").size());
}

TEST_F(ORVWebToolTransferTest, FetchDuringAnAsynchronousOneWaitsAndEachFileGetsItsOwnReply) {
  server.SetBody(QStringLiteral("/a.bin"), "first file", 200, Behaviour{.DelayMs = 300});
  server.SetBody(QStringLiteral("/b.bin"), "second file");
  const QString a = tool->FetchFromURLtoFile(Url(QStringLiteral("/a.bin")), DownloadFolder() + u'*', true);
  const QString b = tool->FetchFromURLtoFile(Url(QStringLiteral("/b.bin")), DownloadFolder() + u'*', false);
  EXPECT_EQ(ReadFile(a), QByteArray("first file"));
  EXPECT_EQ(ReadFile(b), QByteArray("second file"));
  // The busy entry of the waiting call was wiped by its reset.
  EXPECT_EQ(tool->ErrorsCount(), 0);
}

TEST_F(ORVWebToolTransferTest, AsynchronousStringFetchDoneFlag) {
  server.SetBody(QStringLiteral("/t"), "text", 200, Behaviour{.DelayMs = 100});
  QString dest = QStringLiteral("untouched");
  tool->FetchFromURLtoString(Url(QStringLiteral("/t")), dest, true, false);
  EXPECT_EQ(dest, QStringLiteral("untouched"));
  EXPECT_FALSE(tool->AsyncTransferDone());
  ASSERT_TRUE(Wait::PumpUntil([&] { return tool->AsyncTransferDone(); }, 5000));
  EXPECT_EQ(tool->ErrorsCount(), 0);
}

// ---- failures that must not pass for a download -----------------------------

struct FailureCase {
  const char* name;
  Behaviour how;
  int status;
  const char* errorText;
};

TEST_F(ORVWebToolTransferTest, CutShortNotFoundAndSilentDownloadsLeaveAnErrorAndNoFile) {
  const QByteArray body(50000, 'p');
  const FailureCase cases[] = {
      {"cut short", Behaviour{.CutAfterBytes = 20000}, 200, "transfer cut short, "},
      {"closed early", Behaviour{.CloseEarly = true}, 200,
       "Hit End of DataRecieved log when trying to remove HTTP Header"},
      {"not found", Behaviour{}, 404, "the server answered \"HTTP/1.0 404 Not Found\""},
      {"silent", Behaviour{.Silent = true}, 200, "Timeout! waited for 1 seconds  with no data"},
      // The whole reply but its last byte, then the orderly close.
      {"one byte short", Behaviour{.CutAfterBytes = TestServer::HttpReply(200, body).size() - 1}, 200,
       "transfer cut short, 49999 of 50000 bytes received"},
      // A redirect's page is not the file it points to.
      {"moved", Behaviour{}, 301, "the server answered \"HTTP/1.0 301 Moved Permanently\""},
      {"found elsewhere", Behaviour{}, 302, "the server answered \"HTTP/1.0 302 "},
      {"not modified", Behaviour{}, 304, "the server answered \"HTTP/1.0 304 "},
  };
  tool->SetTimeoutSeconds(1);
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString target = DownloadFolder() + QStringLiteral("patch.exe");
    // An older file of the name must not survive as if it were the download.
    WriteFile(target, "an older download");
    server.SetBody(QStringLiteral("/patch.exe"), body, c.status, c.how);
    const QString name = tool->FetchFromURLtoFile(Url(QStringLiteral("/patch.exe")), DownloadFolder() + u'*', true);
    ASSERT_TRUE(Wait::PumpUntil([&] { return tool->AsyncTransferDone(); }, 10000));
    EXPECT_EQ(name, target);
    ASSERT_GE(tool->ErrorsCount(), 1);
    EXPECT_TRUE(Errors().join('\n').contains(QLatin1String(c.errorText))) << Errors().join('\n').toStdString();
    EXPECT_FALSE(FileExists(target));
  }
}

TEST_F(ORVWebToolTransferTest, AFailedDownloadRemovesALinkAtItsNameAndLeavesTheLinkedFileAlone) {
  // A read-only file outside the download folder, and a link to it planted
  // where the failed download's older file would stand.
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  const QString victim = outside.filePath(QStringLiteral("victim.txt"));
  {
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me");
  }
  QFile::setPermissions(victim, QFileDevice::ReadOwner);
  const QString target = DownloadFolder() + QStringLiteral("patch.exe");
  ASSERT_TRUE(QFile::link(victim, VirtualDrive::ToLinuxPath(target)));
  server.SetBody(QStringLiteral("/patch.exe"), QByteArray(100, 'p'), 404);
  tool->FetchFromURLtoFile(Url(QStringLiteral("/patch.exe")), DownloadFolder() + u'*', true);
  ASSERT_TRUE(Wait::PumpUntil([&] { return tool->AsyncTransferDone(); }, 10000));
  EXPECT_GE(tool->ErrorsCount(), 1);
  EXPECT_FALSE(QFileInfo(VirtualDrive::ToLinuxPath(target)).isSymLink());
  EXPECT_EQ(QFile::permissions(victim) & (QFileDevice::ReadOwner | QFileDevice::WriteOwner), QFileDevice::ReadOwner);
  QFile file(victim);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("keep me"));
}

TEST_F(ORVWebToolTransferTest, CancelledDownloadLeavesNoFileAndNoError) {
  server.SetDefaultBehaviour(Behaviour{.Held = true});
  const QString name = tool->FetchFromURLtoFile(Url(QStringLiteral("/p.exe")), DownloadFolder() + u'*', true);
  ASSERT_TRUE(Wait::PumpUntil([&] { return server.HasHeldConnection(); }, 5000));
  server.SendHeld("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nhalf");
  ASSERT_TRUE(Wait::PumpUntil([&] { return tool->Status() == ORVWebTool::StatusReceiving; }, 5000));
  tool->CloseConnection();
  EXPECT_EQ(tool->Status(), ORVWebTool::StatusFinished);
  ASSERT_TRUE(Wait::PumpUntil([&] { return tool->AsyncTransferDone(); }, 5000));
  EXPECT_EQ(tool->ErrorsCount(), 0);
  EXPECT_FALSE(FileExists(name));
}

TEST_F(ORVWebToolTransferTest, FailedQueriesEndInAnErrorEntry) {
  tool->SetTimeoutSeconds(1);
  // A 404 page carries no wrapper.
  tool->QueryPerl(Url(QStringLiteral("/cgi-bin/nothing.pl")), {QStringLiteral("OP=GETMSG")});
  EXPECT_EQ(Errors().size(), 1);
  // A silent server is given up by the time-out.
  server.SetDefaultBehaviour(Behaviour{.Silent = true});
  QElapsedTimer clock;
  clock.start();
  tool->QueryPerl(Url(QStringLiteral("/cgi-bin/silent.pl")));
  EXPECT_GE(clock.elapsed(), 1000);
  EXPECT_LT(clock.elapsed(), 6000);
  // The time-out, then the reply that never came has no header.
  ASSERT_EQ(tool->ErrorsCount(), 2);
  EXPECT_TRUE(tool->ErrorMessage(1).endsWith(QStringLiteral(" - Timeout! waited for 1 seconds  with no data")));
  EXPECT_EQ(tool->Status(), ORVWebTool::StatusIdle);
  EXPECT_EQ(tool->PerlResultsCount(), 0);
}

TEST_F(ORVWebToolTransferTest, TimeOutCountsFromTheLastLogEntryNotFromTheStart) {
  // Pieces keep coming for longer than the time-out; the transfer is not
  // abandoned because every piece logs.
  tool->SetTimeoutSeconds(1);
  const QByteArray body(40, 'd');
  server.SetBody(QStringLiteral("/slow"), body, 200, Behaviour{.ChunkBytes = 20, .ChunkDelayMs = 300});
  QString text;
  QElapsedTimer clock;
  clock.start();
  tool->FetchFromURLtoString(Url(QStringLiteral("/slow")), text, false, false);
  EXPECT_GE(clock.elapsed(), 1500);
  EXPECT_EQ(tool->ErrorsCount(), 0) << Errors().join('\n').toStdString();
  EXPECT_TRUE(text == QString::fromLatin1(body));
}

// ---- rate ------------------------------------------------------------------

TEST_F(ORVWebToolTransferTest, RateSamplesKilobytesPerSecondAndSmoothsThem) {
  // The tick counter is the test's: 1 s between ticks whatever the clock
  // says; each tick is awaited by its count.
  const qint32 ticks[] = {5000, 6000, 7000, 8000, 9000, 10000};
  int calls = 0;
  tool->SetTickCountForTesting([&] { return ticks[std::min(calls++, 5)]; });
  server.SetDefaultBehaviour(Behaviour{.Held = true});
  tool->ResetBytesRecievedCounter();
  tool->FetchFromURLtoFile(Url(QStringLiteral("/rate.bin")), DownloadFolder() + u'*', true);
  ASSERT_TRUE(Wait::PumpUntil([&] { return server.HasHeldConnection(); }, 5000));
  server.SendHeld("HTTP/1.0 200 OK\r\n\r\n");
  ASSERT_TRUE(Wait::PumpUntil([&] { return calls == 1; }, 3000));  // only the starting point
  EXPECT_EQ(tool->DataRate(), 0.0f);
  const qint32 before = tool->BytesRecieved();
  server.SendHeld(QByteArray(10000, 'a'));
  ASSERT_TRUE(Wait::PumpUntil([&] { return tool->BytesRecieved() == before + 10000; }, 900));
  ASSERT_TRUE(Wait::PumpUntil([&] { return calls == 2; }, 3000));
  EXPECT_EQ(tool->DataRate(), 10.0f);
  server.SendHeld(QByteArray(20000, 'b'));
  ASSERT_TRUE(Wait::PumpUntil([&] { return tool->BytesRecieved() == before + 30000; }, 900));
  ASSERT_TRUE(Wait::PumpUntil([&] { return calls == 3; }, 3000));
  EXPECT_EQ(tool->DataRate(), 10.5f);
  server.CloseHeld();
  ASSERT_TRUE(Wait::PumpUntil([&] { return tool->AsyncTransferDone(); }, 5000));
  // The rate is never reset, also not with the byte counter.
  tool->ResetBytesRecievedCounter();
  EXPECT_EQ(tool->BytesRecieved(), 0);
  EXPECT_EQ(tool->DataRate(), 10.5f);
}

TEST_F(ORVWebToolTransferTest, SteadyPiecesDoNotHoldBackTheRateTick) {
  server.SetBody(QStringLiteral("/trickle"), QByteArray(2300, 't'), 200,
                 Behaviour{.ChunkBytes = 100, .ChunkDelayMs = 100});
  QString text;
  tool->FetchFromURLtoString(Url(QStringLiteral("/trickle")), text, false, false);
  EXPECT_EQ(tool->ErrorsCount(), 0);
  // Pieces every 100 ms for over 2 s: the 1000 ms tick came at least twice.
  EXPECT_GT(tool->DataRate(), 0.0f);
  EXPECT_LT(tool->DataRate(), 10.0f);
}

// ---- files of the received data ----------------------------------------------

TEST_F(ORVWebToolTransferTest, SavingWithNothingReceivedCreatesAnEmptyFile) {
  const QString name = DownloadFolder() + QStringLiteral("empty.bin");
  WriteFile(name, "old");
  tool->SaveAllRecievedData(name);
  EXPECT_TRUE(FileExists(name));
  EXPECT_EQ(ReadFile(name), QByteArray());
  testing::internal::CaptureStderr();
  tool->SaveAllRecievedData(QStringLiteral("C:\\no\\such\\folder\\x.bin"));
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_EQ(tool->ErrorsCount(), 1);
  EXPECT_TRUE(tool->ErrorMessage(1).endsWith(QStringLiteral(" - SaveAllRecievedData failed for unknown reason")));
  // The entry keeps its words; the cause is on stderr.
  EXPECT_NE(said.find("VKT: the download could not be saved as C:\\no\\such\\folder\\x.bin: "), std::string::npos)
      << said;
}

TEST_F(ORVWebToolTransferTest, DebugCopyOfTheFirstPieceOnlyInDebugModeBesideTheProgram) {
  server.SetBody(QStringLiteral("/d"), "debug me");
  const QString copy = QStringLiteral("C:\\Vaskor\\ZQTest.Txt");
  QString text;
  tool->FetchFromURLtoString(Url(QStringLiteral("/d")), text, false, false);
  EXPECT_FALSE(FileExists(copy));

  DebugMode = true;
  tool->FetchFromURLtoString(Url(QStringLiteral("/d")), text, false, false);
  const QByteArray record = ReadFile(copy);
  const QByteArray piece = TestServer::HttpReply(200, "debug me");
  ASSERT_EQ(record.size(), 4 + piece.size());
  EXPECT_EQ(qFromLittleEndian<quint16>(record.constData()), 8);
  EXPECT_EQ(qFromLittleEndian<quint16>(record.constData() + 2), piece.size());
  EXPECT_EQ(record.mid(4), piece);
}

}  // namespace
