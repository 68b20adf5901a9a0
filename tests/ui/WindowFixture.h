// The main window against the loopback test server: an installation prefix
// of its own with real hives (the server host and port preset as an
// installer leaves them, one installed product), a program folder holding
// the built pictures, fixture replies the test composes, scripted message
// boxes, a fake window list that records the layering, a recorder of the
// web pages the window opens, and an end of the process that returns to
// the test as an exception.
#pragma once
#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QStringList>
#include <memory>

#include "controls/ORVDisplayBox.h"
#include "core/StringTable.h"
#include "core/WindowsHookingModule.h"
#include "doubles/FakeWindowList.h"
#include "doubles/ScriptedMessageBoxProvider.h"
#include "platform/BrowserOpener.h"
#include "platform/ProcessEnd.h"
#include "platform/x11/WindowList.h"
#include "support/Screenshots.h"
#include "support/ServerPrefixTest.h"
#include "ui/TrellanForm.h"

// String N of the table as the window shows it (overrides included).
inline QString Res(int n) { return StringTable::LoadedString(n); }

// What the process end throws in these tests.
struct ProcessEnded {
  int code;
};

class WindowFixture : public ServerPrefixTest {
 protected:
  void SetUp() override {
    // The window's hooks go first, as in ResetProcess below.
    WindowsHookingModule::UnhookAllWindows();
    ASSERT_NO_FATAL_FAILURE(PreparePrefix());
    programFolder = prefix.DriveC() + QStringLiteral("/Vaskor");
    const QDir built(QStringLiteral(VASKOR_BIN_DIR));
    for (const QString& file : built.entryList({QStringLiteral("*.png"), QStringLiteral("*.bmp")}, QDir::Files))
      QFile::copy(built.filePath(file), programFolder + u'/' + file);
    ASSERT_TRUE(QFile::exists(programFolder + QStringLiteral("/MessageSeperator.bmp")))
        << "build the pictures (target pictures) first";

    fixtures = prefix.DriveC() + QStringLiteral("/fixtures");
    QDir().mkpath(fixtures + QStringLiteral("/cgi-bin"));
    QDir().mkpath(fixtures + QStringLiteral("/vktpatch"));
    WriteFixture(QStringLiteral("vktpatch/ConnectTest.txt"), "OK\n");
    ReplyToSettings({});
    ReplyToMessages({});
    ReplyToPatches({});
    server.SetFixtureFolder(fixtures);
    ASSERT_NO_FATAL_FAILURE(ListenAndStoreServer());
    Store(Machine + QStringLiteral("Settings\\MakerWebAddress"), QStringLiteral("www.ostrevia.example"));
    InstallProduct();

    ProcessEnd::SetExitForTesting([](int code) { throw ProcessEnded{code}; });
    WindowList::SetForTesting(&windows);
  }

  void TearDown() override {
    form.reset();
    BrowserOpener::SetStarterForTesting({});
    WindowList::SetForTesting(nullptr);
    ProcessEnd::SetExitForTesting({});
    ProcessEnd::ClearCallbacksForTesting();
    ResetProcess();
  }

  // Hooks a test's window left in place go before the rest of the state.
  static void ResetProcess() {
    WindowsHookingModule::UnhookAllWindows();
    ServerPrefixTest::ResetProcess();
  }
  static QString ProductValue(const QString& name) {
    return Machine + QStringLiteral("Installed Products\\") + Serial + u'\\' + name;
  }

  // The calling product as its installer registers it, with a stored location.
  void InstallProduct() {
    Store(ProductValue(QStringLiteral("Serial")), Serial);
    Store(ProductValue(QStringLiteral("MProductGroup")), QStringLiteral("PRODGROUP"));
    Store(ProductValue(QStringLiteral("ProductCode")), QStringLiteral("77PC"));
    Store(ProductValue(QStringLiteral("MarketingVariant")), QStringLiteral("PRO"));
    Store(ProductValue(QStringLiteral("ProductName")), QStringLiteral("Ostrevia Writer"));
    Store(Machine + QStringLiteral("Installed Groups\\PRODGROUP\\VersionString"), QStringLiteral("v8.0"));
    Store(Machine + QStringLiteral("Installed Groups\\VKTProductGroup\\VersionString"), QStringLiteral("2.1"));
    Store(User + QStringLiteral("Country"), QStringLiteral("Canada"));
    Store(User + QStringLiteral("Province"), QStringLiteral("British Columbia"));
    Store(User + QStringLiteral("City"), QStringLiteral("Victoria"));
    Store(User + QStringLiteral("Language"), QStringLiteral("English"));
  }

  void WriteFixture(const QString& relative, const QByteArray& bytes) {
    QFile file(fixtures + u'/' + relative);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }
  static QByteArray Reply(const QStringList& lines) {
    return "<ORVVKT>\n" + lines.join(u'\n').toLatin1() + (lines.isEmpty() ? "" : "\n") + "</ORVVKT>\n";
  }
  void ReplyToSettings(const QStringList& lines) {
    WriteFixture(QStringLiteral("cgi-bin/serversettings.pl"), Reply(lines));
  }
  void ReplyToMessages(const QStringList& lines) {
    WriteFixture(QStringLiteral("cgi-bin/trlnquery.pl@OP=GETMSG"), Reply(lines));
  }
  // Both patch queries (the product's and the utility's own) get this reply.
  void ReplyToPatches(const QStringList& lines) {
    WriteFixture(QStringLiteral("cgi-bin/trlnquery.pl@OP=GETPATCHES"), Reply(lines));
  }
  void FailMessageQuery() { QFile::remove(fixtures + QStringLiteral("/cgi-bin/trlnquery.pl@OP=GETMSG")); }

  static QStringList Message(int id, const QString& title, const QStringList& more = {}) {
    QStringList lines{QStringLiteral("BEGIN MESSAGE"), QStringLiteral("ID=") + QString::number(id),
                      QStringLiteral("TITLE=") + title};
    lines << more << QStringLiteral("END MESSAGE");
    return lines;
  }
  static QStringList Sequence(const QString& caption, const QString& criticalCaption, int kbytes,
                              const QString& priority) {
    return {QStringLiteral("BEGIN PATCHSEQUENCE"),
            QStringLiteral("NORMALCAPTION=") + caption,
            QStringLiteral("CRITICALCAPTION=") + criticalCaption,
            QStringLiteral("BEGIN PATCH"),
            QStringLiteral("TITLE=Writer 8.1"),
            QStringLiteral("FILEURL=http://127.0.0.1/vktpatch/w81.exe"),
            QStringLiteral("NEWVERSION=8.1"),
            QStringLiteral("FILESIZE=") + QString::number(kbytes),
            QStringLiteral("PRIORITY=") + priority,
            QStringLiteral("END PATCH"),
            QStringLiteral("END PATCHSEQUENCE")};
  }

  // A window as start-up loads it, and Init; the start-up tick is left to
  // the test.
  void LoadAndInit() {
    form = std::make_unique<TrellanForm>();
    form->Init();
    form->StartupTimer->SetEnabled(false);
  }

  // The start-up tick as the timer runs it (the server steps and the
  // refresh), with the connecting screen's minimum time taken as passed.
  void StartupTick() {
    form->ConnectingGraphicsTimer->SetInterval(1);
    form->StartupTimer_Timer();
  }

  QImage Shot(const QString& name) {
    const QImage image = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(image.save(ScreenshotPath(name))) << name.toStdString();
    return image;
  }

  // The texts of a display's cells, one line per row, cells joined by "|".
  static QStringList RowTexts(const ORVDisplayBox& box) {
    QStringList rows;
    for (const DisplayRow& row : box.Rows()) {
      QStringList cells;
      for (const DisplayCell& cell : row.Cells) cells << cell.Text;
      rows << cells.join(u'|');
    }
    return rows;
  }

  // Web pages go to a recorder instead of a browser: "browsed" gets the
  // address of each (the browser's last argument).
  void RecordBrowserStarts() {
    Store(User + QStringLiteral("Settings\\BrowserCommand"), QStringLiteral("testbrowser"));
    BrowserOpener::SetStarterForTesting([this](const QString&, const QStringList& arguments) {
      browsed << arguments.last();
      return true;
    });
  }

  // A click of the left button in the middle of a control.
  static void Click(QWidget* w) {
    const QPointF middle(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, middle, w->mapToGlobal(middle), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, middle, w->mapToGlobal(middle), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
  }
  // Whether a pixel of this colour lies inside the rectangle of a shot.
  static bool Shows(const QImage& image, const QRect& area, const QColor& colour) {
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if (image.pixelColor(x, y) == colour) return true;
    return false;
  }
  // A control's rectangle in the window's pixels.
  QRect InWindow(QWidget* w) const { return QRect(w->mapTo(form.get(), QPoint(0, 0)), w->size()); }

  QString programFolder;
  QString fixtures;
  FakeWindowList windows;
  ScriptedMessageBoxProvider boxes;
  std::unique_ptr<TrellanForm> form;
  QStringList browsed;
};
