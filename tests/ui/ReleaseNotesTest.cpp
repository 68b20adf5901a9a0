// The two screens behind the front panel's links against the test server's
// release-notes script: the query they send, the cells they draw, the
// version buttons that start the update to exactly that version, and the
// release note a "more info..." link downloads and opens through rnote.bat
// and the batch runner with a stand-in for the desktop's opener. Screenshots
// go to the build folder's screenshots/.
#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>

#include "WindowFixture.h"
#include "controls/ControlEvents.h"
#include "controls/ORVButton.h"
#include "controls/Units.h"
#include "core/ProcessValues.h"
#include "platform/Wait.h"
#include "server/PatchSequenceFromORVServer.h"
#include "support/ScopedEnv.h"

namespace {


// A Windows path with its trailing backslash, because the tests append a file name directly. It
// goes through Linux() before anything is looked up on the real disk.
const QString NotesFolder = QStringLiteral("C:\\Vaskor\\DownloadedPatches\\");

class ReleaseNotes : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    // The offer reaches 8.1; a sequence to 7.1 is there for the version list.
    ReplyToPatches(Sequence(QStringLiteral("8.1"), 300) + Sequence(QStringLiteral("7.1"), 900));
    ReplyToReleaseNotes({QStringLiteral("<RELEASENOTES>"),
                         QStringLiteral("<RELEASENOTE>"),
                         QStringLiteral("<VERSION>"),
                         QStringLiteral("7.1.0.0.0"),
                         QStringLiteral("</VERSION>"),
                         QStringLiteral("<CONTENTS>"),
                         QStringLiteral("Templates open twice as fast."),
                         QStringLiteral("The spelling checker knows Welsh."),
                         QStringLiteral("Printing no longer stalls."),
                         QStringLiteral("</CONTENTS>"),
                         QStringLiteral("<LINK>"),
                         QStringLiteral("http://127.0.0.1/notes/writer71.txt"),
                         QStringLiteral("</LINK>"),
                         QStringLiteral("</RELEASENOTE>"),
                         QStringLiteral("<RELEASENOTE>"),
                         QStringLiteral("<VERSION>"),
                         QStringLiteral("8.1.0.0.0"),
                         QStringLiteral("</VERSION>"),
                         QStringLiteral("<CONTENTS>"),
                         QStringLiteral("A new start page."),
                         QStringLiteral("</CONTENTS>"),
                         QStringLiteral("</RELEASENOTE>"),
                         QStringLiteral("</RELEASENOTES>")});

    // A stand-in for the desktop's opener that records what it was given.
    ASSERT_TRUE(openerDir.isValid());
    opener = openerDir.path() + QStringLiteral("/opener");
    QFile script(opener);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$0.log\"\n");
    script.close();
    ASSERT_TRUE(QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    openerEnv = std::make_unique<ScopedEnv>("VASKOR_OPENER", opener.toUtf8());
  }
  void TearDown() override {
    openerEnv.reset();
    WindowFixture::TearDown();
  }

  static QStringList Sequence(const QString& version, int kbytes) {
    return {QStringLiteral("BEGIN PATCHSEQUENCE"),
            QStringLiteral("NORMALCAPTION=Ostrevia Writer ") + version + QStringLiteral(" is ready"),
            QStringLiteral("CRITICALCAPTION=Ostrevia Writer ") + version + QStringLiteral(" fixes a flaw"),
            QStringLiteral("BEGIN PATCH"),
            QStringLiteral("TITLE=Writer ") + version,
            QStringLiteral("FILEURL=http://127.0.0.1/vktpatch/w") + QString(version).remove(u'.') +
                QStringLiteral(".exe"),
            QStringLiteral("NEWVERSION=") + version,
            QStringLiteral("FILESIZE=") + QString::number(kbytes),
            QStringLiteral("PRIORITY=0.2"),
            QStringLiteral("END PATCH"),
            QStringLiteral("END PATCHSEQUENCE")};
  }
  void ReplyToReleaseNotes(const QStringList& lines) {
    WriteFixture(QStringLiteral("cgi-bin/releasenotes.pl"), Reply(lines));
  }
  void ServeNote(const QString& name, const QByteArray& bytes) {
    QDir().mkpath(fixtures + QStringLiteral("/notes"));
    WriteFixture(QStringLiteral("notes/") + name, bytes);
  }

  // The window with the offer on its front panel; the utility has no update
  // of its own.
  void Start() {
    LoadAndInit();
    windows.AddOnTop(form->hwnd(), TrellanForm::WindowCaption);
    form->show();
    StartupTick();
    form->VKTPatchSequencesFromORVServer.emplace();
    ASSERT_TRUE(form->BestPatchSequence);
    ASSERT_EQ(form->BestPatchSequence->GetFinalVersion(), QStringLiteral("8.1.0.0.0"));
    ASSERT_FALSE(form->RevisionNotesLbl->isHidden());
    ASSERT_FALSE(form->AdvancedOptionsLbl->isHidden());
  }
  static void Click(QWidget* w) {
    const QPointF middle(w->width() / 2.0, w->height() / 2.0);
    ControlEvents::Press(w, middle);
    ControlEvents::Release(w, middle);
  }
  // A click on the display cell whose action this is, as the user clicks it;
  // the action runs at the tick of the message-action timer.
  bool ClickCell(const QString& action) {
    ORVDisplayBox* box = form->MessagesDisplayBox;
    for (const DisplayRow& row : box->Rows())
      for (const DisplayCell& cell : row.Cells)
        if (cell.EventName == action) {
          const QPointF at((cell.X1 + cell.X2) / 2 / 15.0, (cell.Y1 + cell.Y2) / 2 / 15.0);
          ControlEvents::Press(box, at);
          ControlEvents::Release(box, at);
          return Wait::PumpUntil([&] { return !form->RunMsgEventTimer->Enabled(); }, 5000);
        }
    return false;
  }
  QList<QByteArray> RequestsFor(const QByteArray& path) const {
    QList<QByteArray> found;
    for (const QByteArray& r : server.Requests())
      if (r.startsWith("GET " + path)) found << r;
    return found;
  }
  static QByteArray RequestLine(const QByteArray& request) { return request.left(request.indexOf("\r\n")); }
  QStringList Opened() const {
    QFile f(opener + QStringLiteral(".log"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
  }
  QString RnoteBat() const {
    return VirtualDrive::ToLinuxPath(ConstantsModule::GetTempFolder() + QStringLiteral("rnote.bat"));
  }
  static QString Linux(const QString& windowsPath) { return VirtualDrive::ToLinuxPath(windowsPath); }
  bool LeftTheTopmostLayer() const {
    for (const FakeWindowList::Call& call : windows.Calls)
      if (call.What == FakeWindowList::Call::Kind::SetZOrder && call.Handle == form->hwnd() &&
          call.Order == ZOrder::NotTopmost)
        return true;
    return false;
  }

  QTemporaryDir openerDir;
  QString opener;
  // Held by pointer so that the override can begin in SetUp(), once the script's path is known,
  // and end in TearDown().
  std::unique_ptr<ScopedEnv> openerEnv;
};

TEST_F(ReleaseNotes, ReleaseNotesLinkShowsEveryNoteWithItsMoreInfoLink) {
  Start();
  server.ClearRequests();
  Click(form->RevisionNotesLbl);

  const QList<QByteArray> queries = RequestsFor("/cgi-bin/releasenotes.pl");
  ASSERT_EQ(queries.size(), 1);
  EXPECT_EQ(RequestLine(queries[0]),
            "GET /cgi-bin/releasenotes.pl?PG=PRODGROUP&OM=XML&FV=8.0.0.0.0&TV=8.1.0.0.0 HTTP/1.0");

  QString title = Res(158);
  title.replace(QStringLiteral("<INSERTUSERVERSIONHERE>"), QStringLiteral("8.0.0.0.0"));
  EXPECT_EQ(form->MessagesTitle->text(), title);
  EXPECT_FALSE(form->BackButton->isHidden());
  EXPECT_TRUE(form->AdvancedUpgradeNotice[0]->isHidden() && form->AdvancedUpgradeNotice[1]->isHidden());

  const QString eight(8, u' ');
  const QString sixteen(16, u' ');
  EXPECT_EQ(RowTexts(*form->MessagesDisplayBox),
            (QStringList{eight + Res(156) + QStringLiteral(" 7.1.0.0.0") + eight,
                         sixteen +
                             QStringLiteral("Templates open twice as fast.<br>The spelling checker knows "
                                            "Welsh.<br>Printing no longer stalls.") +
                             u'|' + eight + u'|' + Res(124),
                         QString(), eight + Res(156) + QStringLiteral(" 8.1.0.0.0") + eight,
                         sixteen + QStringLiteral("A new start page."), QString(), QString()}));
  const DisplayCell& heading = form->MessagesDisplayBox->Rows()[0].Cells[0];
  EXPECT_TRUE(heading.FontBold);
  EXPECT_EQ(heading.FontSize, 10);
  const DisplayCell& more = form->MessagesDisplayBox->Rows()[1].Cells[2];
  EXPECT_EQ(more.EventName, QStringLiteral("RELEASENOTELINK=http://127.0.0.1/notes/writer71.txt"));
  EXPECT_TRUE(more.FontBold && more.FontUnderline);
  EXPECT_EQ(more.FontColour, Units::Rgb(0, 0, 250));
  EXPECT_FALSE(form->MessagesDisplayBox->Rows()[1].Cells[0].FontBold);

  const QImage shot = Shot(QStringLiteral("release-notes.png"));
  EXPECT_EQ(shot.pixelColor(form->BackButton->mapTo(form.get(), QPoint(form->BackButton->width() / 2, 2))),
            QColor(18, 12, 122));
}

TEST_F(ReleaseNotes, AFailedQueryLeavesTheHeadingAlone) {
  Start();
  // Removed only after Start(), so the offer and its links are in place and the notes query alone
  // fails.
  QFile::remove(fixtures + QStringLiteral("/cgi-bin/releasenotes.pl"));
  Click(form->RevisionNotesLbl);
  // The way back has to appear even when there is nothing to list, or the user would be stuck on
  // an empty screen.
  EXPECT_FALSE(form->BackButton->isHidden());
  EXPECT_TRUE(form->MessagesDisplayBox->Rows().isEmpty());
  Click(form->AdvancedOptionsLbl);
  EXPECT_EQ(form->MessagesTitle->text(), QStringLiteral("UPGRADE TO SPECIFIC VERSION"));
  // The version screen gets its versions from the same script, so without a reply it shows its
  // title and no buttons.
  EXPECT_TRUE(form->MessagesDisplayBox->Rows().isEmpty());
}

TEST_F(ReleaseNotes, ChoosingAVersionUpgradesToExactlyThatVersion) {
  Start();
  Click(form->AdvancedOptionsLbl);
  EXPECT_EQ(form->MessagesTitle->text(), QStringLiteral("UPGRADE TO SPECIFIC VERSION"));
  EXPECT_FALSE(form->BackButton->isHidden());
  EXPECT_FALSE(form->AdvancedUpgradeNotice[0]->isHidden() || form->AdvancedUpgradeNotice[1]->isHidden());
  EXPECT_EQ(form->AdvancedUpgradeNotice[1]->text(), Res(162));

  const QString eight(8, u' ');
  EXPECT_EQ(RowTexts(*form->MessagesDisplayBox),
            (QStringList{eight + Res(157) + QStringLiteral(" |ButtonLeftCurve|  7.1.0.0.0  |ButtonRightCurve"),
                         QStringLiteral(" "),
                         eight + Res(157) + QStringLiteral(" |ButtonLeftCurve|  8.1.0.0.0  |ButtonRightCurve"),
                         QStringLiteral(" "), QString()}));
  const DisplayRow& first = form->MessagesDisplayBox->Rows()[0];
  EXPECT_TRUE(first.Cells[1].IsImage && first.Cells[3].IsImage);
  EXPECT_FALSE(first.Cells[1].Clickable);
  const DisplayCell& button = first.Cells[2];
  EXPECT_EQ(button.EventName, QStringLiteral("UPGRADETOVERSION_7.1.0.0.0"));
  EXPECT_EQ(button.FontColour, Units::Rgb(255, 255, 255));
  EXPECT_EQ(button.BackColour, Units::Rgb(0, 0, 128));
  EXPECT_FALSE(button.BackTransparent);
  EXPECT_EQ(button.FontSize, 12);
  EXPECT_EQ(form->MessagesDisplayBox->Rows()[1].Cells[0].FontSize, 4);

  const QImage shot = Shot(QStringLiteral("specific-versions.png"));
  const QPoint inButton = form->MessagesDisplayBox->mapTo(
      form.get(), QPoint(static_cast<int>(button.X1 / 15) + 2, static_cast<int>((button.Y1 + button.Y2) / 30)));
  EXPECT_EQ(shot.pixelColor(inButton), QColor(0, 0, 128));
  // The notice's lines, the last one whole inside its label: some space is
  // left below its ink.
  const QLabel* notice = form->AdvancedUpgradeNotice[1];
  const QRect noticeRect(notice->mapTo(form.get(), QPoint(0, 0)), notice->size());
  int lines = 0, lastInkRow = -1;
  bool inLine = false;
  for (int y = 0; y < noticeRect.height(); ++y) {
    bool ink = false;
    for (int x = 0; x < noticeRect.width() && !ink; ++x)
      ink = shot.pixelColor(noticeRect.topLeft() + QPoint(x, y)).lightness() < 128;
    if (ink) lastInkRow = y;
    lines += ink && !inLine;
    inLine = ink;
  }
  EXPECT_GE(lines, 10);
  EXPECT_LT(lastInkRow, noticeRect.height() - 2) << "the last line of the notice is cut";

  // No: nothing happens.
  boxes.Answers.enqueue(MessageBoxes::vbNo);
  server.ClearRequests();
  ASSERT_TRUE(ClickCell(QStringLiteral("UPGRADETOVERSION_7.1.0.0.0")));
  ASSERT_EQ(boxes.Shown.size(), 1);
  QString question = Res(161);
  question.replace(QStringLiteral("<GOTOVERSION>"), QStringLiteral("7.1.0.0.0"));
  EXPECT_EQ(boxes.Shown[0].Prompt, question);
  EXPECT_EQ(server.RequestCount(), 0);

  // Yes: the download command asks for the sequences that end at 7.1 and
  // starts downloading the one it found.
  boxes.Answers.enqueue(MessageBoxes::vbYes);
  ASSERT_TRUE(ClickCell(QStringLiteral("UPGRADETOVERSION_7.1.0.0.0")));
  ASSERT_EQ(boxes.Shown.size(), 2);
  const QList<QByteArray> queries = RequestsFor("/cgi-bin/trlnquery.pl?OP=GETPATCHES");
  ASSERT_EQ(queries.size(), 1);
  EXPECT_TRUE(RequestLine(queries[0]).contains("&VS=8.0.0.0.0&GV=7.1.0.0.0&")) << RequestLine(queries[0]).constData();
  ASSERT_TRUE(form->BestPatchSequence);
  EXPECT_EQ(form->BestPatchSequence->GetFinalVersion(), QStringLiteral("7.1.0.0.0"));
  EXPECT_EQ(RequestsFor("/vktpatch/w71.exe").size(), 1) << "the patch to 7.1 was downloaded";
  EXPECT_TRUE(RequestsFor("/vktpatch/w81.exe").isEmpty());
  EXPECT_FALSE(form->PATCHINPROGRESS);
}

TEST_F(ReleaseNotes, MoreInfoDownloadsTheNoteAndOpensItWithTheDesktopsOpener) {
  ServeNote(QStringLiteral("writer71.txt"), "What is new in Writer 7.1\r\n");
  Start();
  Click(form->RevisionNotesLbl);
  ASSERT_TRUE(ClickCell(QStringLiteral("RELEASENOTELINK=http://127.0.0.1/notes/writer71.txt")));

  const QString note = NotesFolder + QStringLiteral("writer71.txt");
  QFile downloaded(Linux(note));
  ASSERT_TRUE(downloaded.open(QIODevice::ReadOnly));
  // The line ending arrives unchanged, so the download does no text conversion.
  EXPECT_EQ(downloaded.readAll(), QByteArray("What is new in Writer 7.1\r\n"));
  QFile rnote(RnoteBat());
  ASSERT_TRUE(rnote.open(QIODevice::ReadOnly));
  // The batch file is a single line holding the quoted Windows path. The quotes keep a path with
  // blanks together as one command.
  EXPECT_EQ(rnote.readAll(), "\"" + note.toLatin1() + "\"\r\n");
  // A window on the topmost layer would cover the note that is about to open.
  EXPECT_TRUE(LeftTheTopmostLayer());
  // The opener runs as a process of its own, so its log can appear some time after the click has
  // been handled.
  ASSERT_TRUE(Wait::PumpUntil([&] { return !Opened().isEmpty(); }, 20000)) << "the opener never ran";
  // Exactly one argument arrives, and it is the Linux path although the batch file holds the
  // Windows one.
  EXPECT_EQ(Opened(), QStringList{Linux(note)});
  EXPECT_TRUE(boxes.Shown.isEmpty()) << "nothing is shown outside debug mode";
}

TEST_F(ReleaseNotes, APercentInTheNameReachesTheOpenerAsItStands) {
  // The letters after the percent sign, fa, also form a valid hex pair, so a name that was
  // percent-decoded on the way would end up as a different file.
  ServeNote(QStringLiteral("50%faster.txt"), "x");
  Start();
  form->DownloadAndOpenReleaseNote(QStringLiteral("http://127.0.0.1/notes/50%faster.txt"));
  QFile rnote(RnoteBat());
  ASSERT_TRUE(rnote.open(QIODevice::ReadOnly));
  // In a batch file a lone percent sign can start a variable, so it is written twice. The runner
  // turns the pair back into one, which the opener's argument below confirms.
  EXPECT_EQ(rnote.readAll(), "\"" + NotesFolder.toLatin1() + "50%%faster.txt\"\r\n");
  ASSERT_TRUE(Wait::PumpUntil([&] { return !Opened().isEmpty(); }, 20000));
  EXPECT_EQ(Opened(), QStringList{Linux(NotesFolder + QStringLiteral("50%faster.txt"))});
}

// Links planted at rnote.bat: one to an existing file outside (which would be
// overwritten) and a dangling one (whose target would be created). rnote.bat
// replaces the link and the note still opens.
TEST_F(ReleaseNotes, ALinkAtRnoteBatIsReplacedNeverWrittenThrough) {
  ServeNote(QStringLiteral("writer71.txt"), "What is new\r\n");
  Start();
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  for (const bool targetExists : {true, false}) {
    SCOPED_TRACE(targetExists ? "a link to an existing file" : "a dangling link");
    const QString target = outside.path() + (targetExists ? "/precious.txt" : "/created.txt");
    if (targetExists) {
      QFile precious(target);
      ASSERT_TRUE(precious.open(QIODevice::WriteOnly) && precious.write("precious") == 8);
    }
    QFile::remove(RnoteBat());
    QFile::remove(opener + QStringLiteral(".log"));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(RnoteBat()).constData()), 0);
    form->DownloadAndOpenReleaseNote(QStringLiteral("http://127.0.0.1/notes/writer71.txt"));
    EXPECT_FALSE(QFileInfo(RnoteBat()).isSymLink());
    if (targetExists) {
      QFile precious(target);
      ASSERT_TRUE(precious.open(QIODevice::ReadOnly));
      EXPECT_EQ(precious.readAll(), QByteArray("precious"));
    } else {
      EXPECT_FALSE(QFileInfo::exists(target));
    }
    EXPECT_TRUE(Wait::PumpUntil([&] { return !Opened().isEmpty(); }, 20000)) << "the opener never ran";
  }
}

struct ProgramCase {
  const char* name;
  const char* file;
  // A byte array and not a C string, so a case can state its length. The ELF case counts 1 + 3 + 3
  // = 7 bytes, and its literal is split because the E after \x7f would otherwise be read as
  // another hex digit.
  QByteArray bytes;
};

class ReleaseNotePrograms : public ReleaseNotes, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(ReleaseNotePrograms, AreDownloadedButNeverOpened) {
  const ProgramCase& c = GetParam();
  const QString file = QString::fromUtf8(c.file);
  ServeNote(file, c.bytes);
  Start();
  testing::internal::CaptureStderr();
  form->DownloadAndOpenReleaseNote(QStringLiteral("http://127.0.0.1/notes/") + file);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("VKT: The release note "), std::string::npos) << said;
  EXPECT_NE(said.find(" is not opened: "), std::string::npos) << said;
  EXPECT_FALSE(QFileInfo::exists(RnoteBat())) << "no rnote.bat";
  EXPECT_TRUE(LeftTheTopmostLayer());
  Wait::PumpUntil([] { return false; }, 200);
  EXPECT_TRUE(Opened().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Types, ReleaseNotePrograms,
    ::testing::Values(ProgramCase{"WindowsProgram", "setup.exe", "MZ\x90"},
                      ProgramCase{"BatchFileInCapitals", "Notes.BAT", "@echo off\r\n"},
                      ProgramCase{"ShellScript", "notes.sh", "echo hi\n"},
                      ProgramCase{"DesktopEntry", "notes.desktop", "[Desktop Entry]\nExec=rm -rf ~\n"},
                      ProgramCase{"ElfUnderADocumentName", "notes.pdf",
                                  QByteArray("\x7f"
                                             "ELF\x02\x01\x01",
                                             7)},
                      ProgramCase{"ScriptUnderADocumentName", "notes.txt", "#!/bin/sh\necho hi\n"},
                      ProgramCase{"ProgramWithATrailingDot", "note.exe.", "MZ\x90"},
                      ProgramCase{"DesktopEntryWithATrailingDot", "note.desktop.", "[Desktop Entry]\nExec=x\n"},
                      ProgramCase{"KdeLink", "note.kdelnk", "[KDE Desktop Entry]\nExec=x\n"},
                      ProgramCase{"JavaWebStart", "note.jnlp", "<?xml version=\"1.0\"?><jnlp/>"},
                      ProgramCase{"WindowlessPython", "note.pyw", "import os\n"},
                      ProgramCase{"NoTypeAtAll", "README", "What is new\n"},
                      ProgramCase{"WindowsProgramUnderADocumentName", "notes.rtf", "MZ\x90\0\3"},
                      ProgramCase{"DesktopEntryAfterComments", "notes.txt", "# notes\n\n[Desktop Entry]\nExec=x\n"},
                      ProgramCase{"ScriptAfterBlankLines", "notes.html", "\n\n#!/bin/sh\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReleaseNotes, EveryDocumentTypeOpens) {
  Start();
  const char* names[] = {"n.txt", "n.HTML", "n.htm", "n.pdf", "n.rtf", "n.docx", "n.odt", "n.xlsx", "n.png", "n.JPG"};
  QStringList expected;
  for (const char* name : names) {
    ServeNote(QLatin1String(name), "%PDF-1.4 or any other document\n");
    form->DownloadAndOpenReleaseNote(QStringLiteral("http://127.0.0.1/notes/") + QLatin1String(name));
    expected << Linux(NotesFolder + QLatin1String(name));
    ASSERT_TRUE(Wait::PumpUntil([&] { return Opened().size() == expected.size(); }, 20000)) << name;
  }
  EXPECT_EQ(Opened(), expected);
}

TEST_F(ReleaseNotes, ANameMadeToClimbOutStaysInTheDownloadFolder) {
  // The body is tied directly to the request path, so no fixture file with backslashes in its name
  // is needed.
  server.SetBody(QStringLiteral("/notes/..\\..\\..\\escaped.txt"), "climbing");
  Start();
  form->DownloadAndOpenReleaseNote(QStringLiteral("http://127.0.0.1/notes/..\\..\\..\\escaped.txt"));
  QStringList outside;
  // Collects the folders that did receive the file, so that a failure message names them.
  for (const QString& where : {programFolder, prefix.DriveC(), programFolder + QStringLiteral("/DownloadedPatches/..")})
    if (QFileInfo::exists(where + QStringLiteral("/escaped.txt"))) outside << where;
  EXPECT_TRUE(outside.isEmpty()) << outside.join(u',').toStdString();
  ASSERT_TRUE(Wait::PumpUntil([&] { return !Opened().isEmpty(); }, 20000));
  ASSERT_EQ(Opened().size(), 1);
  const QFileInfo opened(Opened().first());
  EXPECT_EQ(opened.absolutePath(), QFileInfo(programFolder + QStringLiteral("/DownloadedPatches")).absoluteFilePath());
  // Only the end of the name is fixed; how the climbing part in front of it is rewritten is left
  // open.
  EXPECT_TRUE(opened.fileName().endsWith(QStringLiteral("escaped.txt")));
}

TEST_F(ReleaseNotes, AFailedDownloadOpensNothingAndSaysSoOnlyInDebugMode) {
  Start();
  // No note of this name was served, so the download fails. Outside debug mode that must leave
  // neither a batch file nor a message.
  form->DownloadAndOpenReleaseNote(QStringLiteral("http://127.0.0.1/notes/missing.txt"));
  EXPECT_FALSE(QFileInfo::exists(RnoteBat()));
  EXPECT_TRUE(boxes.Shown.isEmpty());

  DebugMode = true;
  form->DownloadAndOpenReleaseNote(QStringLiteral("http://127.0.0.1/notes/missing.txt"));
  // Cleared straight after the call, so that no later check can leave the test with the flag still
  // set.
  DebugMode = false;
  QStringList prompts;
  for (const auto& box : boxes.Shown) {
    // Keeps only the label of each box. "FName=C:\..." is cut at the equals sign and the error
    // text at its colon, because the rest of that message is not fixed here.
    prompts << box.Prompt.section(u'=', 0, 0).section(u':', 0, 0);
    EXPECT_EQ(box.Title, ConstantsModule::ApplicationTitle);
  }
  // The sequence ends with the error; the boxes about the batch file, which a successful opening
  // shows, are missing.
  EXPECT_EQ(prompts, (QStringList{QStringLiteral("Lnk"), QStringLiteral("FName"), QStringLiteral("error")}));
  EXPECT_EQ(boxes.Shown[1].Prompt, QStringLiteral("FName=") + NotesFolder + QStringLiteral("missing.txt"));
  EXPECT_FALSE(QFileInfo::exists(RnoteBat()));
}

TEST_F(ReleaseNotes, DebugModeShowsEveryStepOfAnOpening) {
  ServeNote(QStringLiteral("writer71.txt"), "notes");
  Start();
  DebugMode = true;
  form->DownloadAndOpenReleaseNote(QStringLiteral("http://127.0.0.1/notes/writer71.txt"));
  DebugMode = false;
  const QString rnote = ConstantsModule::GetTempFolder() + QStringLiteral("rnote.bat");
  const QString line = u'"' + NotesFolder + QStringLiteral("writer71.txt\"");
  QStringList prompts;
  for (const auto& box : boxes.Shown) prompts << box.Prompt;
  // Five boxes in the order of the steps: link, target name, batch file, the line written into it,
  // and the quoted command that runs it. The quotes in the last two are part of the values.
  EXPECT_EQ(prompts, (QStringList{QStringLiteral("Lnk=http://127.0.0.1/notes/writer71.txt"),
                                  QStringLiteral("FName=") + NotesFolder + QStringLiteral("writer71.txt"),
                                  QStringLiteral("TempDir + 'rnote.bat'=") + rnote,
                                  QStringLiteral("Chr(34) + Trim(FName) + Chr(34)=") + line,
                                  QStringLiteral("Chr(34) + TempDir + 'rnote.bat' + Chr(34)=\"") + rnote + u'"'}));
  // Lets the opener finish while its script and folder still exist; both go away with the fixture.
  ASSERT_TRUE(Wait::PumpUntil([&] { return !Opened().isEmpty(); }, 20000));
}

}  // namespace
