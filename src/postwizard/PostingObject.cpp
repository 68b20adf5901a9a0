// The posting object: pairs kept in 1001 fixed slots, and the insert that
// learns the new row's ID. Values only ever travel as parameters; table
// and column names come from the calling code and must be plain identifiers.
#include "postwizard/PostingObject.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include "core/GlobalsModule.h"
#include "core/NumberedError.h"
#include "core/VbRuntime.h"
#include "postwizard/PostWizardDatabase.h"

namespace {
constexpr int PostingError = 1321;

QString NormalName(const QString& Name) { return Vb::UCase(Vb::Trim(Name)); }

// The text "NULL" (exactly) stands for the database's null.
bool IsNullValue(const Variant& v) { return v.IsNull() || (v.Type() == VarType::String && v.AsString() == u"NULL"); }

// Names are spliced into the statement text, so nothing but a plain
// identifier may pass, whatever the caller hands in.
bool IsPlainIdentifier(const QString& name) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  return plain.match(name).hasMatch();
}

QVariant NullText() { return QVariant(QMetaType(QMetaType::QString)); }

// Qt's SQL drivers bind a null QString as the database's null, so an empty
// text (a value never set, such as notes nobody typed) must be a non-null one.
QVariant TextParameter(const Variant& v) {
  const QString text = v.AsString();
  return QVariant(text.isNull() ? QStringLiteral("") : text);
}
}  // namespace

int PostingObject::FindFreeIndex() const {
  for (int i = 0; i < SlotCount; ++i)
    if (ColumnNames[i].isEmpty()) return i;
  return -1;
}

int PostingObject::FindNameIndex(const QString& Name) const {
  const QString wanted = NormalName(Name);
  for (int i = 0; i < SlotCount; ++i)
    if (!ColumnNames[i].isEmpty() && ColumnNames[i] == wanted) return i;
  return -1;
}

QObject* PostingObject::GetValueObject(const QString& Name) const {
  const int i = FindNameIndex(Name);
  if (i < 0)
    throw NumberedError(PostingError, QStringLiteral("PostingObject.GetValueString"),
                        QStringLiteral("Name (") + Name + QStringLiteral(") not found"));
  return ColumnObjects[i];
}

Variant PostingObject::GetValue(const QString& Name) const {
  const int i = FindNameIndex(Name);
  if (i < 0)
    throw NumberedError(PostingError, QStringLiteral("PostingObject.GetValueString"),
                        QStringLiteral("Name (") + Name + QStringLiteral(") not found"));
  return ColumnValues[i];
}

void PostingObject::AddNameValuePair(const QString& Name, const Variant& Value, QObject* ValueObj) {
  const int i = FindFreeIndex();
  if (i < 0)
    throw NumberedError(PostingError, QStringLiteral("PostingObject.AddNameStringValuePair"),
                        QStringLiteral("No Free Indices left"));
  ColumnNames[i] = NormalName(Name);
  ColumnValues[i] = Value;
  ColumnObjects[i] = ValueObj;
}

void PostingObject::Fail(const QString& failureText) {
  lastPostFailed_ = true;
  lastPostError_ = failureText;
  GlobalsModule::ShowMessageBox(QStringLiteral("Error posting data to server: ") + failureText, MessageBoxes::vbOKOnly,
                                QStringLiteral("/DEFAULT/"));
}

qint32 PostingObject::POST(const QString& tableName, QSqlDatabase& cn, bool returnID) {
  lastPostFailed_ = false;
  lastPostError_.clear();

  QList<int> taken;
  for (int i = 0; i < SlotCount; ++i)
    if (!ColumnNames[i].isEmpty()) taken.append(i);

  if (!IsPlainIdentifier(tableName)) {
    Fail(QStringLiteral("the table name (%1) is not a plain identifier").arg(tableName));
    return 0;
  }
  for (int i : taken) {
    if (!IsPlainIdentifier(ColumnNames[i])) {
      Fail(QStringLiteral("the column name (%1) is not a plain identifier").arg(ColumnNames[i]));
      return 0;
    }
  }
  if (taken.isEmpty()) {
    Fail(QStringLiteral("there are no columns to insert into %1").arg(tableName));
    return 0;
  }

  const PostWizardDatabase::InsertedIdReading reading = returnID ? PostWizardDatabase::HowToReadInsertedId(cn)
                                                                 : PostWizardDatabase::InsertedIdReading::LookUp;
  const bool returning = returnID && reading == PostWizardDatabase::InsertedIdReading::Returning;

  QStringList columns, marks;
  for (int i : taken) {
    columns << ColumnNames[i];
    marks << QStringLiteral("?");
  }
  QSqlQuery insert(cn);
  insert.setForwardOnly(true);
  if (!insert.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)%4")
                          .arg(tableName, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")),
                               returning ? QStringLiteral(" RETURNING ID") : QString()))) {
    Fail(insert.lastError().text());
    return 0;
  }
  for (int i : taken) insert.addBindValue(IsNullValue(ColumnValues[i]) ? NullText() : TextParameter(ColumnValues[i]));
  if (!insert.exec()) {
    Fail(insert.lastError().text());
    return 0;
  }
  if (!returnID) return 0;

  // The ID comes from the insert itself wherever the database can tell it:
  // looking the row up again inside the open transaction can find an
  // identical row that another writer committed meanwhile.
  std::optional<QVariant> id;
  switch (reading) {
    case PostWizardDatabase::InsertedIdReading::Returning:
      if (insert.next()) id = insert.value(0);
      break;
    case PostWizardDatabase::InsertedIdReading::LastInsertRowId: {
      // The row this connection inserted last, whose ID column is read, so
      // a table without one fails as the look-up would.
      QSqlQuery last(cn);
      last.setForwardOnly(true);
      if (!last.exec(QStringLiteral("SELECT ID FROM %1 WHERE rowid = last_insert_rowid()").arg(tableName))) {
        Fail(last.lastError().text());
        return 0;
      }
      if (last.next()) id = last.value(0);
      break;
    }
    case PostWizardDatabase::InsertedIdReading::DriverLastInsertId: id = insert.lastInsertId(); break;
    case PostWizardDatabase::InsertedIdReading::LookUp:
      id = LookUpID(tableName, cn, taken);
      if (!id) return 0;
      break;
  }
  if (!id || !id->isValid()) {
    Fail(QStringLiteral("the database gave no ID for the new row of %1").arg(tableName));
    return 0;
  }
  const std::optional<qint32> whole = id->isNull() ? std::nullopt : Variant(id->toString()).ToLong();
  if (!whole) {
    Fail(QStringLiteral("the ID of the new row of %1 is not a whole number").arg(tableName));
    return 0;
  }
  return *whole;
}

std::optional<QVariant> PostingObject::LookUpID(const QString& tableName, QSqlDatabase& cn, const QList<int>& taken) {
  // A column posted as null would never equal anything, so the row is only
  // found again when that column is asked for with IS NULL.
  QStringList conditions;
  for (int i : taken)
    conditions << (IsNullValue(ColumnValues[i]) ? ColumnNames[i] + QStringLiteral(" IS NULL")
                                                : ColumnNames[i] + QStringLiteral(" = ?"));
  QSqlQuery readBack(cn);
  readBack.setForwardOnly(true);
  if (!readBack.prepare(QStringLiteral("SELECT ID FROM %1 WHERE %2 ORDER BY ID DESC")
                            .arg(tableName, conditions.join(QStringLiteral(" AND "))))) {
    Fail(readBack.lastError().text());
    return std::nullopt;
  }
  for (int i : taken)
    if (!IsNullValue(ColumnValues[i])) readBack.addBindValue(TextParameter(ColumnValues[i]));
  if (!readBack.exec()) {
    Fail(readBack.lastError().text());
    return std::nullopt;
  }
  if (!readBack.next()) {
    Fail(QStringLiteral("the new row of %1 was not found again").arg(tableName));
    return std::nullopt;
  }
  return readBack.value(0);
}
