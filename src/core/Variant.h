// The tagged value of Visual Basic (Variant). Registry reads, server-setting
// lookups and the records carry values whose kind is chosen by an OLE
// Automation type number; their conversions (halves to even, range checks,
// True = -1, lenient number text) decide results, so they live only here.
#pragma once
#include <QDateTime>
#include <QString>
#include <optional>
#include <variant>

enum class VarType : int {
  Empty = 0,
  Null = 1,
  Integer = 2,  // 16-bit signed
  Long = 3,     // 32-bit signed
  Single = 4,
  Double = 5,
  Date = 7,
  String = 8,
  Boolean = 11,
  Byte = 17,
};

// Dates are naive wall-clock times (no time zone), as Visual Basic keeps
// them; they are held in a QDateTime with Qt::UTC so that arithmetic
// never meets a daylight-saving jump.
class Variant {
 public:
  Variant() = default;  // Empty
  Variant(const QString& s) : type_(VarType::String), value_(s) {}
  Variant(const char* s) : Variant(QString::fromUtf8(s)) {}
  Variant(bool b) : type_(VarType::Boolean), value_(static_cast<qint64>(b ? -1 : 0)) {}
  Variant(int l) : type_(VarType::Long), value_(static_cast<qint64>(l)) {}
  Variant(double d) : type_(VarType::Double), value_(d) {}
  Variant(float f) : type_(VarType::Single), value_(static_cast<double>(f)) {}
  Variant(const QDateTime& d) : type_(VarType::Date), value_(d) {}

  static Variant Null();
  static Variant Integer(qint16 v);
  static Variant Long(qint32 v);
  static Variant Byte(quint8 v);
  static Variant Single(float v);
  static Variant Double(double v);
  static Variant Boolean(bool v) { return Variant(v); }
  static Variant String(const QString& v) { return Variant(v); }
  static Variant Date(const QDateTime& v) { return Variant(v); }

  VarType Type() const { return type_; }
  bool IsEmpty() const { return type_ == VarType::Empty; }
  bool IsNull() const { return type_ == VarType::Null; }
  bool IsNumeric() const;  // a number kind or Boolean (not Date, not String)
  // The kind's name as Visual Basic's TypeName gives it ("String", "Long", ...).
  QString TypeName() const;

  // The language's conversion functions (CInt, CLng, CSng, CDbl, CDate,
  // CStr, CBool, CByte). An impossible conversion (type mismatch, overflow)
  // gives no value.
  std::optional<qint16> ToInteger() const;
  std::optional<qint32> ToLong() const;
  std::optional<float> ToSingle() const;
  std::optional<double> ToDouble() const;
  std::optional<QDateTime> ToDate() const;
  std::optional<QString> ToString() const;
  std::optional<bool> ToBoolean() const;
  std::optional<quint8> ToByte() const;
  // The same conversion chosen by type number; Empty and Null convert to
  // themselves only; an unknown type number gives no value.
  std::optional<Variant> ConvertTo(VarType type) const;

  // Shorthands for callers that want the language's "" / 0 for what cannot
  // be converted (an empty read is turned into "" or 0 by its callers).
  QString AsString() const { return ToString().value_or(QString()); }
  qint32 AsLong() const { return ToLong().value_or(0); }
  double AsDouble() const { return ToDouble().value_or(0.0); }
  bool AsBoolean() const { return ToBoolean().value_or(false); }

  bool operator==(const Variant& o) const { return type_ == o.type_ && value_ == o.value_; }

 private:
  VarType type_ = VarType::Empty;
  std::variant<std::monostate, qint64, double, QString, QDateTime> value_;
};

// OLE Automation dates: days since 30 December 1899, the fraction the time.
double DateToOle(const QDateTime& d);
QDateTime OleToDate(double serial);
