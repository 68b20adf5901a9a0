// The web client's connection side over real loopback TCP: the URL split,
// the exact request bytes, the reply unwrapping across received pieces,
// the list getters, and the reachability check.
#include <QElapsedTimer>

#include "server/WebToolFixture.h"

namespace {

using Behaviour = TestServer::Behaviour;

// 102 bytes that follow the blank line ending the header: 100 spaces and a line end. They count in
// the exact request sizes checked below.
const QByteArray Trailer = QByteArray(100, ' ') + "\r\n";

// Builds the whole expected request. The path comes without its leading slash, as GetPathFromURL
// returns it, because the slash is added here. An empty path therefore gives "GET / HTTP/1.0".
QByteArray RequestFor(const QByteArray& path, const QByteArray& host) {
  return "GET /" + path + " HTTP/1.0\r\nHost: " + host + "\r\nAccept: */*\r\nConnection: close\r\n\r\n" + Trailer;
}

struct UrlCase {
  const char* url;
  const char* host;
  const char* path;
};

TEST(ORVWebToolUrlSplit, HostAndPathOfEveryForm) {
  const UrlCase cases[] = {
      {"http://www.ostrevia.com/cgi-bin/trlnquery.pl?OP=GETMSG&SN=1", "www.ostrevia.com",
       "cgi-bin/trlnquery.pl?OP=GETMSG&SN=1"},
      {"HTTP://Host.Example.net/a/b.exe", "Host.Example.net", "a/b.exe"},
      {"http://www.ostrevia.com", "www.ostrevia.com", ""},
      {"http://www.ostrevia.com/", "www.ostrevia.com", ""},
      {"http://site.org", "site.org", ""},
      {"http://site.ca/", "site.ca", ""},
      // A file whose name ends like a site keeps its path.
      {"http://files.example.net/patches/setup.com", "files.example.net", "patches/setup.com"},
      {"http://www.ostrevia.com/setup.com", "www.ostrevia.com", "setup.com"},
      // Any other bare host is sent whole.
      {"http://intranet", "intranet", "http://intranet"},
      {"http://host:8080/x", "host:8080", "x"},
      {"  http://h/p", "h", "p"},
      {"www.ostrevia.com/x", "www.ostrevia.com", "x"},
      {"http://", "", "http:/"},
  };
  // Both getters take the full URL, so each is checked on its own. The URL is streamed so that a
  // failing row can be told from the others.
  for (const UrlCase& c : cases) {
    EXPECT_EQ(ORVWebTool::GetHostFromURL(QString::fromLatin1(c.url)), QString::fromLatin1(c.host)) << c.url;
    EXPECT_EQ(ORVWebTool::GetPathFromURL(QString::fromLatin1(c.url)), QString::fromLatin1(c.path)) << c.url;
  }
}

class ORVWebToolRequestTest : public WebToolFixture {};

TEST_F(ORVWebToolRequestTest, OneCharacterHostAndPathMake162Bytes) {
  // "0" is this machine on Linux, so a one-character host reaches the test server.
  UseServerHost(QStringLiteral("0"));
  server.SetBody(QStringLiteral("/p"), "hello");
  QString text;
  // The two flags are the asynchronous switch and the removal of the reply's wrapper. With both
  // false the call returns with the text already filled in.
  tool->FetchFromURLtoString(QStringLiteral("http://0/p"), text, false, false);
  // Must be an ASSERT: the next lines take element 0 of the request list, which has to exist.
  ASSERT_EQ(server.RequestCount(), 1) << Errors().join('\n').toStdString();
  const QByteArray request = server.Requests()[0];
  EXPECT_EQ(request.size(), 162);
  EXPECT_EQ(request, RequestFor("p", "0"));
  // The search finds where the blank line begins, and the 4 steps over it to give the header's
  // length. 60 bytes of header and 102 of trailer make the 162 above.
  EXPECT_EQ(request.indexOf("\r\n\r\n") + 4, 60);
  EXPECT_EQ(text, QStringLiteral("hello"));
  EXPECT_EQ(tool->ErrorsCount(), 0);
}

TEST_F(ORVWebToolRequestTest, ScriptQueryGoesOutAsItsRequestLine) {
  server.SetBody(QStringLiteral("/cgi-bin/trlnquery.pl"), "<ORVVKT>\r\nA=1\r\n</ORVVKT>\r\n");
  tool->QueryPerl(Url(QStringLiteral("/cgi-bin/trlnquery.pl")),
                  {QStringLiteral("OP=GETMSG"), QStringLiteral("SN=a b&c=d%\u00e9"), QString()});
  ASSERT_EQ(server.RequestCount(), 1);
  EXPECT_EQ(server.Requests()[0], RequestFor("cgi-bin/trlnquery.pl?OP=GETMSG&SN=a%20b%26c%3Dd%25%E9&", "127.0.0.1"));
  ASSERT_EQ(tool->PerlResultsCount(), 1);
  EXPECT_EQ(tool->PerlResult(0), QStringLiteral("A=1"));
}

TEST_F(ORVWebToolRequestTest, ReplyIsUnwrappedWhenEveryTagIsSplitAcrossPieces) {
  server.SetDefaultBehaviour(Behaviour{.Held = true});
  // Six pieces whose cuts fall inside a header line end, the opening tag and the closing tag, the
  // latter spread over three pieces. A search that looked at one piece at a time would miss the
  // tags.
  FeedPiecesWhenAsked({"HTTP/1.0 200 OK\r", "\nContent-Type: text/plain\r\n\r\n<ORV", "VKT>\r\n  first line\r\n",
                       "\r\n   \r\nlast</ORV", "VKT", ">\r\n"});
  tool->QueryPerl(Url(QStringLiteral("/cgi-bin/x.pl")));
  EXPECT_EQ(tool->DataRecievedCount(), 6);
  EXPECT_EQ(tool->ErrorsCount(), 0) << Errors().join('\n').toStdString();
  // The payload has five lines, but the empty ones and the one of three spaces give no result. The
  // spaces before "first line" are kept.
  ASSERT_EQ(tool->PerlResultsCount(), 2);
  EXPECT_EQ(tool->PerlResult(0), QStringLiteral("  first line"));
  EXPECT_EQ(tool->PerlResult(1), QStringLiteral("last"));
  // PerlResult counts from 0, unlike the log, error and data getters, and an index outside the
  // list gives an empty string.
  EXPECT_EQ(tool->PerlResult(-1), QString());
  EXPECT_EQ(tool->PerlResult(2), QString());
  // Stripped pieces are emptied, never removed.
  qint16 first = 1;
  // Piece 1 held nothing but header text, so it is now empty, but it still counts among the six.
  EXPECT_EQ(tool->RecievedData(first), QString());
}

TEST_F(ORVWebToolRequestTest, PayloadEndsAtTheFirstClosingTagOfTheLastPieceThatHoldsOne) {
  server.SetDefaultBehaviour(Behaviour{.Held = true});
  // Two closing tags in one piece: the payload ends at the first. Two tags
  // in separate pieces: the earlier one stays in the payload.
  FeedPiecesWhenAsked({"HTTP/1.0 200 OK\r\n\r\n<ORVVKT>\r\nA\r\n</ORVVKT>\r\nB\r\n", "</ORVVKT>x</ORVVKT>\r\n"});
  QString payload;
  tool->QueryPerlToString(payload, Url(QStringLiteral("/cgi-bin/x.pl")));
  // The second piece is the last with a closing tag and begins with it, so nothing of that piece
  // is kept. The tag after "A" lies in the first piece and stays as text.
  EXPECT_EQ(payload, QStringLiteral("\r\nA\r\n</ORVVKT>\r\nB\r\n"));

  // The same text up to "B", now in one piece with both tags, so the cut falls after "A". The
  // payload variable is used again, which also shows that it is replaced and not appended to.
  FeedPiecesWhenAsked({"HTTP/1.0 200 OK\r\n\r\n<ORVVKT>\r\nA\r\n</ORVVKT>\r\nB\r\n</ORVVKT>tail\r\n"});
  tool->QueryPerlToString(payload, Url(QStringLiteral("/cgi-bin/x.pl")));
  EXPECT_EQ(payload, QStringLiteral("\r\nA\r\n"));
  EXPECT_EQ(tool->ErrorsCount(), 0);
}

TEST_F(ORVWebToolRequestTest, RepliesThatAreNotStripped) {
  // No wrapper: left whole, with the header error.
  server.SetReply(QStringLiteral("/a"), "HTTP/1.0 200 OK\r\n\r\nplain text\r\n");
  QString text;
  tool->FetchFromURLtoString(Url(QStringLiteral("/a")), text, false, true);
  EXPECT_EQ(text, QStringLiteral("HTTP/1.0 200 OK\r\n\r\nplain text\r\n"));
  ASSERT_EQ(tool->ErrorsCount(), 1);
  EXPECT_TRUE(tool->ErrorMessage(1).endsWith(
      QStringLiteral(" - Hit End of DataRecieved log when trying to remove HTTP Header")));

  // The wrapper but not "HTTP" in capitals: left whole, no error.
  server.SetReply(QStringLiteral("/b"), "http/1.0 200 OK\r\n\r\n<ORVVKT>\r\nX\r\n</ORVVKT>\r\n");
  tool->FetchFromURLtoString(Url(QStringLiteral("/b")), text, false, true);
  EXPECT_EQ(text, QStringLiteral("http/1.0 200 OK\r\n\r\n<ORVVKT>\r\nX\r\n</ORVVKT>\r\n"));
  EXPECT_EQ(tool->ErrorsCount(), 0);

  // An opening tag without its closing one.
  server.SetReply(QStringLiteral("/c"), "HTTP/1.0 200 OK\r\n\r\n<ORVVKT>\r\nX\r\n");
  tool->QueryPerl(Url(QStringLiteral("/c")));
  ASSERT_EQ(tool->ErrorsCount(), 1);
  EXPECT_TRUE(
      tool->ErrorMessage(1).endsWith(QStringLiteral("Hit End of DataRecieved log when trying to remove MISC footer")));
  EXPECT_GE(tool->PerlResultsCount(), 1);
}

TEST_F(ORVWebToolRequestTest, StrippedReplyOfOneLineLeavesItsLineEnds) {
  server.SetReply(QStringLiteral("/s"), "HTTP/1.0 200 OK\r\nX-A: b\r\n\r\n<ORVVKT>\r\nONE\r\n</ORVVKT>\r\n");
  QString text;
  tool->FetchFromURLtoString(Url(QStringLiteral("/s")), text, false, true);
  // Only the tags themselves are cut away, so the line end after the opening tag and the one
  // before the closing tag remain. QueryPerl drops them when it splits the payload into lines.
  EXPECT_EQ(text, QStringLiteral("\r\nONE\r\n"));
  // The plain form keeps the whole body.
  tool->FetchFromURLtoString(Url(QStringLiteral("/s")), text, false, false);
  EXPECT_EQ(text, QStringLiteral("<ORVVKT>\r\nONE\r\n</ORVVKT>\r\n"));
}

TEST_F(ORVWebToolRequestTest, ListGettersCountFromOneAndMinusOneMeansTheLast) {
  server.SetBody(QStringLiteral("/x"), "ok");
  QString text;
  tool->FetchFromURLtoString(Url(QStringLiteral("/x")), text, false, false);
  const qint16 count = tool->LogEntriesCount();
  ASSERT_GT(count, 5);
  qint16 index = -1;
  const QString last = tool->LogEntry(index);
  EXPECT_EQ(index, count);
  EXPECT_TRUE(last.endsWith(QStringLiteral(" Closed Connection"))) << last.toStdString();
  EXPECT_TRUE(tool->LogEntry(1).endsWith(QStringLiteral(" - ConnectToURL: ") + Url(QStringLiteral("/x"))));
  EXPECT_EQ(tool->LogEntry(0),
            QStringLiteral("Requesting an Log Entry index - Probably using 0 indexed instead of 1 indexed"));
  EXPECT_EQ(
      tool->ErrorMessage(1),
      QStringLiteral("Requesting an invalid error message index - Probably using 0 indexed instead of 1 indexed"));
  EXPECT_TRUE(tool->RecievedData(0).contains(QLatin1String("0 indexed instead of 1 indexed")));
  qint16 lastPiece = -1;
  EXPECT_TRUE(tool->RecievedData(lastPiece).endsWith(QStringLiteral("ok")));
  EXPECT_EQ(lastPiece, tool->DataRecievedCount());

  // With the log off nothing is logged and errors still are.
  tool->WipeLogEntries();
  tool->SetLogEnabled(false);
  tool->FetchFromURLtoString(Url(QStringLiteral("/missing-wrapper")), text, false, true);
  EXPECT_EQ(tool->LogEntriesCount(), 0);
  EXPECT_EQ(tool->ErrorsCount(), 1);
}

TEST(EntryListRecord, CapacityGrowsInStepsOfTenAndWipeEmptiesIt) {
  EntryList<QString> list;
  // The eleventh item no longer fits the first step of 10, which takes the capacity to 20.
  for (int i = 0; i < 11; ++i) list.Append(QString::number(i), 2.5f);
  EXPECT_EQ(list.Count(), 11);
  EXPECT_EQ(list.Capacity(), 20);
  list.Wipe();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 0);
  // Wiping gives back the items and the capacity but keeps the time of the last append. A disabled
  // list ignores an append entirely, its time included.
  EXPECT_EQ(list.LastUpdateTime, 2.5f);
  list.Disabled = true;
  list.Append(QStringLiteral("x"), 9.0f);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.LastUpdateTime, 2.5f);
  list.Disabled = false;
  for (int i = 0; i < 3; ++i) list.Append(QString::number(i), 3.0f);
  qint16 index = -1;
  ASSERT_NE(list.AtPublicIndex(index), nullptr);
  // The call before has already turned index from -1 into 3, so this one asks for item 3 by number
  // and finds the same "2".
  EXPECT_EQ(*list.AtPublicIndex(index), QStringLiteral("2"));
  EXPECT_EQ(index, 3);
  qint16 zero = 0;
  EXPECT_EQ(list.AtPublicIndex(zero), nullptr);
}

TEST_F(ORVWebToolRequestTest, ReachabilityReturnsOnceConnectedAndRaisesTheTimeOut) {
  // The server accepts the connection but sends no reply, so a true result can rest only on having
  // connected.
  server.SetDefaultBehaviour(Behaviour{.Silent = true});
  float timeout = 2.0f;
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(tool->CheckIfConnectedToInternet(timeout));
  // Well under the raised 6 seconds, which shows that the check does not wait the time-out
  // through.
  EXPECT_LT(clock.elapsed(), 3000);
  EXPECT_EQ(timeout, 6.0f);
  EXPECT_FALSE(tool->Connected());
  // The check may return before the server has read the request, so its arrival is awaited before
  // the bytes are compared.
  ASSERT_TRUE(server.WaitForRequestCount(1));
  EXPECT_EQ(server.Requests()[0], RequestFor("vktpatch/ConnectTest.txt", "127.0.0.1"));
}

TEST_F(ORVWebToolRequestTest, UnreachableServerFailsAfterTheRaisedTimeOut) {
  quint16 freePort = 0;
  {
    // Listening briefly yields a port number that was free. The inner scope then destroys the
    // server, so the port is closed when the check tries it.
    TestServer gone;
    ASSERT_TRUE(gone.Listen());
    freePort = gone.Port();
  }
  RegistryModule::StoreStringInRegistry(ConstantsModule::MachineBaseKey + QStringLiteral("Settings\\ServerPort"),
                                        Variant(QString::number(freePort)), true, false);
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(tool->CheckIfConnectedToInternet(1.0f));
  // The 1 second asked for is raised to 6, as the 2 seconds were in the test above, so 6 is a
  // floor and not an addition. The bound lies 100 ms lower to allow for timer rounding.
  EXPECT_GE(clock.elapsed(), 5900);
  EXPECT_EQ(tool->Status(), ORVWebTool::StatusIdle);
  EXPECT_GE(tool->ErrorsCount(), 1);
}

TEST_F(ORVWebToolRequestTest, FtpAddressesAreRefusedWithTheirErrorEntry) {
  // Port 21 is asked for; the test server host maps only port 80, so the
  // connection fails on its own or reaches an FTP server: either way an
  // error entry and no request.
  QString text;
  // Keeps the wait short if the connection neither fails nor answers.
  tool->SetTimeoutSeconds(1);
  tool->FetchFromURLtoString(QStringLiteral("ftp://127.0.0.1/file"), text, false, false);
  EXPECT_GE(tool->ErrorsCount(), 1);
  EXPECT_EQ(server.RequestCount(), 0);
}

}  // namespace
