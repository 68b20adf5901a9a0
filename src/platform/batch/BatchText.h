// The two places where text stands in a generated batch file, and how the
// command interpreter reads each: the writer of run.bat escapes with these,
// and our batch runner undoes exactly the same, so a patch line starts the
// one program it names with exactly the arguments it was given. Batch files
// are Windows-1252 text with CR LF line ends.
#pragma once
#include <QString>
#include <optional>

namespace BatchText {

// For a file name inside the double quotes of a program line: only "%" is
// special there, so it is doubled ("50%.exe" -> "50%%.exe").
QString EscapeQuotedProgram(const QString& Text);

// For text outside quotes: the folder of a "cd" line and a program's
// arguments. "%" is doubled everywhere; "&", "|", "<", ">" and "^" get a
// caret before them where they stand outside a stretch enclosed in double
// quotes (every double quote opens or closes such a stretch, as the
// interpreter counts them). The text must hold no control character: a CR
// or LF would start a new command, so callers refuse such text first.
QString EscapeUnquoted(const QString& Text);

// The interpreter's reading of one line: "%%" becomes "%" (a single "%" is
// kept as it stands: the runner expands no variables), and outside quotes a
// caret takes the next character literally. Empty when the line holds an
// unescaped "&", "|", "<" or ">" outside quotes (a second command or a
// redirection) or ends in a caret (a continuation onto the next line).
std::optional<QString> UndoEscapes(const QString& Line);

}  // namespace BatchText
