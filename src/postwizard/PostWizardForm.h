// The post wizard: the maker's internal window in which a new patch is
// entered, with its audience filters, the old versions it applies to and its
// release notes, and written into the server database with one click. It
// runs as its own program; nothing in the utility opens it.
#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "postwizard/PostWizardDatabase.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabBar;
class ORVButton;
class PostingObject;

class PostWizardForm : public QWidget {
  Q_OBJECT

 public:
  // Loads the window: opens the database connection the settings describe
  // and shows the index page.
  explicit PostWizardForm(const PostWizardDatabase::Settings& settings, QWidget* parent = nullptr);
  ~PostWizardForm() override;

  // The audience filter for one box: a Perl match of the variable against
  // the box's comma-separated items, or empty for "ALL," (no filter).
  static QString BuildPerlFilter(const QString& VariableName, const QString& BoxText);

 protected:
  void showEvent(QShowEvent* event) override;
  // Ctrl+Tab in the notes, and Enter or Space on a drawn button.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void Form_Load();
  void Form_Unload();

  void ShowPage(int Page);
  void ShowFrame(QFrame* Page);
  void CenterFrame(QFrame* Page);
  void MoveFocusInto(QFrame* Page);

  std::unique_ptr<PostingObject> BuildPatchRecord();
  std::vector<std::unique_ptr<PostingObject>> BuildFilterRecords(qint32 PatchID);
  std::unique_ptr<PostingObject> NewFilterRecord(qint32 PatchID);
  std::vector<std::unique_ptr<PostingObject>> BuildOldVersionRecords(qint32 PatchID);
  std::unique_ptr<PostingObject> BuildReleaseNotesRecord();

  void AddOldVersionBtn_Click();
  void SubmitNewPatchBtn_Click();
  // Writes every row of the patch as one transaction and gives the text of
  // the box that ends the submit; empty (after showing the failure) when
  // nothing of the patch was written or its outcome is not known.
  QString PostPatchRows();
  // What the staff typed for the patch: every box and the three notes.
  QStringList PatchFields() const;
  void TabStrip1_Click();
  void Text3_Change();

  PostWizardDatabase::Settings settings_;
  QSqlDatabase DatabaseConnection;
  QString connectionName_;
  // A patch whose COMMIT got no answer: its ID and the fields it was made of.
  struct UnconfirmedPatch {
    qint32 PatchID = 0;
    QStringList Fields;
  };
  std::optional<UnconfirmedPatch> unconfirmed_;
  QString connectionError_;
  bool centredOnScreen_ = false;

  QString EnglishNotes;
  QString FrenchNotes;
  QString GermanNotes;

  QLabel* TopBlueBar = nullptr;
  QLabel* Image1 = nullptr;
  QLabel* Label3 = nullptr;
  QFrame* IndexFrm = nullptr;
  ORVButton* NewPatchBtn = nullptr;
  ORVButton* NewMessageBtn = nullptr;
  ORVButton* ManageMessagesBtn = nullptr;
  ORVButton* ManagePatchesBtn = nullptr;
  ORVButton* AddPatchBackButton = nullptr;
  ORVButton* AddMsgBackButton = nullptr;
  QFrame* AddPatchFrm = nullptr;
  QFrame* AddMsgFrm = nullptr;
  std::array<QLineEdit*, 14> Text1{};
  std::array<QLabel*, 16> Label1{};
  QLabel* TitleLbl = nullptr;
  QLabel* Label2_0 = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* Label5 = nullptr;
  QLineEdit* Text4 = nullptr;
  QTabBar* TabStrip1 = nullptr;
  QPlainTextEdit* Text3 = nullptr;
  QPushButton* AddOldVersionBtn = nullptr;
  QPushButton* SubmitNewPatchBtn = nullptr;
};
