#include "core/VbRuntime.h"

#include <locale.h>
#include <cfenv>
#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>

#include "platform/registry/Windows1252.h"

namespace Vb {

QString LTrim(const QString& s) {
  int i = 0;
  while (i < s.size() && s[i] == u' ') ++i;
  return s.mid(i);
}

QString RTrim(const QString& s) {
  int n = s.size();
  while (n > 0 && s[n - 1] == u' ') --n;
  return s.left(n);
}

QString Trim(const QString& s) { return LTrim(RTrim(s)); }

namespace {
QChar MapCase(QChar c, bool upper) {
  const QChar m = upper ? c.toUpper() : c.toLower();
  // Stay inside the code page: a letter whose other case it cannot hold
  // keeps its own case.
  if (Windows1252::CharToByte(c) >= 0 && Windows1252::CharToByte(m) < 0) return c;
  return m;
}
}  // namespace

QString UCase(const QString& s) {
  QString out(s);
  for (auto& c : out) c = MapCase(c, true);
  return out;
}

QString LCase(const QString& s) {
  QString out(s);
  for (auto& c : out) c = MapCase(c, false);
  return out;
}

namespace {
// Reads &H / &O digits at s[i] (just after "&"); returns the value as the
// language does: up to 16 bits signed 16-bit, else 32-bit signed.
std::optional<double> ReadRadix(const QString& s, int& i, bool skipBlanks) {
  int base = 8;
  if (i < s.size() && (s[i] == u'H' || s[i] == u'h')) {
    base = 16;
    ++i;
  } else if (i < s.size() && (s[i] == u'O' || s[i] == u'o')) {
    ++i;
  }
  quint64 v = 0;
  int digits = 0;
  for (; i < s.size(); ++i) {
    const QChar c = s[i];
    if (skipBlanks && (c == u' ' || c == u'\t' || c == u'\n')) continue;
    int d = -1;
    if (c >= u'0' && c <= u'9')
      d = c.unicode() - u'0';
    else if (base == 16 && c >= u'a' && c <= u'f')
      d = c.unicode() - u'a' + 10;
    else if (base == 16 && c >= u'A' && c <= u'F')
      d = c.unicode() - u'A' + 10;
    if (d < 0 || d >= base) break;
    v = v * base + d;
    if (v > 0xFFFFFFFFull) return std::nullopt;
    ++digits;
  }
  if (digits == 0) return 0.0;
  if (v <= 0xFFFF) return static_cast<double>(static_cast<qint16>(static_cast<quint16>(v)));
  return static_cast<double>(static_cast<qint32>(static_cast<quint32>(v)));
}

// Decimal number at s[i]; with skipBlanks, blanks, tabs and line feeds inside
// are passed over (Val). Sets i past what was read; false when no digit.
bool ReadDecimal(const QString& s, int& i, bool skipBlanks, double& out) {
  QByteArray text;
  auto skip = [&] {
    while (skipBlanks && i < s.size() && (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\n')) ++i;
  };
  skip();
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
    text.append(char(s[i].unicode()));
    ++i;
  }
  int mantissaDigits = 0;
  bool point = false;
  for (;;) {
    skip();
    if (i >= s.size()) break;
    const QChar c = s[i];
    if (c >= u'0' && c <= u'9') {
      text.append(char(c.unicode()));
      ++mantissaDigits;
    } else if (c == u'.' && !point) {
      text.append('.');
      point = true;
    } else {
      break;
    }
    ++i;
  }
  if (mantissaDigits == 0) return false;
  const int beforeExp = i;
  skip();
  if (i < s.size() && (s[i] == u'E' || s[i] == u'e' || s[i] == u'D' || s[i] == u'd')) {
    int j = i + 1;
    QByteArray exp("e");
    while (skipBlanks && j < s.size() && (s[j] == u' ' || s[j] == u'\t' || s[j] == u'\n')) ++j;
    if (j < s.size() && (s[j] == u'+' || s[j] == u'-')) exp.append(char(s[j++].unicode()));
    int expDigits = 0;
    for (;;) {
      while (skipBlanks && j < s.size() && (s[j] == u' ' || s[j] == u'\t' || s[j] == u'\n')) ++j;
      if (j < s.size() && s[j] >= u'0' && s[j] <= u'9') {
        exp.append(char(s[j++].unicode()));
        ++expDigits;
      } else {
        break;
      }
    }
    if (expDigits > 0) {
      text.append(exp);
      i = j;
    } else {
      i = beforeExp;
    }
  } else {
    i = beforeExp;
  }
  // QApplication adopts the user's locale for the C library; the number
  // text here always has "." as its decimal point.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  out = strtod_l(text.constData(), nullptr, cLocale);
  return true;
}
}  // namespace

double Val(const QString& s) {
  int i = 0;
  while (i < s.size() && (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\n')) ++i;
  if (i < s.size() && s[i] == u'&') {
    ++i;
    return ReadRadix(s, i, true).value_or(0.0);
  }
  double v = 0;
  if (!ReadDecimal(s, i, true, v)) return 0.0;
  return v;
}

std::optional<double> ParseNumber(const QString& raw) {
  const QString s = Trim(raw);
  if (s.isEmpty()) return std::nullopt;
  int i = 0;
  double v = 0;
  if (s[0] == u'&') {
    i = 1;
    const bool prefixLetter = s.size() > 1 && QStringLiteral("HhOo").contains(s[1]);
    auto r = ReadRadix(s, i, false);
    // "&H" and "&O" need at least one digit; a bare "&7" is octal too.
    if (!r || i != s.size() || i <= (prefixLetter ? 2 : 1)) return std::nullopt;
    return r;
  }
  if (!ReadDecimal(s, i, false, v) || i != s.size()) return std::nullopt;
  return v;
}

double RoundHalfEven(double v) {
  const int old = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double r = std::nearbyint(v);
  std::fesetround(old);
  return r;
}

std::optional<qint32> RoundToLong(double v) {
  if (std::isnan(v)) return std::nullopt;
  const double r = RoundHalfEven(v);
  if (r < static_cast<double>(INT_MIN) || r > static_cast<double>(INT_MAX)) return std::nullopt;
  return static_cast<qint32>(r);
}

namespace {
QString FormatG(double v, int digits) {
  if (v == 0) return QStringLiteral("0");
  // to_chars is printf's %g without the C library's locale, which
  // QApplication sets from the user's environment (a "," decimal point).
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
  // "1E+20" and "1E-05" are the language's form: upper-case exponent,
  // at least two digits, no trailing zeros in the mantissa.
  return QString::fromLatin1(buf, static_cast<int>(r.ptr - buf)).toUpper();
}
}  // namespace

QString FormatDouble(double v) { return FormatG(v, 15); }
QString FormatSingle(float v) { return FormatG(static_cast<double>(v), 7); }

QString FormatDate(const QDateTime& d) {
  if (d.time() == QTime(0, 0)) return d.date().toString(QStringLiteral("yyyy-MM-dd"));
  return d.date().toString(QStringLiteral("yyyy-MM-dd")) + u' ' + d.time().toString(QStringLiteral("HH:mm:ss"));
}

namespace {
// Matches one bracket list at pattern[p] (just after "["); returns the
// position after "]", or -1 when the list is not closed.
int MatchList(const QString& pattern, int p, QChar c, bool& matched) {
  bool negate = false;
  if (p < pattern.size() && pattern[p] == u'!') {
    negate = true;
    ++p;
  }
  bool any = false;
  bool first = true;
  while (p < pattern.size() && (pattern[p] != u']' || first)) {
    first = false;
    if (pattern[p] == u']') break;
    QChar lo = pattern[p];
    QChar hi = lo;
    if (p + 2 < pattern.size() && pattern[p + 1] == u'-' && pattern[p + 2] != u']') {
      hi = pattern[p + 2];
      p += 3;
    } else {
      ++p;
    }
    if (c >= lo && c <= hi) any = true;
  }
  if (p >= pattern.size()) return -1;
  matched = negate ? !any : any;
  return p + 1;
}

// -1: malformed, 0: no match, 1: match.
int LikeAt(const QString& t, int ti, const QString& p, int pi) {
  while (pi < p.size()) {
    const QChar pc = p[pi];
    if (pc == u'*') {
      while (pi < p.size() && p[pi] == u'*') ++pi;
      if (pi == p.size()) {
        // A malformed list later in the pattern cannot exist here.
        return 1;
      }
      for (int k = ti; k <= t.size(); ++k) {
        const int r = LikeAt(t, k, p, pi);
        if (r != 0) return r;
      }
      return 0;
    }
    if (pc == u'[') {
      bool m = false;
      const QChar c = ti < t.size() ? t[ti] : QChar();
      const int next = MatchList(p, pi + 1, c, m);
      if (next < 0) return -1;
      if (ti >= t.size() || !m) return 0;
      ++ti;
      pi = next;
      continue;
    }
    if (ti >= t.size()) return 0;
    if (pc == u'?') {
    } else if (pc == u'#') {
      if (!t[ti].isDigit() || t[ti].unicode() > 127) return 0;
    } else if (pc != t[ti]) {
      return 0;
    }
    ++ti;
    ++pi;
  }
  return ti == t.size() ? 1 : 0;
}

bool WellFormed(const QString& p) {
  for (int i = 0; i < p.size(); ++i) {
    if (p[i] == u'[') {
      bool m;
      const int next = MatchList(p, i + 1, QChar(), m);
      if (next < 0) return false;
      i = next - 1;
    }
  }
  return true;
}
}  // namespace

std::optional<bool> Like(const QString& text, const QString& pattern) {
  if (!WellFormed(pattern)) return std::nullopt;
  const int r = LikeAt(text, 0, pattern, 0);
  if (r < 0) return std::nullopt;
  return r == 1;
}

QDateTime Now() {
  const QDateTime local = QDateTime::currentDateTime();
  const QTime t = local.time();
  return QDateTime(local.date(), QTime(t.hour(), t.minute(), t.second()), Qt::UTC);
}

QDateTime Today() { return QDateTime(Now().date(), QTime(0, 0), Qt::UTC); }

}  // namespace Vb
