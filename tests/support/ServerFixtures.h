// A fixture folder of a test's own for the test server: each file answers
// one script or file path (a script's reply lines are wrapped in the reply
// tags), starting from the replies of an installation with nothing to
// offer. "trlnquery.pl@PC=VKT" answers the utility's own patch query,
// "trlnquery.pl@PC=<product code>" the product's, "trlnquery.pl@OP=GETMSG"
// the message query.
#pragma once
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

class ServerFixtures {
 public:
  explicit ServerFixtures(const QString& productCode) : productCode_(productCode) {
    Serve(QStringLiteral("vktpatch/ConnectTest.txt"), {QStringLiteral("OK")});
    Serve(QStringLiteral("cgi-bin/serversettings.pl"), {});
    Serve(QStringLiteral("cgi-bin/tracking.pl"), {});
    Messages({});
    OwnSequences({});
    ProductSequences({});
  }
  bool IsValid() const { return dir_.isValid(); }
  QString Folder() const { return dir_.path(); }

  bool Serve(const QString& path, const QStringList& lines) {
    const QString file = dir_.path() + u'/' + path;
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    if (path.startsWith(QLatin1String("cgi-bin/")))
      out.write("<ORVVKT>\n" + lines.join(u'\n').toLatin1() + (lines.isEmpty() ? "" : "\n") + "</ORVVKT>\n");
    else
      out.write(lines.join(u'\n').toLatin1());
    return true;
  }
  bool Settings(const QStringList& lines) { return Serve(QStringLiteral("cgi-bin/serversettings.pl"), lines); }
  bool Messages(const QStringList& lines) { return Serve(QStringLiteral("cgi-bin/trlnquery.pl@OP=GETMSG"), lines); }
  bool OwnSequences(const QStringList& lines) { return Serve(QStringLiteral("cgi-bin/trlnquery.pl@PC=VKT"), lines); }
  bool ProductSequences(const QStringList& lines) {
    return Serve(QStringLiteral("cgi-bin/trlnquery.pl@PC=") + productCode_, lines);
  }

  // One message with contents, and a sequence of one 10-kilobyte patch to
  // version 9.0, of the given priority (1 is critical).
  static QStringList Message(const char* priority) {
    return {QStringLiteral("BEGIN MESSAGE"),
            QStringLiteral("ID=7"),
            QStringLiteral("TITLE=Note"),
            QStringLiteral("CONTENTS=Text"),
            QStringLiteral("PRIORITY=") + QLatin1String(priority),
            QStringLiteral("END MESSAGE")};
  }
  static QStringList Sequence(const char* priority) {
    return {QStringLiteral("BEGIN PATCHSEQUENCE"),
            QStringLiteral("NORMALCAPTION=Version 9"),
            QStringLiteral("BEGIN PATCH"),
            QStringLiteral("TITLE=Patch"),
            QStringLiteral("FILEURL=http://127.0.0.1/vktpatch/p.exe"),
            QStringLiteral("NEWVERSION=9.0"),
            QStringLiteral("FILESIZE=10"),
            QStringLiteral("PRIORITY=") + QLatin1String(priority),
            QStringLiteral("END PATCH"),
            QStringLiteral("END PATCHSEQUENCE")};
  }

 private:
  QString productCode_;
  QTemporaryDir dir_;
};
