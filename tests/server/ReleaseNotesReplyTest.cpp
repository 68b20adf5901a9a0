// The release-notes reply read into notes: tags compared whole and
// case-sensitively, the three fields gathered independently, the version and
// the contents carried over to later notes, the address kept to its note.
#include <gtest/gtest.h>

#include "server/ReleaseNotesReply.h"

namespace {

using ReleaseNotesReply::ReadReleaseNotes;
using ReleaseNotesReply::ReleaseNote;

// One note as "version | contents | link".
QStringList Read(const QStringList& lines) {
  QStringList notes;
  for (const ReleaseNote& note : ReadReleaseNotes(lines))
    notes << note.Version + QStringLiteral(" | ") + note.Contents + QStringLiteral(" | ") + note.Link;
  return notes;
}

QStringList Note(const QString& version, const QStringList& contents, const QString& link = QString()) {
  QStringList lines{QStringLiteral("<RELEASENOTE>")};
  if (!version.isNull()) lines << QStringLiteral("<VERSION>") << version << QStringLiteral("</VERSION>");
  lines << QStringLiteral("<CONTENTS>") << contents << QStringLiteral("</CONTENTS>");
  if (!link.isEmpty()) lines << QStringLiteral("<LINK>") << link << QStringLiteral("</LINK>");
  lines << QStringLiteral("</RELEASENOTE>");
  return lines;
}

QStringList List(const QStringList& body) {
  return QStringList{QStringLiteral("<RELEASENOTES>")} + body + QStringList{QStringLiteral("</RELEASENOTES>")};
}

struct Case {
  const char* name;
  QStringList lines;
  QStringList notes;
};

class ReleaseNotesReplyCases : public ::testing::TestWithParam<Case> {};

TEST_P(ReleaseNotesReplyCases, ReadsTheNotes) { EXPECT_EQ(Read(GetParam().lines), GetParam().notes); }

const QString Address = QStringLiteral("http://www.ostrevia.example/notes/7.0.1.html");

INSTANTIATE_TEST_SUITE_P(
    Replies, ReleaseNotesReplyCases,
    ::testing::Values(
        Case{"OneNoteWithTwoLinesAndALink",
             List(Note(QStringLiteral("7.0.1.0.0"), {QStringLiteral("Faster start."), QStringLiteral("Fewer bugs.")},
                       Address)),
             {QStringLiteral("7.0.1.0.0 | Faster start.<br>Fewer bugs. | ") + Address}},
        Case{"NoOpeningTagNoNotes",
             Note(QStringLiteral("7.0.1.0.0"), {QStringLiteral("x")}) + QStringList{QStringLiteral("</RELEASENOTES>")},
             {}},
        Case{"LinesBeforeTheListAreIgnored",
             QStringList{QStringLiteral("<VERSION>"), QStringLiteral("6.0"), QStringLiteral("</VERSION>"),
                         QStringLiteral("</RELEASENOTE>")} +
                 List(Note(QString(), {QStringLiteral("a")})),
             {QStringLiteral(" | a | ")}},
        Case{"NotesAfterTheClosingTagAreIgnored",
             List(Note(QStringLiteral("7.0"), {QStringLiteral("a")})) +
                 Note(QStringLiteral("8.0"), {QStringLiteral("b")}),
             {QStringLiteral("7.0 | a | ")}},
        Case{"ALinkBelongsToItsNoteOnly",
             List(Note(QStringLiteral("7.0"), {QStringLiteral("a")}, Address) +
                  Note(QStringLiteral("7.1"), {QStringLiteral("b")})),
             {QStringLiteral("7.0 | a | ") + Address, QStringLiteral("7.1 | b | ")}},
        Case{"ANoteWithoutVersionRepeatsThePreviousOne",
             List(Note(QStringLiteral("7.0"), {QStringLiteral("a")}) + Note(QString(), {QStringLiteral("b")})),
             {QStringLiteral("7.0 | a | "), QStringLiteral("7.0 | b | ")}},
        Case{"TheLastVersionLineCounts",
             List({QStringLiteral("<VERSION>"), QStringLiteral("7.0"), QStringLiteral("7.2"),
                   QStringLiteral("</VERSION>"), QStringLiteral("</RELEASENOTE>")}),
             {QStringLiteral("7.2 |  | ")}},
        Case{"ThreeContentLinesBecomeOneText",
             List(Note(QStringLiteral("7.0"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})),
             {QStringLiteral("7.0 | a<br>b<br>c | ")}},
        Case{"ContentsCarryOverWithoutTheirOwnBlock",
             List(Note(QStringLiteral("7.0"), {QStringLiteral("a")}) +
                  QStringList{QStringLiteral("<VERSION>"), QStringLiteral("7.1"), QStringLiteral("</VERSION>"),
                              QStringLiteral("</RELEASENOTE>")}),
             {QStringLiteral("7.0 | a | "), QStringLiteral("7.1 | a | ")}},
        Case{"TagsWithBlanksOrInLowerCaseAreText",
             List({QStringLiteral("<CONTENTS>"), QStringLiteral(" </CONTENTS>"), QStringLiteral("</contents>"),
                   QStringLiteral("<VERSION> "), QStringLiteral("</CONTENTS>"), QStringLiteral("</RELEASENOTE>")}),
             {QStringLiteral(" |  </CONTENTS><br></contents><br><VERSION>  | ")}},
        Case{"AFieldTagInsideAnotherBlockIsTakenByBoth",
             List({QStringLiteral("<CONTENTS>"), QStringLiteral("a"), QStringLiteral("<LINK>"), Address,
                   QStringLiteral("</LINK>"), QStringLiteral("</CONTENTS>"), QStringLiteral("</RELEASENOTE>")}),
             {QStringLiteral(" | a<br><LINK><br>") + Address + QStringLiteral("<br></LINK> | ") + Address}},
        Case{"AnOpenBlockRunsToTheEndOfTheList",
             List({QStringLiteral("<VERSION>"), QStringLiteral("7.0"), QStringLiteral("</RELEASENOTE>"),
                   QStringLiteral("</RELEASENOTE>")}),
             {QStringLiteral("7.0 |  | "), QStringLiteral("</RELEASENOTE> |  | ")}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
