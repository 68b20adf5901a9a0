// What the download command and the patch runner change on the main window
// while they run: the bar's visibility, colour and timer, the buttons and
// captions around the log, the log itself in the message display, and the
// close-running-products overlay. The engine decides; these only show.
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QTextEdit>

#include "controls/FormKit.h"
#include "controls/ORVButton.h"
#include "controls/ORVDisplayBox.h"
#include "ui/TrellanForm.h"

void TrellanForm::SetProgressBarVisible(bool Visible) { ProgressBar->setVisible(Visible); }

void TrellanForm::SetProgressBarValueBackColour(quint32 Colour) {
  FormKit::SetRoles(ProgressBarValue, {QPalette::Window}, Colour);
}

void TrellanForm::SetProgressBarTimerEnabled(bool Enabled) { ProgressBarTimer->SetEnabled(Enabled); }

void TrellanForm::RefreshWindow() { repaint(); }

void TrellanForm::HideWindow() { hide(); }

void TrellanForm::Beep() { QApplication::beep(); }

void TrellanForm::SetDownloadButtonVisible(bool Visible) {
  DownloadButton[0]->setVisible(Visible);
  DownloadButton[1]->setVisible(Visible);
}

void TrellanForm::SetAdvancedUpgradeNoticeVisible(bool Visible) {
  AdvancedUpgradeNotice[0]->setVisible(Visible);
  AdvancedUpgradeNotice[1]->setVisible(Visible);
}

void TrellanForm::SetCancelButtonVisible(bool Visible) { CancelButton->setVisible(Visible); }

void TrellanForm::SetBackButtonVisible(bool Visible) { BackButton->setVisible(Visible); }

void TrellanForm::SetRevisionNotesLblVisible(bool Visible) { RevisionNotesLbl->setVisible(Visible); }

void TrellanForm::SetAdvancedOptionsLblVisible(bool Visible) { AdvancedOptionsLbl->setVisible(Visible); }

void TrellanForm::SetMessagesTitleCaption(const QString& Caption) { MessagesTitle->setText(Caption); }

void TrellanForm::SetPatchSequenceLabelCaption(const QString& Caption) { PatchSequenceLabel->setText(Caption); }

void TrellanForm::SetPatchSequenceEstTimeLblCaption(const QString& Caption) {
  PatchSequenceEstTimeLbl->setText(Caption);
}

void TrellanForm::MessagesDisplayBoxDeleteAll() { MessagesDisplayBox->DeleteAll(); }

void TrellanForm::MessagesDisplayBoxAppend(const QString& Text) { MessagesDisplayBox->Append(Text); }

void TrellanForm::MessagesDisplayBoxAppendNewline() { MessagesDisplayBox->AppendNewline(); }

void TrellanForm::MessagesDisplayBoxRefresh() { MessagesDisplayBox->Refresh(); }

void TrellanForm::SetMessagesDisplayBoxDefaultBackColour(quint32 Colour) {
  MessagesDisplayBox->DefaultBackColour(Colour);
}

void TrellanForm::SetMessagesDisplayBoxDefaultFontItalic(bool Italic) { MessagesDisplayBox->DefaultFontItalic(Italic); }

void TrellanForm::SetMessagesDisplayBoxDefaultBackTransparent(bool Transparent) {
  MessagesDisplayBox->DefaultBackTransparent(Transparent);
}

void TrellanForm::SetMessagesDisplayBoxDefaultFontBold(bool Bold) { MessagesDisplayBox->DefaultFontBold(Bold); }

void TrellanForm::SetMessagesDisplayBoxDefaultFontSize(qint16 Size) { MessagesDisplayBox->DefaultFontSize(Size); }

void TrellanForm::SetCloseProductTextwindowText(const QString& Text) {
  // The text's line breaks are CR LF; the text box breaks at LF alone.
  QString shown = Text;
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  CloseProductTextwindow->setPlainText(shown);
}

void TrellanForm::ShowCloseProductFrame() {
  // Pixels of the window, over everything but the debug button.
  CloseProductFrame->setGeometry(3, 88, 630, 386);
  CloseProductFrame->show();
}

void TrellanForm::HideCloseProductFrame() { CloseProductFrame->hide(); }

void TrellanForm::SetWebLinkVisible(bool Visible) { WebLink->setVisible(Visible); }

void TrellanForm::SetRefreshButtonVisible(bool Visible) {
  RefreshButton[0]->setVisible(Visible);
  RefreshButton[1]->setVisible(Visible);
}
