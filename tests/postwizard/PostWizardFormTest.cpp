// The post wizard window under Qt's offscreen platform, posting into a real
// SQLite database through unixODBC: pages and their buttons, the old-version
// input, the notes tabs, the validation, a whole submit with the rows it
// writes, and a submit whose row the database refuses. Each page is also
// photographed into <build>/screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabBar>

#include "WizardHands.h"
#include "WizardTestDatabase.h"
#include "controls/FixedSizeLabels.h"
#include "controls/ORVButton.h"
#include "core/VbRuntime.h"
#include "postwizard/PostWizardForm.h"

namespace {

// Drives a real PostWizardForm through its object names and reads back from SQLite what a submit
// wrote. The fixture supplies a database, a scripted provider that records the boxes in Shown, and
// the form built on both. Tests clear Shown before an action so that they count the boxes of that
// action alone. The page on show matters throughout: a posted patch returns to the index page, a
// refused one stays on the new-patch page, and buttons of a hidden page do not act. The last two
// tests do without the fixture, one with a data source that does not exist, the other with the
// filter builder alone.
const QString Filter = QStringLiteral("PostWizard Auto-Generated Filter");

// GoogleTest builds a new fixture object for each test, so the IDs that the tests expect start at
// 1 again.
class PostWizardFormTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so the bodies can use form without a
  // null check.
  void SetUp() override {
    ASSERT_TRUE(base.opened) << base.openError.toStdString();
    form = std::make_unique<PostWizardForm>(base.settings);
    form->show();
  }
  void TearDown() override { form.reset(); }

  QLineEdit* Box(int i) { return WizardHands::Box(*form, i); }
  QFrame* Page(const char* name) { return form->findChild<QFrame*>(QString::fromLatin1(name)); }
  QPlainTextEdit* Notes() { return form->findChild<QPlainTextEdit*>(QStringLiteral("Text3")); }
  QTabBar* Tabs() { return form->findChild<QTabBar*>(QStringLiteral("TabStrip1")); }
  void Click(const char* name) { WizardHands::Click(*form, name); }
  // The button is looked up first, so that a misspelt name is reported as a test failure with that
  // name.
  void Press(const char* name) {
    ASSERT_NE(form->findChild<ORVButton*>(QString::fromLatin1(name)), nullptr) << name;
    WizardHands::Press(*form, name);
  }
  // Gives 1 to 3 for the page on show, 0 for none and -1 when more than one is visible: with pages
  // 1 and 2 up, shown becomes 1 and then -1. A comparison with a page number thus also proves that
  // the other pages are hidden.
  int VisiblePage() {
    const char* names[] = {"IndexFrm", "AddPatchFrm", "AddMsgFrm"};
    int shown = 0;
    for (int i = 0; i < 3; ++i)
      if (Page(names[i])->isVisible()) shown = shown ? -1 : i + 1;
    return shown;
  }
  void AddOldVersion(const QString& answer) { WizardHands::AddOldVersion(*form, boxes, answer); }
  void FillPatch() { WizardHands::FillPatch(*form, boxes); }
  QString Today() { return Vb::Today().toString(QStringLiteral("yyyy-MM-dd")); }
  // The table name goes into the text because SQL cannot bind a name as a parameter. A count query
  // yields one row even for an empty table, hence [0][0].
  int RowCount(const char* table) {
    return base.Rows(QStringLiteral("SELECT count(*) FROM %1").arg(QString::fromLatin1(table)))[0][0].toInt();
  }
  // mkpath also succeeds when the folder exists. A picture that cannot be saved fails the test but
  // lets it run on.
  void Screenshot(const QString& name) {
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    QDir().mkpath(dir);
    EXPECT_TRUE(form->grab().save(dir + u'/' + name)) << name.toStdString();
  }

  // Declared before form, so the database and the box provider are built first and outlive the
  // form that uses them.
  WizardTestDatabase base;
  ScriptedMessageBoxProvider boxes;
  std::unique_ptr<PostWizardForm> form;
};

TEST_F(PostWizardFormTest, LoadShowsTheCentredIndexPageAndTodaysDate) {
  // An open failure is reported in a box while the form is built, so an empty list also means that
  // the database opened.
  EXPECT_TRUE(boxes.Shown.isEmpty()) << BoxPrompts(boxes).join(u'\n').toStdString();
  EXPECT_EQ(VisiblePage(), 1);
  // At 15 twips to the pixel the window is 12000 by 9000 twips. The page's left is 4605 twips, or
  // 307 pixels; its top is 1600 + 885 = 2485 twips, or 165.7, rounded to 166.
  EXPECT_EQ(form->size(), QSize(800, 600));
  // Left (12000 - 2790) / 2 and top (9000 - 885 - 400 - 4515) / 2 + 885 twips.
  EXPECT_EQ(Page("IndexFrm")->pos(), QPoint(307, 166));
  EXPECT_EQ(Box(0)->text(), Today());
  EXPECT_TRUE(Box(0)->isReadOnly());
  // Box 6 holds the old versions, which are entered through the input box and not typed here.
  EXPECT_FALSE(Box(6)->isEnabled());
  EXPECT_FALSE(Box(12)->isEnabled());
  // The five filter boxes in order: marketing variant, country, city, MID and language.
  for (int i : {7, 8, 9, 10, 11}) EXPECT_EQ(Box(i)->text(), QStringLiteral("ALL")) << i;
  EXPECT_EQ(Tabs()->tabText(Tabs()->currentIndex()), QStringLiteral("English"));
}

TEST_F(PostWizardFormTest, EveryLabelLaysItsLinesAtTheWindowsTextHeight) {
  // Guards the check below, which would pass without having looked at anything if the search found
  // no labels.
  EXPECT_GE(form->findChildren<QLabel*>().size(), 18);
  const QStringList found = LabelsAtTheToolkitLineHeight(*form);
  EXPECT_TRUE(found.isEmpty()) << found.join(QStringLiteral(" | ")).toStdString();
}

TEST_F(PostWizardFormTest, ButtonsMoveBetweenThePagesAndEachPageIsPhotographed) {
  Screenshot(QStringLiteral("postwizard-page1.png"));
  Press("NewPatchBtn");
  // The page is taller than the room left for it, 8190 against 7715 twips, so half the difference
  // is negative and moves it up. The result is 43.2 pixels, rounded to 43.
  EXPECT_EQ(VisiblePage(), 2);
  // Top (9000 - 885 - 400 - 8190) / 2 + 885 = 647.5 twips.
  EXPECT_EQ(Page("AddPatchFrm")->pos(), QPoint(19, 43));
  FillPatch();
  Notes()->setPlainText(QStringLiteral("Faster downloads.\nFixes the start-up crash."));
  Screenshot(QStringLiteral("postwizard-page2.png"));
  Press("AddPatchBackButton");
  EXPECT_EQ(VisiblePage(), 1);
  Press("NewMessageBtn");
  EXPECT_EQ(VisiblePage(), 3);
  Screenshot(QStringLiteral("postwizard-page3.png"));
  Press("AddMsgBackButton");
  EXPECT_EQ(VisiblePage(), 1);
  // Neither manage button opens a page; the index page stays up.
  Press("ManageMessagesBtn");
  Press("ManagePatchesBtn");
  EXPECT_EQ(VisiblePage(), 1);
}

TEST_F(PostWizardFormTest, OldVersionsAreAskedForCheckedAndJoinedWithCommas) {
  Press("NewPatchBtn");
  AddOldVersion(QStringLiteral("6.0"));
  ASSERT_EQ(boxes.Shown.size(), 1);
  EXPECT_TRUE(boxes.Shown[0].IsInputBox);
  // The prompt shows five parts, yet shorter versions such as 6.0 are accepted.
  EXPECT_EQ(boxes.Shown[0].Prompt, QStringLiteral("Please enter the old version.  Format #.#.#.#.#"));
  EXPECT_EQ(boxes.Shown[0].Default, QString());
  EXPECT_EQ(Box(6)->text(), QStringLiteral("6.0"));

  struct Case {
    QString answer;
    QString boxAfter;
    bool complaint;
  };
  // The cases share one form and run in order, so boxAfter holds what all earlier answers left
  // behind. A case added in the middle changes the expected text of those after it.
  const Case cases[] = {
      {"", "6.0", false},               // cancelled or empty
      {"   ", "6.0", false},            // nothing but blanks
      {" 7.1.2 ", "6.0,7.1.2", false},  // blanks around it dropped
      {"8.*", "6.0,7.1.2,8.*", false},
      {"9", "6.0,7.1.2,8.*,9", false},
      {"6.x", "6.0,7.1.2,8.*,9", true},
      {"6.0,7.0", "6.0,7.1.2,8.*,9", true},  // one version per answer
      {"6..0", "6.0,7.1.2,8.*,9", true},
      {".6", "6.0,7.1.2,8.*,9", true},
      {"6.0'; DROP", "6.0,7.1.2,8.*,9", true},
  };
  for (const Case& c : cases) {
    boxes.Shown.clear();
    AddOldVersion(c.answer);
    EXPECT_EQ(Box(6)->text(), c.boxAfter) << c.answer.toStdString();
    // The input box itself is in Shown but not among the prompts that BoxPrompts returns, so an
    // accepted answer counts 0 and a refused one 1.
    EXPECT_EQ(BoxPrompts(boxes).size(), c.complaint ? 1 : 0) << c.answer.toStdString();
  }
}

TEST_F(PostWizardFormTest, EachNotesTabKeepsItsOwnText) {
  Press("NewPatchBtn");
  Notes()->insertPlainText(QStringLiteral("English notes"));
  // One edit serves all three languages: a tab change must put away the text of the tab being left
  // before it loads that of the new one.
  Tabs()->setCurrentIndex(1);
  EXPECT_EQ(Notes()->toPlainText(), QString());
  Notes()->insertPlainText(QStringLiteral("Notes en français"));
  Tabs()->setCurrentIndex(2);
  Notes()->insertPlainText(QStringLiteral("Deutsche Hinweise"));
  Tabs()->setCurrentIndex(0);
  EXPECT_EQ(Notes()->toPlainText(), QStringLiteral("English notes"));
  Tabs()->setCurrentIndex(1);
  EXPECT_EQ(Notes()->toPlainText(), QStringLiteral("Notes en français"));

  // Tab 1 is current, so the cut text belongs to the French notes. The limit of 4000 characters
  // also holds for text set by code.
  Notes()->setPlainText(QString(4100, u'x'));
  EXPECT_EQ(Notes()->toPlainText().size(), 4000);

  FillPatch();
  // The French tab is still open at the submit, so its text must be taken from the edit along with
  // what the other tabs have put away.
  Click("SubmitNewPatchBtn");
  EXPECT_EQ(base.Rows(QStringLiteral("SELECT ENNOTES, FRNOTES, GENOTES FROM orv_TLN_ReleaseNotes")),
            (QList<QStringList>{{"English notes", QString(4000, u'x'), "Deutsche Hinweise"}}));
}

TEST_F(PostWizardFormTest, SubmitWithTheDefaultBoxesWritesEveryRowOfThePatch) {
  // The index page is up at this point and the submit below acts, so the helper itself must leave
  // the new-patch page shown.
  FillPatch();
  Tabs()->setCurrentIndex(0);
  Notes()->setPlainText(QStringLiteral("Faster downloads."));
  Click("SubmitNewPatchBtn");

  ASSERT_EQ(BoxPrompts(boxes), QStringList{QStringLiteral("Posted Successfully")});
  EXPECT_EQ(boxes.Shown.back().Title, QStringLiteral("Vaskor Utility"));
  EXPECT_EQ(boxes.Shown.back().Buttons, MessageBoxes::vbOKOnly);
  EXPECT_EQ(VisiblePage(), 1);

  // NEWVERSION keeps the blanks around 8.1 as typed, while the VERSION of the release notes
  // further down is trimmed.
  EXPECT_EQ(base.Rows(QStringLiteral("SELECT ID, SENDDATE, TITLE, PRIORITY, FILEURL, NEWVERSION, FILESIZE, "
                                     "COMMANDLINEARGS FROM orv_TLN_Patches")),
            (QList<QStringList>{
                {"1", Today(), "Spring update", "0.5", "http://downloads.example/patch81.exe", " 8.1 ", "2048", ""}}));
  // A plain ALL is treated as an ordinary item and gets its row, so the default boxes give five
  // filters.
  EXPECT_EQ(base.Rows(QStringLiteral("SELECT PATCHID, MESSAGEID, DESCRIPTION, PERLEXP FROM orv_TLN_Filters "
                                     "ORDER BY ID")),
            (QList<QStringList>{{"1", "<NULL>", Filter, "$MarketingVariant =~ m/.*?((ALL)).*?/i"},
                                {"1", "<NULL>", Filter, "$Country =~ m/.*?((ALL)).*?/i"},
                                {"1", "<NULL>", Filter, "$City =~ m/.*?((ALL)).*?/i"},
                                {"1", "<NULL>", Filter, "$MID =~ m/.*?((ALL)).*?/i"},
                                {"1", "<NULL>", Filter, "$Language =~ m/.*?((ALL)).*?/i"}}));
  // A version is filled up with stars to five parts: 6.0 gets three of them, 7.1.2 gets two.
  EXPECT_EQ(base.Rows(QStringLiteral("SELECT PATCHID, VERSIONPATTERN FROM orv_TLN_OldVersionPatterns ORDER BY ID")),
            (QList<QStringList>{{"1", "6.0.*.*.*"}, {"1", "7.1.2.*.*"}}));
  EXPECT_EQ(base.Rows(QStringLiteral("SELECT PRODUCTGROUP, ENNOTES, FRNOTES, GENOTES, VERSION FROM "
                                     "orv_TLN_ReleaseNotes")),
            (QList<QStringList>{{"VKT Suite", "Faster downloads.", "", "", "8.1"}}));

  // The boxes keep their contents: a second submit posts a second patch,
  // whose rows carry the newer ID.
  EXPECT_EQ(Box(1)->text(), QStringLiteral("Spring update"));
  Press("NewPatchBtn");
  Click("SubmitNewPatchBtn");
  EXPECT_EQ(base.Rows(QStringLiteral("SELECT PATCHID, count(*) FROM orv_TLN_Filters GROUP BY PATCHID")),
            (QList<QStringList>{{"1", "5"}, {"2", "5"}}));
  // The first patch took pattern IDs 1 and 2, so the rows above them belong to the second.
  EXPECT_EQ(base.Rows(QStringLiteral("SELECT PATCHID FROM orv_TLN_OldVersionPatterns WHERE ID > 2")),
            (QList<QStringList>{{"2"}, {"2"}}));
}

TEST_F(PostWizardFormTest, AfterAPageChangeOnlyTheShownPageHasTheFocusAndActs) {
  FillPatch();
  // The focus is put on the very button that is about to be hidden; otherwise the check below
  // could pass without the form having moved it.
  form->findChild<QPushButton*>(QStringLiteral("SubmitNewPatchBtn"))->setFocus();
  Click("SubmitNewPatchBtn");
  ASSERT_EQ(BoxPrompts(boxes), QStringList{QStringLiteral("Posted Successfully")});
  ASSERT_EQ(VisiblePage(), 1);
  // The focus left the hidden page for a control of the index page.
  ASSERT_NE(form->focusWidget(), nullptr);
  EXPECT_TRUE(Page("IndexFrm")->isAncestorOf(form->focusWidget()));
  EXPECT_TRUE(form->focusWidget()->isVisible());

  // A key or click that still reaches a hidden button does nothing.
  boxes.Shown.clear();
  Click("SubmitNewPatchBtn");
  Click("AddOldVersionBtn");
  Press("AddPatchBackButton");
  EXPECT_TRUE(boxes.Shown.isEmpty()) << BoxPrompts(boxes).join(u'\n').toStdString();
  // The one row comes from the submit at the top; the clicks on the hidden page added none.
  EXPECT_EQ(RowCount("orv_TLN_Patches"), 1);
  EXPECT_EQ(VisiblePage(), 1);
  Press("NewPatchBtn");
  EXPECT_TRUE(Page("AddPatchFrm")->isAncestorOf(form->focusWidget()));
}

TEST_F(PostWizardFormTest, FilterBoxesBuildTheirOwnRowsAndAllWithACommaBuildsNone) {
  FillPatch();
  // Two items become two alternatives. ALL followed by one comma, in any case and with blanks
  // around it, builds no row, so country and MID are absent below. An empty box still builds a
  // row, with an empty group that matches any text.
  Box(7)->setText(QStringLiteral("Pro,Lite"));
  Box(8)->setText(QStringLiteral(" all, "));
  Box(9)->setText(QString());
  Box(10)->setText(QStringLiteral("ALL,"));
  Box(11)->setText(QStringLiteral("English, French"));
  Box(4)->setText(QStringLiteral("8.1"));
  // Set by code, past the check of the input box, so there can be an empty piece between the
  // commas; it gives no pattern.
  Box(6)->setText(QStringLiteral("6.0,,7"));
  Click("SubmitNewPatchBtn");
  EXPECT_EQ(base.Rows(QStringLiteral("SELECT PERLEXP FROM orv_TLN_Filters ORDER BY ID")),
            (QList<QStringList>{{"$MarketingVariant =~ m/.*?((Pro)|(Lite)).*?/i"},
                                {"$City =~ m/.*?().*?/i"},
                                {"$Language =~ m/.*?((English)|(French)).*?/i"}}));
  EXPECT_EQ(base.Rows(QStringLiteral("SELECT VERSIONPATTERN FROM orv_TLN_OldVersionPatterns ORDER BY ID")),
            (QList<QStringList>{{"6.0.*.*.*"}, {"7.*.*.*.*"}}));
}

// The filter as the server's Perl evaluates it, with the variable set to
// the subject: "match", "no match", or "error" and Perl's reason when the
// expression does not compile. Anything else in the output is code that the
// expression made Perl run.
QString PerlVerdict(const QString& expression, const QString& subject) {
  QProcess perl;
  // Expression and subject are passed as arguments rather than pasted into the script, so that
  // eval alone compiles the expression. Output is unbuffered, so text printed by the expression
  // stands before the verdict: RANno match equals none of the expected verdicts.
  perl.start(QStringLiteral("perl"),
             {QStringLiteral("-e"),
              QStringLiteral("$|=1; our $MID = $ARGV[1]; my $r = eval $ARGV[0]; "
                             "print(defined $@ && $@ ne '' ? \"error $@\" : $r ? 'match' : 'no match');"),
              expression, subject});
  // Also false when perl could not be started; the text returned then equals no expected verdict,
  // so the caller's comparison fails.
  if (!perl.waitForFinished(10000)) return QStringLiteral("perl did not run");
  return QString::fromUtf8(perl.readAllStandardOutput());
}

TEST_F(PostWizardFormTest, FilterItemsReachTheServerAsTheStaffPatternsTheyAre) {
  // A missing perl fails the test instead of skipping it.
  ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("perl")).isEmpty()) << "perl is not installed";
  struct Case {
    const char* items;
    const char* stored;
    const char* subject;
    const char* verdict;
  };
  const Case cases[] = {
      {"PRO.*", "$MID =~ m/.*?((PRO.*)).*?/i", "pro-7", "match"},
      {"PRO.*", "$MID =~ m/.*?((PRO.*)).*?/i", "Standard", "no match"},
      {"A(B|C)7, X", "$MID =~ m/.*?((A(B|C)7)|(X)).*?/i", "ac7", "match"},
      {"A(B|C)7", "$MID =~ m/.*?((A(B|C)7)).*?/i", "AD7", "no match"},
      {"x/;print 'RAN';m/", "$MID =~ m/.*?((x\\/;print 'RAN';m\\/)).*?/i", "x/;print 'RAN';m/", "match"},
      {"@{[print 'RAN']}", "$MID =~ m/.*?((\\@{[print 'RAN']})).*?/i", "Q", "no match"},
      {"$ENV{HOME}", "$MID =~ m/.*?((\\$ENV{HOME})).*?/i", "$ENVHOME", "no match"},
      {"(?{ print 'RAN' })", "$MID =~ m/.*?(((\\?{ print 'RAN' }))).*?/i", "Q", "no match"},
      {"??{ print 'RAN' }", "$MID =~ m/.*?((\\??{ print 'RAN' })).*?/i", "Q", "no match"},
      {"C:\\", "$MID =~ m/.*?((C:\\\\)).*?/i", "c:\\", "match"},
      {"a\\.b", "$MID =~ m/.*?((a\\.b)).*?/i", "axb", "no match"},
  };
  // Follows the PATCHID that the database gives out. The ASSERT on the posted box keeps the two in
  // step, since the test ends at the first patch not posted.
  int patch = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items);
    FillPatch();
    Box(10)->setText(QString::fromUtf8(c.items));
    boxes.Shown.clear();
    Click("SubmitNewPatchBtn");
    ASSERT_EQ(BoxPrompts(boxes), QStringList{QStringLiteral("Posted Successfully")});
    ++patch;
    // Picks the MID row from the filters of this patch. The percent sign before the quote is the
    // wildcard of LIKE; with no digit after it, arg leaves it alone.
    const QList<QStringList> rows = base.Rows(
        QStringLiteral("SELECT PERLEXP FROM orv_TLN_Filters WHERE PATCHID = %1 AND PERLEXP LIKE '$MID%'").arg(patch));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0], QString::fromUtf8(c.stored));
    EXPECT_EQ(PerlVerdict(rows[0][0], QString::fromUtf8(c.subject)), QString::fromUtf8(c.verdict));
  }
}

TEST_F(PostWizardFormTest, ValidationNamesTheLastMissingBoxAndWritesNothing) {
  Press("NewPatchBtn");
  struct Case {
    std::vector<int> filled;
    QString message;
  };
  // When several boxes are empty the last one checked is named. The last case lacks boxes 2 and 5,
  // and the message is about the file size in box 5.
  const Case cases[] = {
      {{2, 3, 4, 5, 6}, "Must have VKT product groupname - NOT POSTED"},  // title and group missing
      {{1, 2, 3, 4, 5, 13}, "Must have old versions - NOT POSTED"},
      {{2, 3, 4, 5, 6, 13}, "Must have title - NOT POSTED"},
      {{1, 3, 4, 6, 13}, "Must have filesize - NOT POSTED"},
  };
  for (const Case& c : cases) {
    // Clearing all the required boxes first keeps the content of the previous case from filling a
    // gap in this one.
    for (int i : {1, 2, 3, 4, 5, 6, 13}) Box(i)->clear();
    for (int i : c.filled) Box(i)->setText(QStringLiteral("1"));
    boxes.Shown.clear();
    Click("SubmitNewPatchBtn");
    EXPECT_EQ(BoxPrompts(boxes), QStringList{c.message});
    // A refused submit stays on the page, so the person can complete it.
    EXPECT_EQ(VisiblePage(), 2);
  }
  EXPECT_EQ(RowCount("orv_TLN_Patches"), 0);

  // Blanks are content: a title of three blanks is posted as it stands.
  for (int i : {1, 2, 3, 4, 5, 6, 13}) Box(i)->setText(QStringLiteral("1"));
  // The check is for empty text and does not trim, unlike the one for an old version, where blanks
  // count as no answer.
  Box(1)->setText(QStringLiteral("   "));
  boxes.Shown.clear();
  Click("SubmitNewPatchBtn");
  EXPECT_EQ(BoxPrompts(boxes), QStringList{QStringLiteral("Posted Successfully")});
  EXPECT_EQ(base.Rows(QStringLiteral("SELECT TITLE FROM orv_TLN_Patches")), (QList<QStringList>{{"   "}}));
}

TEST_F(PostWizardFormTest, ARefusedRowTakesTheWholePatchBackAndSaysSo) {
  const char* tables[] = {"orv_TLN_Patches", "orv_TLN_Filters", "orv_TLN_OldVersionPatterns", "orv_TLN_ReleaseNotes"};
  FillPatch();
  for (const char* refused : tables) {
    // SQLite runs the trigger before the insert and aborts it with this text. When a later table
    // refuses, rows of earlier ones have already been inserted, so the zero counts below show that
    // these were taken back too.
    ASSERT_TRUE(base.Exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON %1 BEGIN "
                                         "SELECT RAISE(ABORT, 'refused by the server'); END")
                              .arg(QString::fromLatin1(refused))));
    boxes.Shown.clear();
    // Needed only if the index page is up; on the new-patch page this button is hidden and the
    // press does nothing.
    Press("NewPatchBtn");
    Click("SubmitNewPatchBtn");
    const QStringList prompts = BoxPrompts(boxes);
    // Two boxes in a fixed order: first the database's own reason, then what became of the patch.
    ASSERT_EQ(prompts.size(), 2) << refused << ": " << prompts.join(u'\n').toStdString();
    EXPECT_TRUE(prompts[0].startsWith(QStringLiteral("Error posting data to server: "))) << refused;
    EXPECT_TRUE(prompts[0].contains(QStringLiteral("refused by the server"))) << refused;
    EXPECT_EQ(prompts[1], QStringLiteral("Nothing of this patch was written - NOT POSTED")) << refused;
    EXPECT_FALSE(prompts.contains(QStringLiteral("Posted Successfully")));
    EXPECT_EQ(VisiblePage(), 2) << refused;
    for (const char* t : tables) EXPECT_EQ(RowCount(t), 0) << refused << " refused, rows left in " << t;
    // Must go before the next round, which creates a trigger of the same name on another table.
    ASSERT_TRUE(base.Exec(QStringLiteral("DROP TRIGGER refuse")));
  }

  // With the server willing again the same patch goes in whole.
  boxes.Shown.clear();
  // No page change is needed, because the last refusal left the new-patch page open with its boxes
  // filled.
  Click("SubmitNewPatchBtn");
  EXPECT_EQ(BoxPrompts(boxes), QStringList{QStringLiteral("Posted Successfully")});
  EXPECT_EQ(RowCount("orv_TLN_Filters"), 5);
  // Compared with the ID in the table rather than with 1, so the check holds whatever number the
  // database gives after the refused attempts.
  EXPECT_EQ(base.Rows(QStringLiteral("SELECT DISTINCT PATCHID FROM orv_TLN_Filters")),
            base.Rows(QStringLiteral("SELECT ID FROM orv_TLN_Patches")));
}

TEST(PostWizardFormLoadTest, ADatabaseThatCannotBeOpenedIsShownAndNothingIsPosted) {
  WizardTestDatabase base;
  // Must exist before the form, which reports the failed open while it is being built.
  ScriptedMessageBoxProvider boxes;
  PostWizardDatabase::Settings settings;
  settings.DataSource = QStringLiteral("No Such Data Source");
  PostWizardForm form(settings);
  ASSERT_EQ(BoxPrompts(boxes).size(), 1);
  EXPECT_TRUE(BoxPrompts(boxes)[0].startsWith(QStringLiteral("The server database cannot be opened: ")));
  // Fills the required boxes, so that the submit gets past the validation and its refusal comes
  // from the database.
  for (int i : {1, 2, 3, 4, 5, 6, 13}) form.findChild<QLineEdit*>(QStringLiteral("Text1_%1").arg(i))->setText("1");
  form.show();
  WizardHands::Press(form, "NewPatchBtn");
  // Drops the message from loading, so that the count below covers the submit alone.
  boxes.Shown.clear();
  form.findChild<QPushButton*>(QStringLiteral("SubmitNewPatchBtn"))->click();
  ASSERT_EQ(BoxPrompts(boxes).size(), 1);
  EXPECT_TRUE(BoxPrompts(boxes)[0].endsWith(QStringLiteral(" - NOT POSTED")));
}

TEST(BuildPerlFilterTest, BoxTextsBecomeMatchExpressions) {
  // One trailing comma or line end after ALL means no filter, but two commas leave ALL as an item.
  // A missing $ before the variable is added. Escapes already typed are kept: \/ stays as it is,
  // whereas in a\\/b the two backslashes form a pair, the slash is bare and gets a backslash of
  // its own.
  const std::tuple<QString, QString, QString> cases[] = {
      {"$Country", "Canada,France", "$Country =~ m/.*?((Canada)|(France)).*?/i"},
      {"$Country", "ALL", "$Country =~ m/.*?((ALL)).*?/i"},
      {"$Country", ",Canada", "$Country =~ m/.*?((Canada)).*?/i"},
      {"$Country", "ALL,", ""},
      {"$Country", "all,", ""},
      {"$Country", "  All,  ", ""},
      {"$Country", "ALL,,", "$Country =~ m/.*?((ALL)).*?/i"},
      {"$Country", "", "$Country =~ m/.*?().*?/i"},
      {"$Country", " , ,", "$Country =~ m/.*?().*?/i"},
      {"Country", "Canada", "$Country =~ m/.*?((Canada)).*?/i"},
      {"$City", "Paris\r\nLyon", "$City =~ m/.*?((Paris)|(Lyon)).*?/i"},
      {"$City", "ALL\r\n", ""},
      // The blanks around an item are no part of it.
      {"$City", " New York", "$City =~ m/.*?((New York)).*?/i"},
      {"$Country", "Canada, France", "$Country =~ m/.*?((Canada)|(France)).*?/i"},
      {"$Country", " Canada ,  France ", "$Country =~ m/.*?((Canada)|(France)).*?/i"},
      {"$City", "Québec", "$City =~ m/.*?((Québec)).*?/i"},
      // An item is a piece of the staff's pattern: what means something to
      // Perl keeps its meaning, only what could leave the expression or run
      // code is escaped.
      {"$MID", "PRO.*", "$MID =~ m/.*?((PRO.*)).*?/i"},
      {"$MID", "A(B|C)[0-9]+", "$MID =~ m/.*?((A(B|C)[0-9]+)).*?/i"},
      {"$MID", "x/;system('rm')", "$MID =~ m/.*?((x\\/;system('rm'))).*?/i"},
      {"$MID", "$ENV{HOME}@list\\", "$MID =~ m/.*?((\\$ENV{HOME}\\@list\\\\)).*?/i"},
      {"$MID", "a\\.b\\/c\\$", "$MID =~ m/.*?((a\\.b\\/c\\$)).*?/i"},
      {"$MID", "a\\\\/b", "$MID =~ m/.*?((a\\\\\\/b)).*?/i"},
      {"$MID", "?{ 1 }", "$MID =~ m/.*?((\\?{ 1 })).*?/i"},
      {"$MID", "a(??{ 1 })(*{ 1 })(?:b)", "$MID =~ m/.*?((a(\\??{ 1 })(\\*{ 1 })(?:b))).*?/i"},
  };
  // Called on the class, without a form, so these cases need neither a window nor a database.
  for (const auto& [variable, text, expression] : cases)
    EXPECT_EQ(PostWizardForm::BuildPerlFilter(variable, text), expression) << text.toStdString();
}

}  // namespace
