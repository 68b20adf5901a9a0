#include "core/Variant.h"

#include <QLocale>
#include <cfloat>
#include <cmath>

#include "core/VbRuntime.h"

namespace {
const QDate kOleEpoch(1899, 12, 30);

// The kinds whose payload is a qint64. ToLong reads that alternative without a further check, so a
// kind stored any other way must stay out of this list.
bool IsWhole(VarType t) {
  return t == VarType::Integer || t == VarType::Long || t == VarType::Byte || t == VarType::Boolean;
}

std::optional<QDateTime> TextToDate(const QString& raw) {
  const QString s = Vb::Trim(raw);
  if (s.isEmpty()) return std::nullopt;
  // Date and time are read apart: read together they would be a local
  // time, and one that the zone skips at a daylight-saving change would
  // not exist. The date part of a form with a time holds no blank.
  struct Form {
    const char* date;
    const char* time;
  };
  static const Form kForms[] = {
      {"yyyy-MM-dd", "HH:mm:ss"}, {"yyyy-MM-dd", "HH:mm"},    {"yyyy-MM-dd", nullptr}, {"yyyy-M-d", nullptr},
      {"M/d/yyyy", "H:mm:ss"},    {"M/d/yyyy", "h:mm:ss AP"}, {"M/d/yyyy", nullptr},   {"MMMM d, yyyy", nullptr},
      {"MMM d, yyyy", nullptr},   {"d MMMM yyyy", nullptr},   {"d MMM yyyy", nullptr},
  };
  const QLocale c = QLocale::c();
  const int blank = s.indexOf(u' ');
  for (const Form& f : kForms) {
    if (!f.time) {
      const QDate d = c.toDate(s, QString::fromLatin1(f.date));
      if (d.isValid()) return QDateTime(d, QTime(0, 0), Qt::UTC);
      continue;
    }
    if (blank < 0) continue;
    const QDate d = c.toDate(s.left(blank), QString::fromLatin1(f.date));
    const QTime t = c.toTime(s.mid(blank + 1), QString::fromLatin1(f.time));
    if (d.isValid() && t.isValid()) return QDateTime(d, t, Qt::UTC);
  }
  return std::nullopt;
}
}  // namespace

// 29 December 1899 06:00 is day -1 with fraction 0.25, giving -1.25.
double DateToOle(const QDateTime& d) {
  const double days = static_cast<double>(kOleEpoch.daysTo(d.date()));
  const double frac = d.time().msecsSinceStartOfDay() / 86400000.0;
  // Before the epoch the fraction counts away from zero, as OLE dates do.
  return days >= 0 ? days + frac : days - frac;
}

QDateTime OleToDate(double serial) {
  double whole = std::trunc(serial);
  // The absolute value undoes the sign DateToOle gives the fraction, so -1.25 is again 06:00 on
  // day -1.
  double frac = std::fabs(serial - whole);
  qint64 ms = std::llround(frac * 86400000.0);
  // Rounding to milliseconds can reach a full day, which QTime cannot hold: 1.9999999999 becomes
  // midnight of day 2.
  if (ms >= 86400000) {
    ms -= 86400000;
    whole += serial >= 0 ? 1 : -1;
  }
  const QDate date = kOleEpoch.addDays(static_cast<qint64>(whole));
  return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), Qt::UTC);
}

Variant Variant::Null() {
  Variant v;
  v.type_ = VarType::Null;
  return v;
}
// The int constructor tags the value Long, so the tag is narrowed afterwards; the payload stays a
// qint64.
Variant Variant::Integer(qint16 x) {
  Variant v(static_cast<int>(x));
  v.type_ = VarType::Integer;
  return v;
}
Variant Variant::Long(qint32 x) { return Variant(static_cast<int>(x)); }
Variant Variant::Byte(quint8 x) {
  Variant v(static_cast<int>(x));
  v.type_ = VarType::Byte;
  return v;
}
Variant Variant::Single(float x) { return Variant(x); }
Variant Variant::Double(double x) { return Variant(x); }

bool Variant::IsNumeric() const { return IsWhole(type_) || type_ == VarType::Single || type_ == VarType::Double; }

QString Variant::TypeName() const {
  switch (type_) {
    case VarType::Empty: return QStringLiteral("Empty");
    case VarType::Null: return QStringLiteral("Null");
    case VarType::Integer: return QStringLiteral("Integer");
    case VarType::Long: return QStringLiteral("Long");
    case VarType::Single: return QStringLiteral("Single");
    case VarType::Double: return QStringLiteral("Double");
    case VarType::Date: return QStringLiteral("Date");
    case VarType::String: return QStringLiteral("String");
    case VarType::Boolean: return QStringLiteral("Boolean");
    case VarType::Byte: return QStringLiteral("Byte");
  }
  return QStringLiteral("Unknown");
}

std::optional<double> Variant::ToDouble() const {
  switch (type_) {
    case VarType::Empty: return 0.0;
    case VarType::Null: return std::nullopt;
    case VarType::Single:
    case VarType::Double: return std::get<double>(value_);
    case VarType::Date: return DateToOle(std::get<QDateTime>(value_));
    case VarType::String: {
      const QString& s = std::get<QString>(value_);
      // Blank text is no number and gives no value, unlike Empty, which counts as 0.
      if (auto n = Vb::ParseNumber(s)) return n;
      const QString t = Vb::Trim(s);
      if (t.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0) return -1.0;
      if (t.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0) return 0.0;
      return std::nullopt;
    }
    default: return static_cast<double>(std::get<qint64>(value_));
  }
}

// Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4; the range is checked after
// rounding.
std::optional<qint32> Variant::ToLong() const {
  if (IsWhole(type_)) return static_cast<qint32>(std::get<qint64>(value_));
  const auto d = ToDouble();
  if (!d) return std::nullopt;
  return Vb::RoundToLong(*d);
}

// The range applies to the rounded number: 32767.4 fits, while 32767.5 rounds to 32768 and gives
// no value.
std::optional<qint16> Variant::ToInteger() const {
  const auto l = ToLong();
  if (!l || *l < -32768 || *l > 32767) return std::nullopt;
  return static_cast<qint16>(*l);
}

std::optional<quint8> Variant::ToByte() const {
  const auto l = ToLong();
  if (!l || *l < 0 || *l > 255) return std::nullopt;
  return static_cast<quint8>(*l);
}

std::optional<float> Variant::ToSingle() const {
  const auto d = ToDouble();
  // NaN passes through as NaN; only a missing number gives no value.
  if (!d || std::isnan(*d)) return d ? std::optional<float>(NAN) : std::nullopt;
  // Checked before the cast, since converting a double beyond float's range is undefined.
  if (std::fabs(*d) > FLT_MAX) return std::nullopt;
  return static_cast<float>(*d);
}

std::optional<bool> Variant::ToBoolean() const {
  if (type_ == VarType::String) {
    const QString t = Vb::Trim(std::get<QString>(value_));
    if (t.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0) return true;
    if (t.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0) return false;
  }
  const auto d = ToDouble();
  if (!d) return std::nullopt;
  return *d != 0.0;
}

std::optional<QDateTime> Variant::ToDate() const {
  switch (type_) {
    case VarType::Date: return std::get<QDateTime>(value_);
    case VarType::Null: return std::nullopt;
    case VarType::String: {
      // Date forms go first; other text may still be a serial, so "2.5" becomes 1 January 1900
      // 12:00.
      if (auto d = TextToDate(std::get<QString>(value_))) return d;
      if (auto n = Vb::ParseNumber(std::get<QString>(value_))) return OleToDate(*n);
      return std::nullopt;
    }
    default: {
      const auto d = ToDouble();
      if (!d) return std::nullopt;
      return OleToDate(*d);
    }
  }
}

std::optional<QString> Variant::ToString() const {
  switch (type_) {
    case VarType::Empty: return QString();
    case VarType::Null: return std::nullopt;
    case VarType::String: return std::get<QString>(value_);
    case VarType::Boolean: return std::get<qint64>(value_) ? QStringLiteral("True") : QStringLiteral("False");
    // Narrowed back to float and printed with 7 digits, so a stored 0.1f reads "0.1" and not
    // "0.100000001490116".
    case VarType::Single: return Vb::FormatSingle(static_cast<float>(std::get<double>(value_)));
    case VarType::Double: return Vb::FormatDouble(std::get<double>(value_));
    case VarType::Date: return Vb::FormatDate(std::get<QDateTime>(value_));
    default: return QString::number(std::get<qint64>(value_));
  }
}

std::optional<Variant> Variant::ConvertTo(VarType type) const {
  switch (type) {
    case VarType::Empty:
    case VarType::Null:
      if (type_ == type) return *this;
      return std::nullopt;
    case VarType::Integer:
      if (auto v = ToInteger()) return Variant::Integer(*v);
      return std::nullopt;
    case VarType::Long:
      if (auto v = ToLong()) return Variant::Long(*v);
      return std::nullopt;
    case VarType::Single:
      if (auto v = ToSingle()) return Variant::Single(*v);
      return std::nullopt;
    case VarType::Double:
      if (auto v = ToDouble()) return Variant::Double(*v);
      return std::nullopt;
    case VarType::Date:
      if (auto v = ToDate()) return Variant::Date(*v);
      return std::nullopt;
    case VarType::String:
      if (auto v = ToString()) return Variant::String(*v);
      return std::nullopt;
    case VarType::Boolean:
      if (auto v = ToBoolean()) return Variant::Boolean(*v);
      return std::nullopt;
    case VarType::Byte:
      if (auto v = ToByte()) return Variant::Byte(*v);
      return std::nullopt;
  }
  // Reached by a type number cast to VarType that matches no enumerator.
  return std::nullopt;
}
