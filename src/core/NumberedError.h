// The error the system's modules raise: a number, the name of the routine
// that raised it and a description. Callers that "raise errors only on
// request" throw it; the rest of the system catches it by number.
#pragma once
#include <QString>
#include <exception>

class NumberedError : public std::exception {
 public:
  NumberedError(int number, QString source, QString description)
      : Number(number),
        Source(std::move(source)),
        Description(std::move(description)),
        what_(QStringLiteral("%1 (%2): %3").arg(Number).arg(Source, Description).toUtf8()) {}
  const char* what() const noexcept override { return what_.constData(); }

  int Number;
  QString Source;
  QString Description;

 private:
  QByteArray what_;
};

// Visual Basic runtime errors, by their numbers, that the system relies on.
namespace VbErrors {
constexpr int Overflow = 6;
constexpr int TypeMismatch = 13;
constexpr int KeyAlreadyAssociated = 457;
constexpr int InvalidProcedureCall = 5;
constexpr int SubscriptOutOfRange = 9;
constexpr int InvalidPatternString = 93;
constexpr int InputPastEndOfFile = 62;
}  // namespace VbErrors
