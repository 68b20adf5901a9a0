// Text, date and version helpers shared across the utility. None of them
// keeps state; the date reader and the string reader are the only ones that
// fail, and they fail with a NumberedError that the caller handles.
#include "core/GeneralFunctions.h"

#include <QtEndian>
#include <limits>

#include "core/NumberedError.h"
#include "core/VbRuntime.h"
#include "platform/registry/Windows1252.h"

namespace GeneralFunctions {

QString ShortenUrlForDisplay(const QString& Url) {
  QString s = Url;
  const int q = s.indexOf(u'?');
  if (q >= 0) s = s.left(q);
  s.remove(QStringLiteral("http://"), Qt::CaseSensitive);
  s.remove(QStringLiteral("HTTP://"), Qt::CaseSensitive);
  if (s.size() > 50) s = s.left(47) + QStringLiteral("...");
  return s;
}

namespace {
// Positions are 1-based as the splitter's algorithm counts them, and held in
// 16 bits: a find beyond 32,767 cannot be stored and fails the split.
constexpr int kMaxPosition = std::numeric_limits<qint16>::max();
struct PositionOverflow {};

int Find(const QString& text, const QString& delimiter, int from1) {
  if (delimiter.isEmpty()) return 0;
  const int p = text.indexOf(delimiter, from1 - 1, Qt::CaseSensitive) + 1;
  if (p > kMaxPosition) throw PositionOverflow{};
  return p;
}

QStringList Split(const QString& Text, bool DropEmpty, bool KeepDelimiter, const QStringList& Delimiters) {
  int occurrences = 0;
  for (const QString& d : Delimiters)
    for (int p = Find(Text, d, 2); p > 0; p = Find(Text, d, p + 1)) ++occurrences;
  QStringList result;
  for (int i = 0; i <= occurrences; ++i) result.append(QString());

  QVector<int> next;
  for (const QString& d : Delimiters) next.append(Find(Text, d, 1));

  int previous = 0;
  int slot = 0;
  for (;;) {
    int which = -1;
    for (int i = 0; i < next.size(); ++i)
      if (next[i] > 0 && (which < 0 || next[i] < next[which])) which = i;
    if (which < 0 || next[which] == 1) break;
    const int at = next[which];
    const int length = at - previous - 1 + (KeepDelimiter ? 1 : 0);
    const QString piece = Text.mid(previous, length);
    result[slot] = piece;
    next[which] = Find(Text, Delimiters[which], at + 1);
    previous = at;
    if (!(piece.isEmpty() && DropEmpty)) ++slot;
  }
  result[slot] = Text.mid(previous);
  return result;
}
}  // namespace

QStringList SplitByDelimiters(const QString& Text, bool DropEmpty, bool KeepDelimiter, const QStringList& Delimiters) {
  try {
    return Split(Text, DropEmpty, KeepDelimiter, Delimiters);
  } catch (const PositionOverflow&) {
    return QStringList{Text};
  }
}

QString DateToString(const QDateTime& Date) { return Vb::FormatDate(Date); }

namespace {
[[noreturn]] void NotADate(const QString& text) {
  throw NumberedError(VbErrors::TypeMismatch, QStringLiteral("ParseDateString"),
                      QStringLiteral("\"%1\" is not a date").arg(text));
}

// The year-month-day text the reader builds: a four-digit year in the date
// range of the system (100 to 9999), a real month and a day of that month.
std::optional<QDate> StrictYearMonthDay(const QString& text) {
  if (text.size() != 10 || text[4] != u'-' || text[7] != u'-') return std::nullopt;
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
  const int year = text.mid(0, 4).toInt();
  const QDate d(year, text.mid(5, 2).toInt(), text.mid(8, 2).toInt());
  if (year < 100 || !d.isValid()) return std::nullopt;
  return d;
}
}  // namespace

QDateTime ParseDateString(const QString& Text) {
  // The utility's own form comes back with its time of day; every other
  // text goes through the tolerant reader, which keeps only the day.
  // Date and time are read apart: a wall-clock time that the local zone
  // skips at a daylight-saving change is still a valid time here.
  if (Text.size() == 19 && Text[10] == u' ') {
    const QDate day = QDate::fromString(Text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(Text.mid(11), QStringLiteral("HH:mm:ss"));
    if (day.isValid() && time.isValid()) return QDateTime(day, time, Qt::UTC);
  }

  const QString upper = Vb::UCase(Text);
  const QStringList pieces = SplitByDelimiters(
      upper, true, false, {QStringLiteral(" "), QStringLiteral(","), QStringLiteral("-"), QStringLiteral("/")});
  if (pieces.size() < 3) NotADate(Text);

  int dayAt = 1, monthAt = 0, yearAt = 2;
  if (Vb::Like(upper, QStringLiteral("*/*/*")).value_or(false)) {
    dayAt = 0, monthAt = 1, yearAt = 2;
  } else if (Vb::Like(upper, QStringLiteral("????"
                                            "-"
                                            "??"
                                            "-"
                                            "??"))
                 .value_or(false)) {
    yearAt = 0, monthAt = 1, dayAt = 2;
  }
  QString day = Vb::Trim(pieces[dayAt]);
  QString month = Vb::Trim(pieces[monthAt]);
  QString year = Vb::Trim(pieces[yearAt]);

  static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  for (int i = 0; i < 12; ++i) {
    if (month.contains(QLatin1String(kMonths[i]))) {
      month = QStringLiteral("%1").arg(i + 1, 2, 10, QChar(u'0'));
      break;
    }
  }
  month = month.rightJustified(2, u'0');
  day = day.rightJustified(2, u'0');
  if (year.size() == 2) year = (Vb::Val(year) > 50 ? QStringLiteral("19") : QStringLiteral("20")) + year;

  const auto date = StrictYearMonthDay(year + u'-' + month + u'-' + day);
  if (!date) NotADate(Text);
  return QDateTime(*date, QTime(0, 0), Qt::UTC);
}

void WriteLengthPrefixedString(QIODevice& File, const QString& Text) {
  const QByteArray bytes = Windows1252::FromUnicode(Text);
  uchar length[4];
  qToLittleEndian<qint32>(static_cast<qint32>(bytes.size()), length);
  // A failed write stays recorded on the device; the file's owner checks
  // it once when it closes the file.
  File.write(reinterpret_cast<const char*>(length), 4);
  if (!bytes.isEmpty()) File.write(bytes);
}

QString ReadLengthPrefixedString(QIODevice& File) {
  auto damaged = [](const QString& why) {
    return NumberedError(VbErrors::InputPastEndOfFile, QStringLiteral("ReadLengthPrefixedString"), why);
  };
  const QByteArray prefix = File.read(4);
  if (prefix.size() != 4) throw damaged(QStringLiteral("The file ends inside a text length"));
  const qint32 length = qFromLittleEndian<qint32>(prefix.constData());
  if (length < 0) throw damaged(QStringLiteral("A text length of %1 bytes is negative").arg(length));
  if (length > File.bytesAvailable())
    throw damaged(QStringLiteral("A text length of %1 bytes is longer than the %2 bytes left in the file")
                      .arg(length)
                      .arg(File.bytesAvailable()));
  const QByteArray bytes = File.read(length);
  if (bytes.size() != length) throw damaged(QStringLiteral("The file ends inside a text"));
  return Windows1252::ToUnicode(bytes);
}

int CountCharOccurrences(const QString& Text, const QString& Char) {
  if (Char.size() != 1) return 0;
  return static_cast<int>(Text.count(Char[0], Qt::CaseSensitive));
}

QString NormalizeVersionString(const QString& VersionText, const QString& Fill) {
  if (VersionText.isEmpty()) return QString();
  QString text = VersionText;
  text.remove(QChar(u'v'), Qt::CaseInsensitive);
  QStringList parts = text.split(u'.', Qt::KeepEmptyParts);
  for (QString& part : parts) {
    const qint32 whole = Vb::RoundToLong(Vb::Val(Vb::Trim(part))).value_or(0);
    part = QString::number(whole);
  }
  QString result = parts.join(u'.');
  const QString fill = Vb::Trim(Fill);
  while (CountCharOccurrences(result, QStringLiteral(".")) < 4) result += u'.' + fill;
  return result;
}

}  // namespace GeneralFunctions
