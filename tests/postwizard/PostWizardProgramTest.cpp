// The shipped vkt-postwizard as its users meet it: on a private X server,
// with the toolkit's own boxes and no window manager, driven only by real
// pointer and key input (XTEST). The person fills the new-patch page, is
// stopped by the validation box, adds old versions through the input box,
// submits and answers every box; the program must outlive each box, post
// exactly one patch into its built-in SQLite database, and do nothing more
// when Space and Enter are pressed on the index page it comes back to.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>

#include "WizardServerDatabase.h"
#include "WizardTestDatabase.h"
#include "platform/Wait.h"
#include "platform/x11/X11WindowList.h"
#include "support/OpenboxSession.h"
#include "support/XDisplayPerson.h"
#include "support/XvfbServer.h"

namespace {

constexpr quint32 KeyReturn = 0xff0d;
constexpr quint32 KeyEnd = 0xff57;
constexpr quint32 KeyBackSpace = 0xff08;
constexpr quint32 KeySpace = 0x20;
constexpr quint32 KeyTab = 0xff09;
constexpr quint32 KeyControl = 0xffe3;
constexpr int WaitMs = 10000;
// The boxes carry the program's title; the wizard's own window has none.
const QString BoxTitle = QStringLiteral("Vaskor Utility");

class PostWizardProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb.IsRunning()) << xvfb.Error().toStdString();
    ASSERT_TRUE(person.IsConnected());
    environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VASKOR_PREFIX"), prefix.path());
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(xvfb.DisplayName()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    BeforeTheWizard();
    if (HasFatalFailure() || IsSkipped()) return;
    wizard.setProcessEnvironment(environment);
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

  // What the wizard needs before it starts: here its built-in SQLite database.
  virtual void BeforeTheWizard() {
    ASSERT_FALSE(PostWizardDatabase::SqliteDriverPath().isEmpty()) << "the SQLite ODBC driver is not installed";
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
    // A window manager gives it the focus; no pointer is needed then.
    if (keysOnly) {
      ASSERT_TRUE(Wait::PumpUntil([&] { return person.FocusedWindow() == box; }, WaitMs))
          << what.toStdString() << ": the box did not get the keyboard";
    } else {
      ASSERT_TRUE(person.MoveTo(person.ScreenRect(box).center()));
      Wait::PumpUntil([&] { return person.FocusedWindow() == box; }, WaitMs / 5);
    }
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
  QProcessEnvironment environment;
  QProcess wizard;
  // Boxes are answered with keys alone, never the pointer.
  bool keysOnly = false;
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

// The same program under a real window manager, with the server database
// on a private PostgreSQL server, driven by the keyboard alone.
class PostWizardUnderWindowManagerTest : public PostWizardProgramTest {
 protected:
  void BeforeTheWizard() override {
    if (!OpenboxSession::Installed()) GTEST_SKIP() << "openbox is not installed (scripts/setup installs it)";
    ASSERT_TRUE(openbox.Start(xvfb.DisplayName())) << "openbox did not start";
    QString error;
    ASSERT_TRUE(database.Prepare(&error)) << error.toStdString();
    ASSERT_TRUE(database.WriteSettings(prefix.path() + QStringLiteral("/PostWizard.ini"), &error))
        << error.toStdString();
    environment.insert(QStringLiteral("ODBCINI"), database.OdbcIni());
    keysOnly = true;
  }
  void Press(quint32 keysym) { ASSERT_TRUE(person.PressKey(keysym)); }
  void Tab(int times = 1) {
    for (int i = 0; i < times; ++i) Press(KeyTab);
  }
  void Type(const QString& text) { ASSERT_TRUE(person.Type(text)); }
  // The title as the manager drew it over a window: the pixels of the
  // middle of its title bar, between the icon and the buttons, that differ
  // from the bar's own colour in their row (the bar's gradient runs from top
  // to bottom), cut to the rectangle that holds them.
  QImage DrawnTitle(quint32 window) {
    const QRect place = person.ScreenRect(window);
    const QImage bar = person.Look(xvfb.RootWindow()).copy(place.left() + 18, place.top() - 16, place.width() - 70, 13);
    QImage text(bar.size(), QImage::Format_Mono);
    text.fill(0);
    QRect ink;
    for (int y = 0; y < bar.height(); ++y)
      for (int x = 0; x < bar.width(); ++x)
        if (bar.pixel(x, y) != bar.pixel(bar.width() - 1, y)) {
          text.setPixel(x, y, 1);
          ink |= QRect(x, y, 1, 1);
        }
    return ink.isEmpty() ? QImage() : text.copy(ink);
  }

  OpenboxSession openbox;
  WizardServerDatabase database;
};

TEST_F(PostWizardUnderWindowManagerTest, TabFillsThePageEnterPostsAndARestartedServerLosesNoField) {
  // A fixed-size tool window: it can be moved and closed, neither
  // maximised nor minimised.
  const QStringList actions = person.AtomNames(form, "_NET_WM_ALLOWED_ACTIONS");
  EXPECT_TRUE(actions.contains(QStringLiteral("_NET_WM_ACTION_CLOSE"))) << actions.join(u' ').toStdString();
  for (const char* refused : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"})
    EXPECT_FALSE(actions.contains(QString::fromLatin1(refused))) << refused;
  // Asked to maximise it anyway, the manager leaves it as it is; the
  // request after it shows that the first one was handled.
  person.AskForState(form, true, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
  person.AskForState(form, true, "_NET_WM_STATE_ABOVE");
  ASSERT_TRUE(Wait::PumpUntil(
      [&] { return person.AtomNames(form, "_NET_WM_STATE").contains(QStringLiteral("_NET_WM_STATE_ABOVE")); }, WaitMs));
  EXPECT_EQ(person.AtomNames(form, "_NET_WM_STATE"), QStringList{QStringLiteral("_NET_WM_STATE_ABOVE")});
  EXPECT_EQ(person.ScreenRect(form).size(), QSize(800, 600));
  person.AskForState(form, false, "_NET_WM_STATE_ABOVE");
  ASSERT_TRUE(Wait::PumpUntil([&] { return person.AtomNames(form, "_NET_WM_STATE").isEmpty(); }, WaitMs));

  // The manager gives the new window the keyboard; the index page's first
  // button has the focus, and Enter presses it.
  ASSERT_TRUE(Wait::PumpUntil([&] { return person.FocusedWindow() == form; }, WaitMs)) << "the window got no focus";
  Press(KeyReturn);
  const bool shown = Wait::PumpUntil(
      [&] { return XDisplayPerson::Where(person.Look(form), QColor(255, 128, 0)).width() > 700; }, WaitMs);
  ASSERT_TRUE(shown) << "Enter on \"Create new Patch\" did not show the new-patch page";

  // Top to bottom: the left column, the notes, the product group, the old
  // versions, the filters, Submit.
  Type(QStringLiteral("Spring update"));
  Tab();
  Type(QStringLiteral("0.5"));
  Tab();
  Type(QStringLiteral("http://downloads.example/patch81.exe"));
  Tab();
  Type(QStringLiteral("8.1"));
  Tab();
  Type(QStringLiteral("2048"));
  Tab(2);  // past the language tabs into the notes
  Type(QStringLiteral("Faster"));
  ASSERT_TRUE(person.PressKeyHolding(KeyControl, KeyTab));
  Type(QStringLiteral("downloads."));
  Tab();
  Type(QStringLiteral("VKT Suite"));
  Tab();
  Press(KeyReturn);
  Answer(QStringLiteral("keys-old-version-1"), QStringLiteral("6.0"));
  Press(KeyReturn);
  Answer(QStringLiteral("keys-old-version-2"), QStringLiteral("7.1.2"));
  Tab(3);  // marketing variants and languages keep "ALL"
  Type(QStringLiteral("Canada, France"));
  Tab(3);  // cities and MIDs keep "ALL"
  Shot(QStringLiteral("postwizard-openbox-filled.png"));

  // The server goes away: Enter on Submit is refused, nothing is written.
  ASSERT_TRUE(database.server.Stop()) << database.server.Error().toStdString();
  Press(KeyReturn);
  Answer(QStringLiteral("keys-server-gone"));
  ASSERT_TRUE(database.server.StartAgain()) << database.server.Error().toStdString();
  EXPECT_EQ(database.Count("orv_TLN_Patches"), QStringLiteral("0"));

  // Back on the same port with the same data: Enter again posts the patch.
  Press(KeyReturn);
  quint32 box = 0;
  ASSERT_TRUE(Wait::PumpUntil([&] { return (box = ShownBox()) != 0; }, WaitMs)) << "no box after the second submit";
  // The manager's title bar holds the whole title: the box is wider than
  // the title set in its own bold font with room for the bar's buttons.
  // The manager's title bar holds the whole title: it is drawn as in a
  // window wide enough for it. Both are compared while a third window has
  // the focus, so that the manager draws them alike.
  const quint32 reference = xvfb.CreateWindow(BoxTitle);
  const quint32 focusHolder = xvfb.CreateWindow(QStringLiteral("Another program"));
  X11WindowList(xvfb.DisplayName()).Raise(focusHolder);
  ASSERT_TRUE(Wait::PumpUntil([&] { return person.FocusedWindow() == focusHolder; }, WaitMs));
  QImage boxTitle, referenceTitle;
  const bool alike = Wait::PumpUntil(
      [&] {
        boxTitle = DrawnTitle(box);
        referenceTitle = DrawnTitle(reference);
        return !referenceTitle.isNull() && boxTitle == referenceTitle;
      },
      WaitMs);
  EXPECT_TRUE(alike) << "the title of the box is cut: " << boxTitle.width() << " pixels wide where the whole title "
                     << "takes " << referenceTitle.width();
  // The box gets the keyboard back as a person's click on it would give it;
  // a request that reaches the manager while it still settles the other
  // windows' focus is asked again.
  xvfb.DestroyWindow(focusHolder);
  xvfb.DestroyWindow(reference);
  X11WindowList windows(xvfb.DisplayName());
  ASSERT_TRUE(Wait::PumpUntil(
      [&] {
        if (person.FocusedWindow() == box) return true;
        windows.Raise(box);
        return false;
      },
      WaitMs, 200));
  Answer(QStringLiteral("keys-posted"));

  EXPECT_EQ(database.Rows(QStringLiteral("SELECT ID, TITLE, PRIORITY, FILEURL, NEWVERSION, FILESIZE, COMMANDLINEARGS "
                                         "FROM orv_TLN_Patches")),
            QStringList{QStringLiteral("1|Spring update|0.5|http://downloads.example/patch81.exe|8.1|2048|")});
  EXPECT_EQ(database.Rows(QStringLiteral("SELECT PATCHID, PERLEXP FROM orv_TLN_Filters ORDER BY ID")),
            (QStringList{QStringLiteral("1|$MarketingVariant =~ m/.*?((ALL)).*?/i"),
                         QStringLiteral("1|$Country =~ m/.*?((Canada)|(France)).*?/i"),
                         QStringLiteral("1|$City =~ m/.*?((ALL)).*?/i"), QStringLiteral("1|$MID =~ m/.*?((ALL)).*?/i"),
                         QStringLiteral("1|$Language =~ m/.*?((ALL)).*?/i")}));
  EXPECT_EQ(database.Rows(QStringLiteral("SELECT PATCHID, VERSIONPATTERN FROM orv_TLN_OldVersionPatterns ORDER BY ID")),
            (QStringList{QStringLiteral("1|6.0.*.*.*"), QStringLiteral("1|7.1.2.*.*")}));
  EXPECT_EQ(database.Rows(QStringLiteral("SELECT PRODUCTGROUP, ENNOTES, FRNOTES, GENOTES, VERSION FROM "
                                         "orv_TLN_ReleaseNotes")),
            QStringList{QStringLiteral("VKT Suite|Faster\tdownloads.|||8.1")});
}

}  // namespace
