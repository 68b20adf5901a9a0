// Test equipment of the post wizard's tests: a fresh SQLite database file
// reached through the real ODBC stack (unixODBC, the SQLite ODBC driver named
// by its library path, Qt's ODBC driver) and laid out by the shipped schema.
#pragma once
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>

#include "doubles/ScriptedMessageBoxProvider.h"
#include "postwizard/PostWizardDatabase.h"

class WizardTestDatabase {
 public:
  WizardTestDatabase() {
    // The boxes' title comes from the string table, which reads the hives of
    // the installation prefix: each test gets its own empty one.
    qputenv("VASKOR_PREFIX", dir.filePath(QStringLiteral("prefix")).toUtf8());
    settings.Database = dir.path() + QStringLiteral("/server.db");
    openError.clear();
    opened = PostWizardDatabase::Open(db, NewConnectionName(), settings, &openError);
  }
  ~WizardTestDatabase() {
    const QString name = db.connectionName();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
  }

  // Runs a statement on the test's connection; false with the error text on failure.
  bool Exec(const QString& sql, QString* error = nullptr) {
    QSqlQuery q(db);
    const bool ok = q.exec(sql);
    if (!ok && error) *error = q.lastError().text();
    return ok;
  }

  // Every row of a query as texts ("<NULL>" for a null), read over a second,
  // independent connection so that only what the database kept is seen.
  QList<QStringList> Rows(const QString& sql) {
    QList<QStringList> rows;
    QSqlDatabase other;
    QString error;
    const QString name = NewConnectionName();
    if (PostWizardDatabase::Open(other, name, settings, &error)) {
      {
        QSqlQuery q(other);
        if (q.exec(sql)) {
          while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i)
              row << (q.value(i).isNull() ? QStringLiteral("<NULL>") : q.value(i).toString());
            rows << row;
          }
        } else {
          rows << QStringList{QStringLiteral("<query failed: ") + q.lastError().text() + u'>'};
        }
      }
      other.close();
    } else {
      rows << QStringList{QStringLiteral("<open failed: ") + error + u'>'};
    }
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
    return rows;
  }

  QTemporaryDir dir;
  PostWizardDatabase::Settings settings;
  QSqlDatabase db;
  bool opened = false;
  QString openError;

 private:
  static QString NewConnectionName() { return QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::Id128); }
};

// The prompts of the message boxes (not the input boxes) a scripted provider was shown.
inline QStringList BoxPrompts(const ScriptedMessageBoxProvider& boxes) {
  QStringList prompts;
  for (const auto& b : boxes.Shown)
    if (!b.IsInputBox) prompts << b.Prompt;
  return prompts;
}
