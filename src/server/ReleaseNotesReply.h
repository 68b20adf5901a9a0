// The answer of the release-notes script: the reply lines between the
// RELEASENOTES tags, each compared whole and case-sensitively, give a list
// of notes, each with a version, its contents and an optional address for
// more information. The release notes screen draws every note; the list of
// versions to upgrade to uses only their versions.
//
// The three fields are gathered independently of each other: a line is
// offered to each field in turn, so a tag of one field inside another
// field's open block is also text of that block. The version and the
// contents are emptied only by their own opening tags, so a note without a
// VERSION block repeats the version before it; the address belongs to one
// note only.
#pragma once
#include <QString>
#include <QStringList>
#include <QVector>

namespace ReleaseNotesReply {

struct ReleaseNote {
  QString Version;
  // Lines joined by "<br>", which the display breaks the text at.
  QString Contents;
  // Empty when the note has no address.
  QString Link;
};

// The notes in the order of the reply; none when the list never begins.
QVector<ReleaseNote> ReadReleaseNotes(const QStringList& Lines);

}  // namespace ReleaseNotesReply
