#include "platform/batch/BatchText.h"

namespace BatchText {
namespace {

bool IsOperator(QChar c) { return c == u'&' || c == u'|' || c == u'<' || c == u'>'; }

}  // namespace

QString EscapeQuotedProgram(const QString& Text) {
  QString out = Text;
  out.replace(u'%', QStringLiteral("%%"));
  return out;
}

QString EscapeUnquoted(const QString& Text) {
  QString out;
  out.reserve(Text.size() + 8);
  bool quoted = false;
  for (QChar c : Text) {
    if (c == u'"') quoted = !quoted;
    if (c == u'%') {
      out += QStringLiteral("%%");
      continue;
    }
    if (!quoted && (IsOperator(c) || c == u'^')) out += u'^';
    out += c;
  }
  return out;
}

std::optional<QString> UndoEscapes(const QString& Line) {
  // Percent signs are read before carets and quotes, as the interpreter
  // does; a caret or a quote cannot be part of "%%", so one pass does both.
  QString out;
  out.reserve(Line.size());
  bool quoted = false;
  for (qsizetype i = 0; i < Line.size(); ++i) {
    const QChar c = Line[i];
    if (c == u'%') {
      out += c;
      if (i + 1 < Line.size() && Line[i + 1] == u'%') ++i;
      continue;
    }
    if (c == u'"') {
      quoted = !quoted;
      out += c;
      continue;
    }
    if (!quoted && c == u'^') {
      if (i + 1 >= Line.size()) return std::nullopt;
      // An escaped quote is a literal character and opens no stretch.
      ++i;
      if (Line[i] == u'%' && i + 1 < Line.size() && Line[i + 1] == u'%') ++i;
      out += Line[i];
      continue;
    }
    if (!quoted && IsOperator(c)) return std::nullopt;
    out += c;
  }
  return out;
}

}  // namespace BatchText
