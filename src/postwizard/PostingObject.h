// One row of a server database table, held as column-name/value pairs, that
// can insert itself into a named table over an open ODBC connection and read
// back the ID the database gave the new row. The post wizard builds one per
// row it writes.
#pragma once
#include <QPointer>
#include <QSqlDatabase>
#include <QString>
#include <array>
#include <optional>

#include "core/Variant.h"

class PostingObject {
 public:
  static constexpr int SlotCount = 1001;

  // The object kept with the first pair of that name (trimmed, upper-cased).
  // A missing name raises 1321.
  QObject* GetValueObject(const QString& Name) const;
  // A copy of the value of the first pair of that name; a missing name raises 1321.
  Variant GetValue(const QString& Name) const;
  // Fills the lowest free slot; with all slots used raises 1321 and stores nothing.
  void AddNameValuePair(const QString& Name, const Variant& Value, QObject* ValueObj = nullptr);
  // Inserts one row into tableName; with returnID the ID of the new row,
  // otherwise 0. A failure is shown in a message box and gives 0.
  qint32 POST(const QString& tableName, QSqlDatabase& cn, bool returnID);

  // Whether the last POST failed, and the database layer's text for it.
  // A caller that writes several rows as one unit needs to tell a failure
  // apart from a row posted without reading its ID back.
  bool LastPostFailed() const { return lastPostFailed_; }
  QString LastPostError() const { return lastPostError_; }

 private:
  int FindFreeIndex() const;
  int FindNameIndex(const QString& Name) const;
  void Fail(const QString& failureText);
  // The newest row equal to every posted column, for databases that cannot
  // tell the ID of an insert; fails (shown) when there is none.
  std::optional<QVariant> LookUpID(const QString& tableName, QSqlDatabase& cn, const QList<int>& taken);

  std::array<QString, SlotCount> ColumnNames;
  std::array<Variant, SlotCount> ColumnValues;
  std::array<QPointer<QObject>, SlotCount> ColumnObjects;

  bool lastPostFailed_ = false;
  QString lastPostError_;
};
