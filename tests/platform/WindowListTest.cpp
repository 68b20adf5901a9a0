// The window list on a real X server (Xvfb, no window manager): other
// programs' windows in z-order with their titles, raising and restacking
// them, and a program's own window moved between the layers from inside
// that program without being moved, sized or shown. Also the fake.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <QWidget>
#include <QWindow>

#include "doubles/FakeWindowList.h"
#include "platform/x11/OwnWindowList.h"
#include "platform/x11/X11WindowList.h"
#include "support/XvfbServer.h"

namespace {

// Both checks return from the function they stand in, so they must be expanded in the test body
// itself. An uninstalled Xvfb skips the test, whereas one that is installed but did not start
// fails it.
#define REQUIRE_XVFB(server)                                             \
  if (!XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed"; \
  ASSERT_TRUE((server).IsRunning()) << (server).Error().toStdString()

// The order of the list is kept, so one comparison checks both which windows are listed and how
// they are stacked.
QVector<quint32> HandlesOf(const QVector<TopLevelWindow>& windows) {
  QVector<quint32> handles;
  for (const TopLevelWindow& w : windows) handles.append(w.Handle);
  return handles;
}

// The marker keeps a handle that is not in the list apart from a window whose title is empty.
QString TitleOf(const QVector<TopLevelWindow>& windows, quint32 handle) {
  for (const TopLevelWindow& w : windows)
    if (w.Handle == handle) return w.Title;
  return QStringLiteral("<missing>");
}

TEST(X11WindowList, ListsEveryTopLevelWindowTopmostFirstWithItsTitle) {
  XvfbServer x;
  REQUIRE_XVFB(x);
  const quint32 bottom = x.CreateWindow(QStringLiteral("Pemtrix Command Line – Übersicht"));
  const quint32 legacy =
      x.CreateWindow(QStringLiteral("Zivuduzodeva Command Line é"), XvfbServer::TitleKind::LegacyOnly);
  const quint32 both = x.CreateWindow(QStringLiteral("Both names"), XvfbServer::TitleKind::Both);
  const quint32 hidden = x.CreateWindow(QStringLiteral("Not mapped"), XvfbServer::TitleKind::Utf8, false);

  X11WindowList list(x.DisplayName());
  ASSERT_TRUE(list.IsConnected());
  const QVector<TopLevelWindow> windows = list.TopLevelWindows();
  // X places a new window above its siblings whether or not it is mapped, so the expected order is
  // the reverse of creation, with the unmapped window first.
  EXPECT_EQ(HandlesOf(windows), (QVector<quint32>{hidden, both, legacy, bottom}));
  EXPECT_EQ(TitleOf(windows, bottom), QStringLiteral("Pemtrix Command Line – Übersicht"));
  EXPECT_EQ(TitleOf(windows, legacy), QStringLiteral("Zivuduzodeva Command Line é"));
  // The UTF-8 name wins over the legacy one.
  EXPECT_EQ(TitleOf(windows, both), QStringLiteral("Both names"));
  EXPECT_EQ(TitleOf(windows, hidden), QStringLiteral("Not mapped"));
}

TEST(X11WindowList, TakesTheWindowManagersStackingListWhenOneRuns) {
  XvfbServer x;
  REQUIRE_XVFB(x);
  const quint32 a = x.CreateWindow(QStringLiteral("A"));
  const quint32 b = x.CreateWindow(QStringLiteral("B"));
  const quint32 check = x.CreateWindow(QStringLiteral("manager"), XvfbServer::TitleKind::Utf8, false);
  // The manager's list runs from the bottom to the top and holds only the windows it manages.
  x.SetWindowsProperty(x.RootWindow(), "_NET_CLIENT_LIST_STACKING", {b, a});
  X11WindowList list(x.DisplayName());
  // A check window that does not name itself is a manager that died.
  x.SetWindowsProperty(x.RootWindow(), "_NET_SUPPORTING_WM_CHECK", {check});
  // The manager is not confirmed yet, so the list falls back on the server's own stacking: newest
  // first, check window included.
  EXPECT_EQ(HandlesOf(list.TopLevelWindows()), (QVector<quint32>{check, b, a}));
  x.SetWindowsProperty(check, "_NET_SUPPORTING_WM_CHECK", {check});
  // Now the property counts: {b, a} from bottom to top is turned round to {a, b}, and the check
  // window, which it does not name, drops out. The list was connected before either property was
  // set, so it must notice a manager that appears later.
  EXPECT_EQ(HandlesOf(list.TopLevelWindows()), (QVector<quint32>{a, b}));
}

TEST(OwnWindowList, WithoutADisplayListsTheProcesssOwnWindows) {
  QWidget first, second;
  first.setWindowTitle(QStringLiteral("Vaskor Utility"));
  second.setWindowTitle(QStringLiteral("Pop-up"));
  first.show();
  second.winId();  // exists, not shown
  OwnWindowList own;
  const QVector<TopLevelWindow> windows = own.TopLevelWindows();
  const quint32 one = static_cast<quint32>(first.winId()), two = static_cast<quint32>(second.winId());
  EXPECT_EQ(TitleOf(windows, one), QStringLiteral("Vaskor Utility"));
  EXPECT_EQ(TitleOf(windows, two), QStringLiteral("Pop-up"));
  EXPECT_TRUE(own.SetZOrder(two, ZOrder::Topmost));
  EXPECT_TRUE(second.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  // Changing the flags of a QWidget can hide or recreate its window, so the test makes sure that a
  // change of layer does not show one that was hidden.
  EXPECT_FALSE(second.isVisible());
  EXPECT_TRUE(own.SetZOrder(two, ZOrder::Bottom));
  EXPECT_FALSE(second.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_FALSE(own.SetZOrder(0x7FFFFFF0u, ZOrder::Top));
  EXPECT_FALSE(own.Raise(0x7FFFFFF0u));
}

TEST(X11WindowList, RaisesAndRestacksAnotherProgramsWindows) {
  XvfbServer x;
  REQUIRE_XVFB(x);
  const quint32 a = x.CreateWindow(QStringLiteral("A"));
  const quint32 b = x.CreateWindow(QStringLiteral("B"));
  const quint32 c = x.CreateWindow(QStringLiteral("C"));
  X11WindowList list(x.DisplayName());

  EXPECT_TRUE(list.Raise(a));
  // Creation left c, b, a from the top. Raising a gives a, c, b; sending c to the bottom gives a,
  // b, c; making c topmost gives c, a, b.
  EXPECT_EQ(HandlesOf(list.TopLevelWindows()), (QVector<quint32>{a, c, b}));
  EXPECT_TRUE(list.SetZOrder(c, ZOrder::Bottom));
  EXPECT_EQ(HandlesOf(list.TopLevelWindows()), (QVector<quint32>{a, b, c}));
  EXPECT_TRUE(list.SetZOrder(c, ZOrder::Topmost));
  EXPECT_EQ(HandlesOf(list.TopLevelWindows()), (QVector<quint32>{c, a, b}));
  EXPECT_EQ(x.Geometry(c), QRect(10, 10, 200, 100));

  x.DestroyWindow(b);
  // A handle whose window is gone must be reported as a failure, and so must 0, without disturbing
  // the windows that remain.
  EXPECT_FALSE(list.Raise(b));
  EXPECT_FALSE(list.SetZOrder(b, ZOrder::Top));
  EXPECT_FALSE(list.Raise(0));
  EXPECT_EQ(HandlesOf(list.TopLevelWindows()), (QVector<quint32>{c, a}));
}

// One vkt-windowhost process on the test's X server.
class WindowHost {
 public:
  // Display and platform are set in the child's environment only, so the test process keeps its
  // own. The constructor waits for the first line, such as "handle 4194310", and takes the number
  // after the seven characters of the prefix.
  WindowHost(const QByteArray& display, const QStringList& extra) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process_.setProcessEnvironment(env);
    process_.start(QStringLiteral(VASKOR_BIN_DIR "/vkt-windowhost"), QStringList{"--title", "Own window"} + extra);
    const QString first = ReadLine();
    if (first.startsWith(QLatin1String("handle "))) Handle = first.mid(7).toUInt();
  }
  // The host is asked to quit and killed only after five seconds; the second wait lets the killed
  // process end before QProcess is destroyed. Declare the host after the server, so that it is
  // destroyed while its display still exists.
  ~WindowHost() {
    process_.write("quit\n");
    if (!process_.waitForFinished(5000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  // Waits in short slices for up to 15 seconds and stops early if the process has ended. A line
  // already buffered is still returned; if nothing came, the result is empty and the caller's
  // comparison fails.
  QString ReadLine() {
    QElapsedTimer timer;
    timer.start();
    while (!process_.canReadLine() && timer.elapsed() < 15000) {
      if (process_.state() == QProcess::NotRunning) break;
      process_.waitForReadyRead(200);
    }
    return QString::fromUtf8(process_.readLine()).trimmed();
  }
  // Reads one line per command. Any further line of a reply stays buffered and would be taken for
  // the answer to the next command.
  QString Ask(const QByteArray& command) {
    process_.write(command + '\n');
    return ReadLine();
  }
  // Stays 0 if the host did not start or its first line was something else, so tests check it
  // before using it.
  quint32 Handle = 0;

 private:
  QProcess process_;
};

TEST(X11WindowList, MovesTheProgramsOwnWindowBetweenLayersWithoutMovingIt) {
  XvfbServer x;
  REQUIRE_XVFB(x);
  WindowHost host(x.DisplayName(), {});
  ASSERT_NE(host.Handle, 0u);
  const QRect placed = x.Geometry(host.Handle);
  const quint32 other = x.CreateWindow(QStringLiteral("Another program"));
  // The other window must start above the host's, or the check after "topmost" would pass without
  // any restacking.
  ASSERT_EQ(x.StackingBottomToTop().last(), other);

  // The first number of the reply is 1 after "topmost" and 0 after "nottopmost" or "bottom"; the
  // second is 1 for this shown window and 0 for the hidden one in the next test.
  EXPECT_EQ(host.Ask("topmost"), "ok 1 1");
  EXPECT_EQ(x.StackingBottomToTop().last(), host.Handle);
  EXPECT_EQ(host.Ask("nottopmost"), "ok 0 1");
  // Leaving the topmost layer does not lower the window: it stays above the other program's.
  EXPECT_EQ(x.StackingBottomToTop().last(), host.Handle);
  EXPECT_EQ(host.Ask("bottom"), "ok 0 1");
  const QVector<quint32> stacking = x.StackingBottomToTop();
  // Only the relative order is compared, so further windows on the server do not matter.
  EXPECT_LT(stacking.indexOf(host.Handle), stacking.indexOf(other));
  EXPECT_EQ(x.Geometry(host.Handle), placed);
  EXPECT_TRUE(x.IsMapped(host.Handle));

  // From inside, the list shows the desktop, the other program's window included.
  EXPECT_EQ(host.Ask("list"), QStringLiteral("w %1 Another program").arg(other));
}

TEST(X11WindowList, AHiddenOwnWindowStaysHidden) {
  XvfbServer x;
  REQUIRE_XVFB(x);
  WindowHost host(x.DisplayName(), {"--hidden"});
  ASSERT_NE(host.Handle, 0u);
  EXPECT_EQ(host.Ask("topmost"), "ok 1 0");
  // The server is asked as well, so the test does not rest on the host's own answer.
  EXPECT_FALSE(x.IsMapped(host.Handle));
  EXPECT_EQ(host.Ask("bottom"), "ok 0 0");
  EXPECT_FALSE(x.IsMapped(host.Handle));
}

TEST(FakeWindowList, KeepsTheTopmostLayerAboveAndRecordsEveryCall) {
  FakeWindowList fake;
  fake.AddOnTop(1, "one");
  fake.AddOnTop(2, "two");
  fake.AddAtBottom(3, "three");
  EXPECT_EQ(HandlesOf(fake.TopLevelWindows()), (QVector<quint32>{2, 1, 3}));
  EXPECT_TRUE(fake.SetZOrder(3, ZOrder::Topmost));
  EXPECT_TRUE(fake.Raise(1));
  // Topmost puts 3 above 2 and 1; raising 1 then lifts it over 2 but not over 3, which is in the
  // higher layer.
  EXPECT_EQ(HandlesOf(fake.TopLevelWindows()), (QVector<quint32>{3, 1, 2}));
  EXPECT_TRUE(fake.SetZOrder(3, ZOrder::NotTopmost));
  // Back in the normal layer, 3 lands at its top, so the order does not change.
  EXPECT_EQ(HandlesOf(fake.TopLevelWindows()), (QVector<quint32>{3, 1, 2}));
  EXPECT_TRUE(fake.SetZOrder(3, ZOrder::Bottom));
  EXPECT_FALSE(fake.Raise(9));
  EXPECT_EQ(HandlesOf(fake.TopLevelWindows()), (QVector<quint32>{1, 2, 3}));
  using K = FakeWindowList::Call::Kind;
  // The failed raise of 9 is recorded too, and a raise is stored with ZOrder::Top although its
  // caller passes no order.
  EXPECT_EQ(fake.Calls, (QVector<FakeWindowList::Call>{{K::SetZOrder, 3, ZOrder::Topmost},
                                                       {K::Raise, 1, ZOrder::Top},
                                                       {K::SetZOrder, 3, ZOrder::NotTopmost},
                                                       {K::SetZOrder, 3, ZOrder::Bottom},
                                                       {K::Raise, 9, ZOrder::Top}}));
}

}  // namespace
