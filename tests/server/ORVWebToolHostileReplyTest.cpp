// The web client against replies that are cut, reset, endless, trickled,
// mislabelled or longer than they say, over real loopback TCP: none of them
// may pass for a whole transfer, neither as a file (which must not appear,
// nor any temporary file beside it) nor as a query's reply; and no control
// character of a URL may reach the wire.
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTime>

#include "server/WebToolFixture.h"

namespace {

using Behaviour = TestServer::Behaviour;

class ORVWebToolHostileReplyTest : public WebToolFixture {
 protected:
  // Every name in the download folder, hidden ones included.
  static QStringList DownloadFolderNames() {
    return QDir(VirtualDrive::ToLinuxPath(DownloadFolder()))
        .entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  }
  QString FetchFile(const QString& path) {
    const QString name = tool->FetchFromURLtoFile(Url(path), DownloadFolder() + u'*', true);
    EXPECT_TRUE(Wait::PumpUntil([&] { return tool->AsyncTransferDone(); }, 20000));
    return name;
  }
};

struct HostileCase {
  const char* name;
  Behaviour how;
  const char* errorText;
};

const QByteArray Body = QByteArray(200000, 'b') + "end";

const HostileCase HostileCases[] = {
    {"reset before the header", Behaviour{.CloseEarly = true, .ResetAtCut = true}, "10054 "},
    {"reset after the header", Behaviour{.CloseAfterHeader = true, .ResetAtCut = true}, "10054 "},
    {"reset mid-body", Behaviour{.CutMidBody = true, .ResetAtCut = true}, "10054 "},
    {"reset mid-body without a length", Behaviour{.CutMidBody = true, .ResetAtCut = true, .NoContentLength = true},
     "10054 "},
    {"negative length", Behaviour{.ContentLengthText = "-5"}, "Content-Length \"-5\" is not a number of bytes"},
    {"length with letters", Behaviour{.ContentLengthText = "20000x"}, "is not a number of bytes"},
    {"length beyond 64 bits", Behaviour{.ContentLengthText = "99999999999999999999999"}, "is not a number of bytes"},
    {"two lengths that disagree", Behaviour{.ExtraHeaderLines = "Content-Length: 7\r\n"}, "two different lengths"},
    {"chunked", Behaviour{.ExtraHeaderLines = "Transfer-Encoding: chunked\r\n"}, "Transfer-Encoding \"chunked\""},
    {"longer than its length", Behaviour{.ExtraBody = "and more"}, "more than the 200003 bytes its Content-Length"},
    {"one byte short of its length", Behaviour{.ContentLengthText = "200004"}, "transfer cut short, 200003 of 200004"},
};

TEST_F(ORVWebToolHostileReplyTest, NoHostileReplyBecomesAFileOrLeavesOneBehind) {
  const QString target = DownloadFolder() + QStringLiteral("patch.exe");
  for (const HostileCase& c : HostileCases) {
    SCOPED_TRACE(c.name);
    WriteFile(target, "an older download");
    server.SetBody(QStringLiteral("/patch.exe"), Body, 200, c.how);
    EXPECT_EQ(FetchFile(QStringLiteral("/patch.exe")), target);
    EXPECT_TRUE(Errors().join('\n').contains(QLatin1String(c.errorText))) << Errors().join('\n').toStdString();
    EXPECT_EQ(DownloadFolderNames(), QStringList()) << DownloadFolderNames().join(' ').toStdString();
  }
  // The same server, behaving, still makes the file: the refusals above
  // are the replies', not the client's.
  server.SetBody(QStringLiteral("/patch.exe"), Body, 200, Behaviour{.ExtraHeaderLines = "Content-Length: 200003\r\n"});
  EXPECT_EQ(FetchFile(QStringLiteral("/patch.exe")), target);
  EXPECT_EQ(tool->ErrorsCount(), 0) << Errors().join('\n').toStdString();
  EXPECT_TRUE(ReadFile(target) == Body);
  EXPECT_EQ(DownloadFolderNames(), QStringList{QStringLiteral("patch.exe")});
}

TEST_F(ORVWebToolHostileReplyTest, NoHostileReplyPassesForAQueryReply) {
  const QByteArray reply = "<ORVVKT>\r\nLINE=1\r\n" + Body + "\r\n</ORVVKT>\r\n";
  for (const HostileCase& c : HostileCases) {
    SCOPED_TRACE(c.name);
    server.SetBody(QStringLiteral("/cgi-bin/q.pl"), reply, 200, c.how);
    tool->QueryPerl(Url(QStringLiteral("/cgi-bin/q.pl")), {QStringLiteral("OP=GETMSG")});
    EXPECT_GE(tool->ErrorsCount(), 1);
    // The lengths of the cases name the file's body, not the wrapped reply.
    if (!QByteArray(c.errorText).contains("200003")) {
      EXPECT_TRUE(Errors().join('\n').contains(QLatin1String(c.errorText))) << Errors().join('\n').toStdString();
    }
  }
  server.SetBody(QStringLiteral("/cgi-bin/q.pl"), reply);
  tool->QueryPerl(Url(QStringLiteral("/cgi-bin/q.pl")), {QStringLiteral("OP=GETMSG")});
  EXPECT_EQ(tool->ErrorsCount(), 0) << Errors().join('\n').toStdString();
  EXPECT_EQ(tool->PerlResultsCount(), 2);
}

TEST_F(ORVWebToolHostileReplyTest, ReplyThatIsNoHttpReplyIsNoFileButStaysATextAsBefore) {
  server.SetReply(QStringLiteral("/patch.exe"), "MZ this is not a reply\r\n\r\nbody");
  FetchFile(QStringLiteral("/patch.exe"));
  EXPECT_TRUE(Errors().join('\n').contains(QLatin1String("does not begin with an HTTP status line")));
  EXPECT_EQ(DownloadFolderNames(), QStringList());

  server.SetReply(QStringLiteral("/cgi-bin/q.pl"), "<ORVVKT>\r\nA=1\r\n</ORVVKT>\r\n");
  tool->QueryPerl(Url(QStringLiteral("/cgi-bin/q.pl")));
  EXPECT_EQ(tool->ErrorsCount(), 0);
  ASSERT_GE(tool->PerlResultsCount(), 1);
}

TEST_F(ORVWebToolHostileReplyTest, EndlessBodiesEndAtTheirBound) {
  // A file may bring what its caller expects; the limit holds for one fetch.
  server.SetBody(QStringLiteral("/endless.exe"), "start", 200, Behaviour{.EndlessBody = true, .NoContentLength = true});
  tool->LimitNextFileBytes(300000);
  FetchFile(QStringLiteral("/endless.exe"));
  EXPECT_TRUE(Errors().join('\n').contains(QLatin1String("larger than the 300000 bytes it may have")))
      << Errors().join('\n').toStdString();
  EXPECT_EQ(DownloadFolderNames(), QStringList());
  // A length above the limit is refused before any byte of the body.
  server.SetBody(QStringLiteral("/big.exe"), QByteArray(5000, 'x'));
  tool->LimitNextFileBytes(4000);
  FetchFile(QStringLiteral("/big.exe"));
  EXPECT_TRUE(Errors().join('\n').contains(QLatin1String("the file of 5000 bytes is larger than the 4000 bytes")));
  server.SetBody(QStringLiteral("/big.exe"), QByteArray(5000, 'x'));
  FetchFile(QStringLiteral("/big.exe"));
  EXPECT_EQ(tool->ErrorsCount(), 0) << Errors().join('\n').toStdString();

  // A text stops at its bound, and what it brought is let go.
  server.SetBody(QStringLiteral("/cgi-bin/endless.pl"), "<ORVVKT>\r\n", 200,
                 Behaviour{.EndlessBody = true, .NoContentLength = true});
  tool->QueryPerl(Url(QStringLiteral("/cgi-bin/endless.pl")));
  EXPECT_TRUE(Errors().join('\n').contains(QLatin1String("the reply is longer than 33554432 bytes")))
      << Errors().join('\n').toStdString();
  EXPECT_EQ(tool->DataRecievedCount(), 0);
  EXPECT_EQ(tool->PerlResultsCount(), 0);
}

TEST_F(ORVWebToolHostileReplyTest, TrickledRepliesAreGivenUpThoughTheyAreNeverSilent) {
  // Bounds made short for the test: at least 100 bytes in every second, a
  // text whole within three seconds.
  tool->SetSlowTransferLimitsForTesting(1, 100, 3);
  tool->SetTimeoutSeconds(5);
  server.SetBody(QStringLiteral("/slow.exe"), QByteArray(400, 's'), 200,
                 Behaviour{.ChunkBytes = 1, .ChunkDelayMs = 50});
  QElapsedTimer clock;
  clock.start();
  FetchFile(QStringLiteral("/slow.exe"));
  EXPECT_LT(clock.elapsed(), 4000);
  EXPECT_TRUE(Errors().join('\n').contains(QLatin1String("too slow, fewer than 100 bytes in 1 seconds")))
      << Errors().join('\n').toStdString();
  EXPECT_EQ(DownloadFolderNames(), QStringList());

  // Fast enough for the floor, but the reply never ends in time.
  server.SetBody(QStringLiteral("/cgi-bin/slow.pl"), "<ORVVKT>\r\n" + QByteArray(3000, 'a') + "\r\n</ORVVKT>\r\n", 200,
                 Behaviour{.ChunkBytes = 60, .ChunkDelayMs = 100});
  clock.restart();
  tool->QueryPerl(Url(QStringLiteral("/cgi-bin/slow.pl")));
  EXPECT_GE(clock.elapsed(), 2900);
  EXPECT_LT(clock.elapsed(), 4500);
  EXPECT_TRUE(Errors().join('\n').contains(QLatin1String("no whole reply after 3 seconds")))
      << Errors().join('\n').toStdString();
  EXPECT_EQ(tool->Status(), ORVWebTool::StatusIdle);
}

// The floor is for files. A query reply is small and may come slowly in
// pieces (never silent for long): the silence time-out and the text's
// overall bound end a trickle, the floor must not.
TEST_F(ORVWebToolHostileReplyTest, AQueryReplyStillArrivingIsNotHeldToTheFloorOfFiles) {
  // A window of a second holding fewer than 100 bytes is a file's failure.
  tool->SetSlowTransferLimitsForTesting(1, 100, 6);
  tool->SetTimeoutSeconds(5);
  const Behaviour slow{.ChunkBytes = 15, .ChunkDelayMs = 350};
  server.SetBody(QStringLiteral("/cgi-bin/slow.pl"), "<ORVVKT>\r\nA=1\r\nB=2\r\n</ORVVKT>\r\n", 200, slow);
  QElapsedTimer clock;
  clock.start();
  tool->QueryPerl(Url(QStringLiteral("/cgi-bin/slow.pl")));
  EXPECT_GE(clock.elapsed(), 1500);
  EXPECT_EQ(tool->ErrorsCount(), 0) << Errors().join('\n').toStdString();
  EXPECT_EQ(tool->PerlResultsCount(), 2);
  EXPECT_EQ(tool->PerlResult(1), QStringLiteral("B=2"));

  // The same pace for a file is given up at the first window.
  server.SetBody(QStringLiteral("/slow.exe"), QByteArray(200, 's'), 200, slow);
  FetchFile(QStringLiteral("/slow.exe"));
  EXPECT_TRUE(Errors().join('\n').contains(QLatin1String("too slow, fewer than 100 bytes in 1 seconds")))
      << Errors().join('\n').toStdString();
  EXPECT_EQ(DownloadFolderNames(), QStringList());
}

// Every window of the floor counts on its own: bytes that came fast at the
// start buy no credit for a trickle later; and a download that keeps the
// floor in every window is never given up, however long it runs.
TEST_F(ORVWebToolHostileReplyTest, EachWindowOfADownloadMustMeetTheFloorOnItsOwn) {
  tool->SetSlowTransferLimitsForTesting(1, 100, 3);
  tool->SetTimeoutSeconds(5);

  // Four times the floor, over three windows.
  server.SetBody(QStringLiteral("/steady.exe"), QByteArray(1250, 's'), 200,
                 Behaviour{.ChunkBytes = 50, .ChunkDelayMs = 100});
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(FetchFile(QStringLiteral("/steady.exe")), DownloadFolder() + QStringLiteral("steady.exe"));
  EXPECT_GE(clock.elapsed(), 2000);
  EXPECT_EQ(tool->ErrorsCount(), 0) << Errors().join('\n').toStdString();
  EXPECT_EQ(DownloadFolderNames(), QStringList{QStringLiteral("steady.exe")});
  QFile::remove(VirtualDrive::ToLinuxPath(DownloadFolder() + QStringLiteral("steady.exe")));

  // 5000 bytes at once, then 40 bytes a second, without a length: only
  // the first window meets the floor.
  server.SetDefaultBehaviour(Behaviour{.Held = true});
  auto* trickle = new QTimer(&server);
  trickle->setInterval(100);
  int sent = 0;
  QObject::connect(trickle, &QTimer::timeout, trickle, [&] {
    if (!server.HasHeldConnection()) return;
    if (sent == 0) server.SendHeld("HTTP/1.0 200 OK\r\n\r\n" + QByteArray(5000, 'f'));
    if (sent > 0) server.SendHeld("tttt");
    if (++sent == 40) {
      server.CloseHeld();
      trickle->stop();
    }
  });
  trickle->start();
  clock.restart();
  FetchFile(QStringLiteral("/trickle.exe"));
  trickle->stop();
  EXPECT_LT(clock.elapsed(), 3500);
  EXPECT_TRUE(Errors().join('\n').contains(QLatin1String("too slow, fewer than 100 bytes in 1 seconds")))
      << Errors().join('\n').toStdString();
  EXPECT_EQ(DownloadFolderNames(), QStringList());
}

// What a text costs to keep is its bytes and, for every piece, 64 bytes
// more: a reply sent in many small pieces reaches the bound long before
// its bytes alone would.
TEST_F(ORVWebToolHostileReplyTest, EveryPieceOfATextCountsAgainstItsBound) {
  tool->SetTextReplyBytesForTesting(3000);
  QByteArray lines;
  for (int i = 0; i < 40; ++i) lines += "L=" + QByteArray::number(1000000 + i) + "\r\n";
  const QByteArray head = "HTTP/1.0 200 OK\r\n\r\n";
  // 480 bytes in one piece: well within the bound.
  server.SetReply(QStringLiteral("/cgi-bin/q.pl"), head + "<ORVVKT>\r\n" + lines + "</ORVVKT>\r\n");
  tool->QueryPerl(Url(QStringLiteral("/cgi-bin/q.pl")));
  EXPECT_EQ(tool->ErrorsCount(), 0) << Errors().join('\n').toStdString();
  EXPECT_EQ(tool->PerlResultsCount(), 40);

  // The same 480 bytes in 43 pieces cost 480 + 43 x 64 = 3232.
  QList<QByteArray> pieces{head, "<ORVVKT>\r\n"};
  for (qsizetype at = 0; at < lines.size(); at += 11) pieces << lines.mid(at, 11);
  pieces << "</ORVVKT>\r\n";
  ASSERT_EQ(pieces.size(), 43);
  server.ClearRoutes();
  server.SetDefaultBehaviour(Behaviour{.Held = true});
  FeedPiecesWhenAsked(pieces);
  tool->QueryPerl(Url(QStringLiteral("/cgi-bin/q.pl")));
  EXPECT_TRUE(Errors().join('\n').contains(QLatin1String("the reply is longer than 3000 bytes")))
      << Errors().join('\n').toStdString();
  EXPECT_EQ(tool->PerlResultsCount(), 0);
}

// A download the server resets is the connection's failure: the user is
// told of the reset, never pointed at the disk, and no file is handed over.
TEST_F(ORVWebToolHostileReplyTest, AResetDownloadIsBlamedOnTheConnectionNotOnTheDisk) {
  server.SetBody(QStringLiteral("/patch.exe"), Body, 200,
                 Behaviour{.CutMidBody = true, .ResetAtCut = true, .NoContentLength = true});
  testing::internal::CaptureStderr();
  FetchFile(QStringLiteral("/patch.exe"));
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_EQ(tool->ErrorsCount(), 1) << Errors().join('\n').toStdString();
  EXPECT_TRUE(tool->ErrorMessage(1).startsWith(QStringLiteral("10054 "))) << tool->ErrorMessage(1).toStdString();
  EXPECT_EQ(said.find("could not be saved"), std::string::npos) << said;
  EXPECT_EQ(DownloadFolderNames(), QStringList());
}

TEST_F(ORVWebToolHostileReplyTest, UrlWithAControlCharacterSendsNothing) {
  const QString urls[] = {Url(QStringLiteral("/a.exe\r\nX-Evil: 1")), Url(QStringLiteral("/a.exe\nGET /b")),
                          Url(QStringLiteral("/a\r.exe")), Url(QStringLiteral("/a\t.exe"))};
  for (const QString& url : urls) {
    SCOPED_TRACE(url.toStdString());
    tool->FetchFromURLtoFile(url, DownloadFolder() + u'*', true);
    ASSERT_TRUE(Wait::PumpUntil([&] { return tool->AsyncTransferDone(); }, 5000));
    EXPECT_TRUE(Errors().join('\n').contains(QLatin1String("control character")));
    tool->QueryPerl(url);
    EXPECT_EQ(tool->ErrorsCount(), 1);
  }
  // The probe's URL is made of the server host setting.
  UseServerHost(QStringLiteral("127.0.0.1\r\nHost: elsewhere"));
  EXPECT_FALSE(tool->CheckIfConnectedToInternet(6.0f));
  Wait::PumpUntil([] { return false; }, 200);
  EXPECT_EQ(server.ConnectionCount(), 0);
  EXPECT_EQ(DownloadFolderNames(), QStringList());
}

TEST_F(ORVWebToolHostileReplyTest, ADownloadThatCannotBeSavedSaysWhyOnStderr) {
  server.SetBody(QStringLiteral("/p.exe"), "program");
  testing::internal::CaptureStderr();
  tool->FetchFromURLtoFile(Url(QStringLiteral("/p.exe")), QStringLiteral("C:\\no\\such\\folder\\*"), true);
  ASSERT_TRUE(Wait::PumpUntil([&] { return tool->AsyncTransferDone(); }, 5000));
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_GE(tool->ErrorsCount(), 1);
  EXPECT_TRUE(tool->ErrorMessage(1).endsWith(QStringLiteral(" - SaveAllRecievedData failed for unknown reason")));
  EXPECT_NE(said.find("VKT: the download could not be saved as C:\\no\\such\\folder\\p.exe: "), std::string::npos)
      << said;
}

TEST_F(ORVWebToolHostileReplyTest, CountsDoNotWrap) {
  // 40000 reply lines: more than a 16-bit count holds.
  QByteArray lines = "<ORVVKT>\r\n";
  for (int i = 0; i < 40000; ++i) lines += "L=" + QByteArray::number(i) + "\r\n";
  server.SetBody(QStringLiteral("/cgi-bin/long.pl"), lines + "</ORVVKT>\r\n");
  tool->QueryPerl(Url(QStringLiteral("/cgi-bin/long.pl")));
  EXPECT_EQ(tool->ErrorsCount(), 0);
  EXPECT_EQ(tool->PerlResultsCount(), 40000);
  EXPECT_EQ(tool->PerlResult(39999), QStringLiteral("L=39999"));

  // The log keeps its newest entries within its 16-bit count.
  EntryList<QString> log;
  log.MaxCount = 3;
  for (int i = 0; i < 5; ++i) log.Append(QString::number(i), 1.0f);
  EXPECT_EQ(log.Count(), 3);
  EXPECT_EQ(log.At(0), QStringLiteral("2"));
  EXPECT_EQ(log.At(2), QStringLiteral("4"));
}

TEST_F(ORVWebToolHostileReplyTest, EntriesCarryTheLocalTimeOfDay) {
  server.SetBody(QStringLiteral("/x"), "x", 404);
  const QTime before = QTime::currentTime();
  FetchFile(QStringLiteral("/x"));
  const QTime after = QTime::currentTime();
  ASSERT_GE(tool->ErrorsCount(), 1);
  const QTime stamped = QTime::fromString(tool->ErrorMessage(1).left(8), QStringLiteral("HH:mm:ss"));
  ASSERT_TRUE(stamped.isValid()) << tool->ErrorMessage(1).toStdString();
  // Within the second of the call (or across midnight).
  EXPECT_TRUE((stamped >= before.addMSecs(-before.msec()) && stamped <= after) || after < before)
      << tool->ErrorMessage(1).toStdString();
}

}  // namespace
