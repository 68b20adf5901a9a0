// The patch runner and the download command against the loopback test
// server, with the real batch runner and real test patches (copies of
// vkt-patch served under a patch's file name): a view that records every
// call of the download and run screens as a line and keeps the display
// box's rows as the user would read them, a fake desktop for the running
// products and the merge window, scripted message boxes, and helpers that
// build sequences and read what the patches recorded.
#pragma once
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>

#include "doubles/FakeWindowList.h"
#include "doubles/ScriptedMessageBoxProvider.h"
#include "engine/EngineFixture.h"
#include "platform/ProcessEnd.h"
#include "platform/batch/BatchRunner.h"
#include "platform/x11/WindowList.h"
#include "server/PatchSequenceFromORVServer.h"

// The process would end here; the test goes on after it.
struct ProcessEnded {
  int Code;
};

class PatchRunFixture : public EngineFixture {
 protected:
  static inline const QString Bin = QStringLiteral(VASKOR_BIN_DIR);

  void SetUp() override {
    EngineFixture::SetUp();
    InstallProduct();
    engine = std::make_unique<UpdateEngine>(*tool, runView);
    engine->ReadInstalledProductInfo();
    WindowList::SetForTesting(&desktop);
    ProcessEnd::SetExitForTesting([](int code) { throw ProcessEnded{code}; });
    qputenv("VKT_PATCH_RECORD", RecordFile().toUtf8());
    qputenv("VKT_PATCH_RELEASE", ReleaseFile().toUtf8());
  }
  void TearDown() override {
    // A patch left waiting must not outlive the test.
    QFile release(ReleaseFile());
    if (release.open(QIODevice::WriteOnly)) release.close();
    BatchRunner_WaitForEnd();
    qunsetenv("VKT_PATCH_RECORD");
    qunsetenv("VKT_PATCH_RELEASE");
    ProcessEnd::SetExitForTesting({});
    ProcessEnd::ClearCallbacksForTesting();
    WindowList::SetForTesting(nullptr);
    EngineFixture::TearDown();
  }
  // Bounded: a runner that outlives it is the test's failure to report.
  static void BatchRunner_WaitForEnd() {
    EXPECT_TRUE(BatchRunner::WaitForRunnerToEnd(QStringLiteral(R"(C:\Vaskor\DownloadedPatches\run.bat)"), 30000));
  }

  QString PrefixPath() const { return QFileInfo(prefix.DriveC()).absolutePath(); }
  QString RecordFile() const { return PrefixPath() + "/patches-ran.txt"; }
  QString ReleaseFile() const { return PrefixPath() + "/release-patch"; }
  // The program folder C:\Vaskor and the download folder in it, as Linux paths.
  QString ProgramFolder() const { return prefix.DriveC() + "/Vaskor"; }
  QString DownloadFolder() const { return ProgramFolder() + "/DownloadedPatches"; }

  // The lines the test patches wrote, "ran <name>|<arg>|...".
  QStringList PatchesRan() const {
    QFile file(RecordFile());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
  }

  // The server offers the test patch under a URL path.
  void OfferPatchFile(const QString& urlPath) { server.SetFile(urlPath, Bin + "/vkt-patch"); }

  struct Part {
    QString Title{};
    QString FileUrlPath{};  // "/vktpatch/sp1.exe"; empty: no program file
    QString Args{};         // the COMMANDLINEARGS value
    QString NewVersion{};
    int KBytes = 1;
    QString DBUrlPath{};  // empty: no database file
    QStringList More{};   // further lines of the block
  };
  static QStringList Block(const Part& p) {
    QStringList lines{"BEGIN PATCH", "TITLE=" + p.Title, "NEWVERSION=" + p.NewVersion,
                      "FILESIZE=" + QString::number(p.KBytes), "PRIORITY=1"};
    if (!p.FileUrlPath.isEmpty()) lines << "FILEURL=http://127.0.0.1" + p.FileUrlPath;
    if (!p.DBUrlPath.isEmpty()) lines << "DBFILEURL=http://127.0.0.1" + p.DBUrlPath;
    if (!p.Args.isEmpty()) lines << "COMMANDLINEARGS=" + p.Args;
    lines << p.More << "END PATCH";
    return lines;
  }
  static QStringList SequenceLines(const QList<Part>& parts) {
    QStringList lines{"BEGIN PATCHSEQUENCE", "NORMALCAPTION=Update"};
    for (const Part& p : parts) lines << Block(p);
    lines << "END PATCHSEQUENCE";
    return lines;
  }
  static std::shared_ptr<PatchSequenceFromORVServer> MakeSequence(const QList<Part>& parts) {
    auto sequences = PatchSequenceFromORVServer::ReadSequencesFromReply(SequenceLines(parts), QString());
    return sequences.isEmpty() ? nullptr : sequences.first();
  }
  // A patch that records the product group's version V.
  static Part ProductPatch(const QString& title, const QString& file, const QString& version,
                           const QString& extra = QString()) {
    return {title, "/vktpatch/" + file, "/s /group=PRODGROUP /version=" + version + extra, version};
  }

  QString GroupVersion(const QString& group) { return ReadText(GroupValue(group, "VersionString")); }

  FakeWindowList desktop;
  ScriptedMessageBoxProvider boxes;
  RecordingView runView;
};
