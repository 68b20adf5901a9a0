// The installer's first-run call and the location question at the start of
// every run, as real processes: VKT.exe installed into a temporary prefix,
// started the way an installer starts it (" -instdlg "), on a private X
// server where the dialog would wait for a person and without a display
// where nobody can answer it. The dialog's answers themselves are given in
// the dialog's own tests.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include "core/RegistryModule.h"
#include "platform/Wait.h"
#include "platform/x11/X11WindowList.h"
#include "support/InstalledUtilityTest.h"
#include "support/XvfbServer.h"

namespace {

const QString MachineBase = QStringLiteral(R"(HKLM\Software\Ostrevia\Vaskor\)");
const QString UserBase = QStringLiteral(R"(HKCU\Software\Ostrevia\Vaskor\)");
const QString Missing = QStringLiteral("<missing>");
const QString DialogTitle = QStringLiteral("Cirvanta 8 Setup");
const QString InstallerArgument = QStringLiteral(" -instdlg ");

class InstallerCallProcessTest : public InstalledUtilityTest {
 protected:
  void TearDown() override {
    if (vkt_.state() != QProcess::NotRunning) {
      vkt_.kill();
      vkt_.waitForFinished(5000);
    }
  }

  QString IniPath() const { return InstallFolder() + "/VKT.ini"; }
  QString StatusPath() const { return prefix_.Path() + "/drive_c/status.txt"; }
  QByteArray FileBytes(const QString& path) const {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
  }

  // The environment of a run on the X server named, or of one without a display.
  QProcessEnvironment Environment(const QByteArray& display = QByteArray()) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VASKOR_PREFIX", prefix_.Path());
    env.remove("WAYLAND_DISPLAY");
    if (display.isEmpty()) {
      env.remove("DISPLAY");
      env.insert("QT_QPA_PLATFORM", "offscreen");
    } else {
      env.insert("DISPLAY", QString::fromLatin1(display));
      env.insert("QT_QPA_PLATFORM", "xcb");
    }
    return env;
  }
  void Start(const QStringList& arguments, const QProcessEnvironment& env) {
    vkt_.setProcessEnvironment(env);
    vkt_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    vkt_.start(InstallFolder() + "/VKT.exe", arguments);
    ASSERT_TRUE(vkt_.waitForStarted(10000));
  }
  // The exit code, or -1 when the program did not end by itself in time.
  int Finish() {
    if (!vkt_.waitForFinished(30000)) return -1;
    return vkt_.exitStatus() == QProcess::NormalExit ? vkt_.exitCode() : -3;
  }

  static void Store(const QString& path, const QString& text) {
    RegistryModule::StoreStringInRegistry(path, Variant(text), true, true);
  }
  static QStringList Location(const QString& base) {
    QStringList values;
    for (const char* name : {"Country", "Province", "Language"})
      values << RegistryModule::GetValueFromRegistry(base + name, VarType::String, false, Variant(Missing)).AsString();
    return values;
  }

  // Whether the dialog's window is on the X server's screen: waits for it
  // while the program runs, at most 20 s.
  bool DialogShownOn(XvfbServer& x) {
    X11WindowList windows(x.DisplayName());
    auto shown = [&] {
      for (const TopLevelWindow& w : windows.TopLevelWindows())
        if (w.Title == DialogTitle && x.IsMapped(w.Handle)) return true;
      return false;
    };
    Wait::PumpUntil([&] { return shown() || vkt_.state() == QProcess::NotRunning; }, 20000);
    return shown();
  }

  QProcess vkt_;
};

#define REQUIRE_XVFB(x)                                                  \
  if (!XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed"; \
  ASSERT_TRUE((x).IsRunning()) << (x).Error().toStdString()

TEST_F(InstallerCallProcessTest, WithEverythingStoredTheInstallerCallEndsWithoutTheDialog) {
  XvfbServer x;
  REQUIRE_XVFB(x);
  Store(UserBase + "Country", "Canada");
  Store(UserBase + "Province", "Ontario");
  Store(UserBase + "Language", "English");
  // A person's screen: a dialog shown there would keep the program waiting.
  Start({InstallerArgument}, Environment(x.DisplayName()));
  EXPECT_EQ(Finish(), 0);
  EXPECT_EQ(Location(UserBase), QStringList({"Canada", "Ontario", "English"}));
  EXPECT_EQ(Location(MachineBase), QStringList({Missing, Missing, Missing}));
  EXPECT_EQ(FileBytes(IniPath()), "<no file>");
  EXPECT_EQ(FileBytes(StatusPath()), "<no file>");
  // The rights test ran and left its text.
  EXPECT_NE(RegistryModule::GetValueFromRegistry(MachineBase + "PERMISTEST", VarType::String, false, Variant(Missing))
                .AsString(),
            Missing);
}

TEST_F(InstallerCallProcessTest, AMissingValueShowsTheDialogAndWaitsForThePerson) {
  XvfbServer x;
  REQUIRE_XVFB(x);
  const struct {
    const char* title;
    QStringList arguments;
  } cases[] = {
      {"the installer's call", {InstallerArgument}},
      {"a product's start with nothing stored", {R"(\s{1} \m{C:%status.txt})"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    Start(c.arguments, Environment(x.DisplayName()));
    EXPECT_TRUE(DialogShownOn(x));
    EXPECT_EQ(vkt_.state(), QProcess::Running) << "the dialog waits until it is answered";
    vkt_.kill();
    vkt_.waitForFinished(5000);
    EXPECT_EQ(FileBytes(StatusPath()), "<no file>");
  }
}

TEST_F(InstallerCallProcessTest, WhatLoadingCompletesIsSavedBeforeTheDialogShows) {
  XvfbServer x;
  REQUIRE_XVFB(x);
  Store(UserBase + "Country", "France");
  Store(UserBase + "Province", "Alsace");
  Start({InstallerArgument}, Environment(x.DisplayName()));
  ASSERT_TRUE(DialogShownOn(x));
  const QStringList saved = {"France", "Alsace", "English"};
  EXPECT_EQ(Location(UserBase), saved);
  EXPECT_EQ(Location(MachineBase), saved);
  EXPECT_EQ(FileBytes(IniPath()), "Country=France\r\nProvince=Alsace\r\nLanguage=English\r\n");
}

TEST_F(InstallerCallProcessTest, WithoutADisplayTheInstallerCallEndsKeepingWhatLoadingCompleted) {
  Store(MachineBase + "Country", "France");
  Store(MachineBase + "Province", "Alsace");
  Start({InstallerArgument}, Environment());
  EXPECT_EQ(Finish(), 0);
  EXPECT_EQ(Location(UserBase), QStringList({"France", "Alsace", "English"}));
  EXPECT_EQ(Location(MachineBase), QStringList({"France", "Alsace", "English"}));
  EXPECT_EQ(FileBytes(IniPath()), "Country=France\r\nProvince=Alsace\r\nLanguage=English\r\n");
  EXPECT_EQ(FileBytes(StatusPath()), "<no file>");
}

TEST_F(InstallerCallProcessTest, WithoutADisplayAStartThatMustAskReportsNothingDone) {
  Start({R"(\s{1} \m{C:%status.txt} \autorun)"}, Environment());
  EXPECT_EQ(Finish(), 0);
  EXPECT_EQ(FileBytes(StatusPath()), QByteArray("0\0", 2));
  EXPECT_EQ(Location(UserBase), QStringList({Missing, Missing, Missing}));
  EXPECT_EQ(FileBytes(IniPath()), "<no file>");
}

TEST_F(InstallerCallProcessTest, WithoutMachineWideRightsTheDialogIsNotEvenLoaded) {
  XvfbServer x;
  REQUIRE_XVFB(x);
  Store(UserBase + "Country", "France");
  Store(UserBase + "Province", "Alsace");
  {
    QFile mark(prefix_.Path() + "/machine.readonly");
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
  }
  Start({InstallerArgument}, Environment(x.DisplayName()));
  EXPECT_EQ(Finish(), 0);
  // Loading would have completed the language.
  EXPECT_EQ(Location(UserBase), QStringList({"France", "Alsace", Missing}));
  EXPECT_EQ(FileBytes(IniPath()), "<no file>");
}

}  // namespace
