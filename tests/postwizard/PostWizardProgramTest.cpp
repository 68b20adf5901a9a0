// The shipped vkt-postwizard as its users meet it: on a private X server,
// with the toolkit's own boxes and no window manager, driven only by real
// pointer and key input (XTEST). The person fills the new-patch page, is
// stopped by the validation box, adds old versions through the input box,
// submits and answers every box; the program must outlive each box, post
// exactly one patch into its built-in SQLite database, and do nothing more
// when Space and Enter are pressed on the index page it comes back to.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>

#include "WizardTestDatabase.h"
#include "platform/Wait.h"
#include "support/XDisplayPerson.h"
#include "support/XvfbServer.h"

namespace {

constexpr quint32 KeyReturn = 0xff0d;
constexpr quint32 KeyEnd = 0xff57;
constexpr quint32 KeyBackSpace = 0xff08;
constexpr quint32 KeySpace = 0x20;
constexpr int WaitMs = 10000;
// The boxes carry the program's title; the wizard's own window has none.
const QString BoxTitle = QStringLiteral("Vaskor Utility");

class PostWizardProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb.IsRunning()) << xvfb.Error().toStdString();
    ASSERT_TRUE(person.IsConnected());
    ASSERT_FALSE(PostWizardDatabase::SqliteDriverPath().isEmpty()) << "the SQLite ODBC driver is not installed";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VASKOR_PREFIX"), prefix.path());
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(xvfb.DisplayName()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    wizard.setProcessEnvironment(env);
    wizard.setProcessChannelMode(QProcess::ForwardedChannels);
    wizard.start(QStringLiteral(VASKOR_BIN_DIR "/vkt-postwizard"), {});
    ASSERT_TRUE(wizard.waitForStarted(WaitMs));
    ASSERT_TRUE(Wait::PumpUntil([this] { return (form = FormWindow()) != 0 || !Running(); }, WaitMs));
    ASSERT_NE(form, 0u) << "no window of 800 x 600 pixels with an empty title";
    origin = person.ScreenRect(form).topLeft();
  }
  void TearDown() override {
    if (wizard.state() != QProcess::NotRunning) {
      wizard.kill();
      wizard.waitForFinished(5000);
    }
  }

  bool Running() const { return wizard.state() == QProcess::Running; }
  quint32 FormWindow() {
    const quint32 w = person.ShownWindowTitled(QString());
    return w && person.ScreenRect(w).size() == QSize(800, 600) ? w : 0;
  }
  // The box on the screen: found by its title, else it is the window that
  // holds the keyboard.
  quint32 ShownBox() {
    if (const quint32 box = person.ShownWindowTitled(BoxTitle)) return box;
    const quint32 focused = person.FocusedWindow();
    return focused > 1 && focused != form && focused != xvfb.RootWindow() && person.IsShown(focused) ? focused : 0;
  }
  // The middle of a control of the new-patch page, given in twips as the
  // window lays it out; the page stands at 19, 43 pixels in the window.
  QPoint OnPatchPage(int left, int top, int width, int height) const {
    return origin + QPoint(19, 43) + QPoint((2 * left + width) / 30, (2 * top + height) / 30);
  }
  void Shot(const QString& name) {
    const QString dir = QStringLiteral(VASKOR_BIN_DIR "/../screenshots");
    QDir().mkpath(dir);
    person.Look(form).save(dir + u'/' + name);
  }
  void TypeInto(const QPoint& box, const QString& text, int erase = 0) {
    ASSERT_TRUE(person.Click(box));
    if (erase) {
      ASSERT_TRUE(person.PressKey(KeyEnd));
    }
    for (int i = 0; i < erase; ++i) ASSERT_TRUE(person.PressKey(KeyBackSpace));
    ASSERT_TRUE(person.Type(text));
  }
  // Waits for a box, types the answer into it (if any) and presses Enter;
  // the box must go and the wizard must still be there.
  void Answer(const QString& what, const QString& typed = QString()) {
    quint32 box = 0;
    ASSERT_TRUE(Wait::PumpUntil([&] { return (box = ShownBox()) != 0 || !Running(); }, WaitMs))
        << what.toStdString() << ": no box";
    ASSERT_TRUE(Running()) << what.toStdString() << ": the wizard ended before its box showed";
    ASSERT_NE(box, 0u);
    person.Look(box).save(QStringLiteral(VASKOR_BIN_DIR "/../screenshots/postwizard-xvfb-") + what + ".png");
    // Keys go to the window that holds the keyboard, or with none to the
    // one under the pointer: the box, once the toolkit has given it the focus.
    ASSERT_TRUE(person.MoveTo(person.ScreenRect(box).center()));
    Wait::PumpUntil([&] { return person.FocusedWindow() == box; }, WaitMs / 5);
    if (!typed.isEmpty()) {
      ASSERT_TRUE(person.Type(typed));
    }
    ASSERT_TRUE(person.PressKey(KeyReturn));
    ASSERT_TRUE(Wait::PumpUntil([&] { return !person.IsShown(box); }, WaitMs))
        << what.toStdString() << ": the box stayed";
    // Closing the box must not have ended the program.
    Wait::PumpUntil([] { return false; }, 300);
    ASSERT_TRUE(Running()) << what.toStdString() << ": the wizard ended when its box closed";
  }
  // Rows of the wizard's own database file, read over a connection of the test.
  QList<QStringList> Rows(const QString& sql) {
    reader.settings.Database = prefix.path() + QStringLiteral("/PostWizard.db");
    return reader.Rows(sql);
  }

  XvfbServer xvfb;
  XDisplayPerson person{xvfb.DisplayName()};
  QTemporaryDir prefix;
  QProcess wizard;
  WizardTestDatabase reader;
  quint32 form = 0;
  QPoint origin;
};

TEST_F(PostWizardProgramTest, APatchIsPostedByClicksAndKeysAndTheWizardOutlivesEveryBox) {
  // "Create new Patch" on the index page, which stands at 307, 166.
  ASSERT_TRUE(person.Click(origin + QPoint(307, 166) + QPoint((2 * 135 + 2490) / 30, (2 * 510 + 720) / 30)));
  // The new-patch page is up when the orange of a page fills the window's
  // width (the index page is a narrow column).
  const bool shown = Wait::PumpUntil(
      [&] { return XDisplayPerson::Where(person.Look(form), QColor(255, 128, 0)).width() > 700; }, WaitMs);
  Shot(QStringLiteral("postwizard-xvfb-patch-page.png"));
  ASSERT_TRUE(shown) << "the new-patch page did not show";

  TypeInto(OnPatchPage(2760, 960, 3390, 345), QStringLiteral("Spring update"));
  TypeInto(OnPatchPage(2760, 1380, 3375, 345), QStringLiteral("0.5"));
  TypeInto(OnPatchPage(2760, 1785, 3390, 345), QStringLiteral("http://downloads.example/patch81.exe"));
  TypeInto(OnPatchPage(2760, 2205, 3390, 345), QStringLiteral("8.1"));
  TypeInto(OnPatchPage(2760, 2610, 3375, 345), QStringLiteral("2048"));
  TypeInto(OnPatchPage(8220, 2370, 2805, 540), QStringLiteral("VKT Suite"));
  TypeInto(OnPatchPage(3810, 5985, 7200, 330), QStringLiteral("Canada, France"), 3);
  const QPoint submit = OnPatchPage(7320, 7305, 3465, 750);
  const QPoint addOldVersion = OnPatchPage(9960, 3015, 1065, 780);

  // No old version yet: the validation box.
  ASSERT_TRUE(person.Click(submit));
  Answer(QStringLiteral("validation"));
  EXPECT_EQ(Rows(QStringLiteral("SELECT count(*) FROM orv_TLN_Patches")), (QList<QStringList>{{"0"}}));

  ASSERT_TRUE(person.Click(addOldVersion));
  Answer(QStringLiteral("old-version-1"), QStringLiteral("6.0"));
  ASSERT_TRUE(person.Click(addOldVersion));
  Answer(QStringLiteral("old-version-2"), QStringLiteral("7.1.2"));
  Shot(QStringLiteral("postwizard-xvfb-filled.png"));

  ASSERT_TRUE(person.Click(submit));
  Answer(QStringLiteral("posted"));
  Shot(QStringLiteral("postwizard-xvfb-index.png"));
  EXPECT_EQ(Rows(QStringLiteral("SELECT ID, TITLE, PRIORITY, FILEURL, NEWVERSION, FILESIZE FROM orv_TLN_Patches")),
            (QList<QStringList>{{"1", "Spring update", "0.5", "http://downloads.example/patch81.exe", "8.1", "2048"}}));
  EXPECT_EQ(Rows(QStringLiteral("SELECT PATCHID, VERSIONPATTERN FROM orv_TLN_OldVersionPatterns ORDER BY ID")),
            (QList<QStringList>{{"1", "6.0.*.*.*"}, {"1", "7.1.2.*.*"}}));
  EXPECT_EQ(Rows(QStringLiteral("SELECT PERLEXP FROM orv_TLN_Filters WHERE PERLEXP LIKE '$Country%'")),
            (QList<QStringList>{{"$Country =~ m/.*?((Canada)|(France)).*?/i"}}));
  EXPECT_EQ(Rows(QStringLiteral("SELECT PRODUCTGROUP, VERSION FROM orv_TLN_ReleaseNotes")),
            (QList<QStringList>{{"VKT Suite", "8.1"}}));

  // Space and Enter on the index page, where the submit button is hidden.
  ASSERT_TRUE(person.MoveTo(origin + QPoint(60, 300)));
  ASSERT_TRUE(person.PressKey(KeySpace));
  ASSERT_TRUE(person.PressKey(KeyReturn));
  // The window is closed after the keys: a submit they started would hold
  // its box open, and the window could not close under it.
  person.AskToClose(form);
  ASSERT_TRUE(Wait::PumpUntil([this] { return !Running(); }, WaitMs))
      << "the wizard did not end when its window was closed; a box is " << (ShownBox() ? "open" : "not open");
  EXPECT_EQ(wizard.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(wizard.exitCode(), 0);
  EXPECT_EQ(Rows(QStringLiteral("SELECT count(*) FROM orv_TLN_Patches")), (QList<QStringList>{{"1"}}));
  EXPECT_EQ(Rows(QStringLiteral("SELECT count(*) FROM orv_TLN_Filters")), (QList<QStringList>{{"5"}}));
}

}  // namespace
