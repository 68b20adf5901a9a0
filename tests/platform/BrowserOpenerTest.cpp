// What the browser opener starts for an address, and that it refuses every
// address that is not http or https.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/BrowserOpener.h"
#include "platform/Wait.h"

namespace {

using BrowserOpener::PlanWebPage;
using BrowserOpener::WindowPlacement;

TEST(BrowserOpener, PlacesChromiumWindowsAndAddsTheAddressLast) {
  const auto launch = PlanWebPage("https://www.ostrevia.com/notes?a=1&b=2", "/opt/chromium/chromium --incognito",
                                  WindowPlacement{192, 144, 640, 480});
  EXPECT_EQ(launch.Program, "/opt/chromium/chromium");
  EXPECT_EQ(launch.Arguments, (QStringList{"--incognito", "--new-window", "--window-position=192,144",
                                           "--window-size=640,480", "https://www.ostrevia.com/notes?a=1&b=2"}));
  const auto firefox = PlanWebPage("http://x.org/", "\"/usr/lib/fire fox/firefox\"", WindowPlacement{0, 0, 10, 10});
  EXPECT_EQ(firefox.Program, "/usr/lib/fire fox/firefox");
  EXPECT_EQ(firefox.Arguments, (QStringList{"--new-window", "http://x.org/"}));
  const auto other = PlanWebPage("HTTP://X.ORG/", "/usr/bin/lynx", std::nullopt);
  EXPECT_EQ(other.Arguments, QStringList{"HTTP://X.ORG/"});
}

TEST(BrowserOpener, RefusesEveryOtherScheme) {
  int started = 0;
  // Counts the starts and reports success without starting anything. It refers to a local
  // variable, so it has to be removed before the test returns.
  BrowserOpener::SetStarterForTesting([&](const QString&, const QStringList&) { return ++started, true; });
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x.org/f", "x.org/page", "http://",
                          "-new-tab", "mailto:a@b.c", ""}) {
    EXPECT_TRUE(PlanWebPage(url, "/usr/bin/chromium", std::nullopt).Program.isEmpty()) << url;
    EXPECT_FALSE(BrowserOpener::OpenWebPage(url, "/usr/bin/chromium", std::nullopt)) << url;
  }
  EXPECT_EQ(started, 0);
  // Shows that the counter does work, so the zero above means something.
  EXPECT_TRUE(BrowserOpener::OpenWebPage("https://x.org/", "/usr/bin/chromium", std::nullopt));
  EXPECT_EQ(started, 1);
  BrowserOpener::SetStarterForTesting({});
}

TEST(BrowserOpener, StartsTheNamedBrowserAsARealProcessWithoutAShell) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString script = dir.filePath("browser");
  const QString out = dir.filePath("out.txt");
  QFile f(script);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The output is written under another name and then renamed, so the file never appears half
  // written to the polling below.
  f.write("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$0.tmp\" && mv \"$0.tmp\" \"" + out.toUtf8() + "\"\n");
  f.close();
  ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

  // A shell would expand or split this text; the comparison at the end demands it unchanged.
  const QString url = "http://x.org/a;touch${IFS}/tmp/pwned?q=$(id)&r=`id`";
  ASSERT_TRUE(BrowserOpener::OpenWebPage(url, script + " --flag", std::nullopt));
  ASSERT_TRUE(Wait::PumpUntil([&] { return QFile::exists(out); }, 10000));
  QFile result(out);
  ASSERT_TRUE(result.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(result.readAll()), "--flag\n" + url + "\n");
}

}  // namespace
