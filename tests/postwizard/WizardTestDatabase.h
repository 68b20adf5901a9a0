// Test equipment of the post wizard's tests: a fresh SQLite database file
// reached through the real ODBC stack (unixODBC, the SQLite ODBC driver named
// by its library path, Qt's ODBC driver) and laid out by the shipped schema,
// plus scripted message and input boxes that record what they were shown.
#pragma once
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>
#include <deque>
#include <optional>

#include "postwizard/PostWizardDatabase.h"
#include "postwizard/WizardMessageBox.h"

class WizardTestDatabase {
 public:
  WizardTestDatabase() {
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

// Replaces the wizard's dialogs for the life of the object: every box is
// recorded and answered OK, every input box takes the next scripted answer
// (none: cancelled).
class ScriptedBoxes {
 public:
  struct Box {
    QString Prompt;
    int Buttons;
    QString Title;
  };

  ScriptedBoxes() {
    WizardMessageBox::SetHandlersForTesting(
        [this](const QString& prompt, int buttons, const QString& title) {
          boxes.push_back({prompt, buttons, title});
          return WizardMessageBox::AnswerOK;
        },
        [this](const QString& prompt, const QString& title) -> std::optional<QString> {
          inputPrompts << prompt;
          if (answers.empty()) return std::nullopt;
          std::optional<QString> a = answers.front();
          answers.pop_front();
          return a;
        });
  }
  ~ScriptedBoxes() { WizardMessageBox::SetHandlersForTesting({}, {}); }

  QStringList Prompts() const {
    QStringList p;
    for (const Box& b : boxes) p << b.Prompt;
    return p;
  }

  std::vector<Box> boxes;
  QStringList inputPrompts;
  std::deque<std::optional<QString>> answers;
};
