#include "server/ReleaseNotesReply.h"

namespace ReleaseNotesReply {

namespace {

// One field of a note: an opening tag empties it and starts gathering, the
// closing tag stops gathering, any other line while gathering is its text.
struct Field {
  const char* open;
  const char* close;
  bool appends;  // the contents collect every line; the others keep the last
  QString value;
  bool gathering = false;

  void Take(const QString& line) {
    if (line == QLatin1String(open)) {
      value.clear();
      gathering = true;
    } else if (line == QLatin1String(close)) {
      gathering = false;
    } else if (gathering) {
      if (appends && !value.isEmpty()) value += QLatin1String("<br>");
      value = appends ? value + line : line;
    }
  }
};

}  // namespace

QVector<ReleaseNote> ReadReleaseNotes(const QStringList& Lines) {
  QVector<ReleaseNote> notes;
  Field version{"<VERSION>", "</VERSION>", false, {}};
  Field contents{"<CONTENTS>", "</CONTENTS>", true, {}};
  Field link{"<LINK>", "</LINK>", false, {}};
  bool begun = false;
  for (const QString& line : Lines) {
    if (!begun) {
      begun = line == QLatin1String("<RELEASENOTES>");
      continue;
    }
    if (line == QLatin1String("</RELEASENOTES>")) break;
    if (line == QLatin1String("</RELEASENOTE>")) {
      notes.append({version.value, contents.value, link.value});
      // An address is shown with its own note only.
      link.value.clear();
    }
    version.Take(line);
    contents.Take(line);
    link.Take(line);
  }
  return notes;
}

}  // namespace ReleaseNotesReply
