// The two screens behind the links of the front panel's offer: the release
// notes between the installed version and the one the offer reaches, and the
// list of versions the user can upgrade to exactly (one button each). Both
// come from one query of the release-notes script. A release note's "more
// info..." link downloads the file it names and opens it as a document.
//
// A release note is opened the way the Windows shell would open it: through a
// one-line batch file, rnote.bat, that names the downloaded file, run by the
// batch runner, which hands a document to the desktop's opener and never to
// a shell. Only a document opens: a file whose type is none of the document
// types, or that would run rather than open (a program, a script or a desktop
// entry by its first bytes, or an execute bit), is downloaded but not opened,
// and the reason goes to stderr.
#include <QFile>
#include <QFileInfo>
#include <QLabel>

#include "controls/ORVButton.h"
#include "controls/ORVDisplayBox.h"
#include "controls/Palette.h"
#include "core/CauseLog.h"
#include "core/ConstantsModule.h"
#include "core/ProcessValues.h"
#include "core/StringTable.h"
#include "core/VbRuntime.h"
#include "platform/batch/BatchInterpreter.h"
#include "platform/batch/BatchText.h"
#include "platform/batch/ProcessStart.h"
#include "platform/boxes/MessageBoxes.h"
#include "platform/files/SafeFile.h"
#include "platform/files/VirtualDrive.h"
#include "platform/registry/Windows1252.h"
#include "server/ORVWebTool.h"
#include "server/ReleaseNotesReply.h"
#include "server/ServerQuery.h"
#include "ui/TrellanForm.h"

namespace {

const QString EightBlanks = QStringLiteral("        ");
const QString SixteenBlanks = EightBlanks + EightBlanks;

QString Res(int number) { return StringTable::LoadedString(number); }

// The steps of the release-note download show what they do in debug mode.
void DebugBox(const QString& Text) {
  if (DebugMode)
    MessageBoxes::Current().ShowMessageBox(Text, MessageBoxes::vbOKOnly, ConstantsModule::ApplicationTitle);
}

// The downloaded file's name must be a plain name inside the folder: one that
// cannot reach another folder, and that the quotes of rnote.bat hold whole.
bool IsPlainFileInFolder(const QString& FileName, const QString& Folder) {
  if (!FileName.startsWith(Folder, Qt::CaseInsensitive)) return false;
  const QString name = FileName.mid(Folder.size());
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
  for (const QChar c : name)
    if (c == u'\\' || c == u'/' || c == u'"' || c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
  return true;
}

struct ReleaseNoteFailure {
  QString Description;
};

}  // namespace

QVector<ReleaseNotesReply::ReleaseNote> TrellanForm::QueryReleaseNotes() {
  // The front panel offers these screens only with an offer; without one the
  // query asks for the notes of the installed version alone.
  const QString target = BestPatchSequence ? BestPatchSequence->GetFinalVersion() : QString();
  ORVWebTool1->QueryPerl(ServerQuery::ScriptBaseURL() + QStringLiteral("releasenotes.pl"),
                         {QStringLiteral("PG=") + ProductGroup, QStringLiteral("OM=XML"),
                          QStringLiteral("FV=") + VersionString, QStringLiteral("TV=") + target});
  // A failed query leaves no lines, and the screen its heading alone.
  QStringList lines;
  const qint32 count = ORVWebTool1->PerlResultsCount();
  for (qint32 i = 0; i < count; ++i) lines << ORVWebTool1->PerlResult(i);
  return ReleaseNotesReply::ReadReleaseNotes(lines);
}

void TrellanForm::ShowRevisionNotes() {
  BackButton->show();
  QString title = Res(StrReleaseNotesSinceYourVersion);
  title.replace(QLatin1String("<INSERTUSERVERSIONHERE>"), QString(VersionString).remove(u'V'));
  MessagesTitle->setText(title);
  ORVDisplayBox& box = *MessagesDisplayBox;
  box.DeleteAll();
  box.Refresh();
  AdvancedUpgradeNotice[0]->hide();
  AdvancedUpgradeNotice[1]->hide();

  for (const ReleaseNotesReply::ReleaseNote& note : QueryReleaseNotes()) {
    box.ResetDefaults();
    box.DefaultFontBold(true);
    box.DefaultFontSize(10);
    box.Append(EightBlanks + Res(StrVersion) + u' ' + note.Version + EightBlanks);
    box.ResetDefaults();
    box.AppendNewline();

    box.DefaultFontBold(false);
    box.DefaultFontSize(10);
    box.Append(SixteenBlanks + note.Contents);

    if (!note.Link.isEmpty()) {
      box.Append(EightBlanks);
      box.DefaultFontBold(true);
      box.DefaultFontUnderline(true);
      box.DefaultFontColour(Palette::ReleaseNotesLinkBlue);
      box.Append(Res(StrMoreInfo), QStringLiteral("RELEASENOTELINK=") + note.Link);
      box.DefaultFontBold(false);
      box.DefaultFontUnderline(false);
      box.DefaultFontColour(Palette::Black);
    }
    box.AppendNewline();
    box.AppendNewline();
  }
  box.Refresh();
}

void TrellanForm::ShowAdvancedUpgrade() {
  BackButton->show();
  AdvancedUpgradeNotice[0]->show();
  AdvancedUpgradeNotice[1]->show();
  MessagesTitle->setText(QStringLiteral("UPGRADE TO SPECIFIC VERSION"));
  ORVDisplayBox& box = *MessagesDisplayBox;
  box.DeleteAll();
  box.Refresh();

  for (const ReleaseNotesReply::ReleaseNote& note : QueryReleaseNotes()) {
    box.ResetDefaults();
    box.DefaultFontBold(true);
    box.Append(EightBlanks + Res(StrUpgradeToVersion) + u' ');

    // A dark-blue button between two rounded ends.
    box.DefaultFontColour(Palette::White);
    box.DefaultBackColour(Palette::Navy);
    box.DefaultBackTransparent(true);
    box.DefaultFontSize(12);
    box.Append(QStringLiteral("ButtonLeftCurve"), QString(), true);
    box.DefaultBackTransparent(false);
    box.Append(QStringLiteral("  ") + note.Version + QStringLiteral("  "),
               QStringLiteral("UPGRADETOVERSION_") + note.Version);
    box.DefaultBackTransparent(true);
    box.Append(QStringLiteral("ButtonRightCurve"), QString(), true);

    // A thin gap before the next button.
    box.ResetDefaults();
    box.AppendNewline();
    box.DefaultFontBold(false);
    box.DefaultFontSize(4);
    box.Append(QStringLiteral(" "));
    box.AppendNewline();
  }
  box.Refresh();
}

void TrellanForm::DownloadAndOpenReleaseNote(const QString& lnk) {
  try {
    DebugBox(QStringLiteral("Lnk=") + lnk);
    const QString folder = ConstantsModule::GetDownloadedPatchesFolder();
    const QString FName = ORVWebTool1->FetchFromURLtoFile(lnk, folder + u'*');
    DebugBox(QStringLiteral("FName=") + FName);
    // A failed download leaves no file to open.
    if (ORVWebTool1->ErrorsCount() != 0) throw ReleaseNoteFailure{ORVWebTool1->ErrorMessage(-1)};

    SetTopmost(false);

    const QString linuxFile = VirtualDrive::ToLinuxPath(FName);
    QString why;
    if (!IsPlainFileInFolder(FName, folder))
      why = QStringLiteral("its name does not stay inside ") + folder;
    else
      BatchInterpreter::IsOpenableDocument(linuxFile, &why);
    if (!why.isEmpty()) {
      CauseLog::Write(QStringLiteral("The release note %1 is not opened: %2.").arg(FName, why));
      return;
    }

    const QString rnote = ConstantsModule::GetTempFolder() + QStringLiteral("rnote.bat");
    DebugBox(QStringLiteral("TempDir + 'rnote.bat'=") + rnote);
    const QString line = u'"' + BatchText::EscapeQuotedProgram(Vb::Trim(FName)) + u'"';
    DebugBox(QStringLiteral("Chr(34) + Trim(FName) + Chr(34)=") + line);
    const QString rnoteLinux = VirtualDrive::ToLinuxPath(rnote);
    // A link or another file planted at the name is replaced, never written
    // through.
    if (!SafeFile::Replace(rnoteLinux, Windows1252::FromUnicode(line) + "\r\n"))
      throw ReleaseNoteFailure{QStringLiteral("Path/File access error")};
    const QString commandLine = u'"' + rnote + u'"';
    DebugBox(QStringLiteral("Chr(34) + TempDir + 'rnote.bat' + Chr(34)=") + commandLine);
    if (!QFileInfo::exists(rnoteLinux)) return;

    QString error;
    if (ProcessStart::StartCommandLine(commandLine, ProcessStart::WindowStyle::MinimizedFocus,
                                       ProcessStart::ArgumentSplit::WindowsRules, &error) == 0)
      throw ReleaseNoteFailure{error};
  } catch (const ReleaseNoteFailure& failure) {
    DebugBox(QStringLiteral("error:") + failure.Description);
  }
}
