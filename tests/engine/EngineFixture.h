// The update engine against the loopback test server: an installation
// prefix of its own with real hives (the server host and port preset as an
// installer leaves them, one installed product), the window's web client,
// a view that records what the engine asked the window to show, and
// helpers that compose server replies and read back requests.
#pragma once
#include <gtest/gtest.h>
#include <QFile>
#include <QStringList>
#include <memory>

#include "core/GeneralFunctions.h"
#include "doubles/RecordingView.h"
#include "engine/UpdateEngine.h"
#include "platform/files/VirtualDrive.h"
#include "platform/registry/RegistryHive.h"
#include "server/ORVWebTool.h"
#include "support/ServerPrefixTest.h"

class EngineFixture : public ServerPrefixTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(PreparePrefix());
    ASSERT_NO_FATAL_FAILURE(ListenAndStoreServer());
    tool = std::make_unique<ORVWebTool>();
    engine = std::make_unique<UpdateEngine>(*tool, view);
  }
  void TearDown() override {
    engine.reset();
    tool.reset();
    ResetProcess();
  }
  // Removes one value given by its full path under HKLM or HKCU.
  static void Delete(const QString& path) {
    const bool machine = path.startsWith(QLatin1String("HKLM\\"));
    const qsizetype cut = path.lastIndexOf(u'\\');
    RegistryHive::HKEY key = 0;
    ASSERT_EQ(RegistryHive::OpenKey(machine ? RegistryHive::HKEY_LOCAL_MACHINE : RegistryHive::HKEY_CURRENT_USER,
                                    path.mid(5, cut - 5), RegistryHive::KEY_ALL_ACCESS, &key),
              RegistryHive::ERROR_SUCCESS)
        << path.toStdString();
    RegistryHive::DeleteValue(key, path.mid(cut + 1));
    RegistryHive::CloseKey(key);
  }
  static QString ReadText(const QString& path, const QString& missing = QStringLiteral("<missing>")) {
    if (!RegistryModule::GetStoredValueType(path)) return missing;
    return RegistryModule::GetValueFromRegistry(path, VarType::String, false, Variant(QString())).AsString();
  }
  static QString ProductValue(const QString& serial, const QString& name) {
    return Machine + QStringLiteral("Installed Products\\") + serial + u'\\' + name;
  }
  static QString GroupValue(const QString& group, const QString& name) {
    return Machine + QStringLiteral("Installed Groups\\") + group + u'\\' + name;
  }

  // The calling product as its installer registers it.
  void InstallProduct() {
    Store(ProductValue(Serial, QStringLiteral("Serial")), Serial);
    Store(ProductValue(Serial, QStringLiteral("MProductGroup")), QStringLiteral("PRODGROUP"));
    Store(ProductValue(Serial, QStringLiteral("ProductCode")), QStringLiteral("77PC"));
    Store(ProductValue(Serial, QStringLiteral("MarketingVariant")), QStringLiteral("PRO"));
    Store(ProductValue(Serial, QStringLiteral("DevelopmentVariant")), QStringLiteral("DEV2"));
    Store(ProductValue(Serial, QStringLiteral("ProductName")), QStringLiteral("Ostrevia Writer"));
    Store(GroupValue(QStringLiteral("PRODGROUP"), QStringLiteral("VersionString")), QStringLiteral("v8.0"));
    Store(GroupValue(QStringLiteral("VKTProductGroup"), QStringLiteral("VersionString")), QStringLiteral("2.1"));
    Store(User + QStringLiteral("Country"), QStringLiteral("Canada"));
    Store(User + QStringLiteral("Province"), QStringLiteral("British Columbia"));
    Store(User + QStringLiteral("City"), QStringLiteral("Montr\u00e9al"));
    Store(User + QStringLiteral("Language"), QStringLiteral("english"));
  }

  // A script reply: the lines between the wrapper tags.
  static QByteArray Reply(const QStringList& lines) {
    return "<ORVVKT>\r\n" + lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n</ORVVKT>\r\n";
  }
  void ReplyToQueries(const QStringList& lines) {
    server.SetBody(QStringLiteral("/cgi-bin/trlnquery.pl"), Reply(lines));
  }
  void ReplyToSettings(const QStringList& lines) {
    server.SetBody(QStringLiteral("/cgi-bin/serversettings.pl"), Reply(lines));
  }
  void FailQueries() { server.SetBody(QStringLiteral("/cgi-bin/trlnquery.pl"), "<html>Not Found</html>", 404); }

  // One patch of a reply: its size in kilobytes and what it installs.
  struct PatchLine {
    int KBytes;
    QString NewVersion;
    QString Priority = QStringLiteral("1");
  };
  static QStringList Sequence(const QList<PatchLine>& patches, const QString& caption = QString()) {
    QStringList lines{QStringLiteral("BEGIN PATCHSEQUENCE")};
    if (!caption.isEmpty()) lines << QStringLiteral("NORMALCAPTION=") + caption;
    for (const PatchLine& p : patches)
      lines << QStringLiteral("BEGIN PATCH") << QStringLiteral("TITLE=Patch to ") + p.NewVersion
            << QStringLiteral("FILEURL=http://127.0.0.1/vktpatch/p") + p.NewVersion + QStringLiteral(".exe")
            << QStringLiteral("NEWVERSION=") + p.NewVersion << QStringLiteral("FILESIZE=") + QString::number(p.KBytes)
            << QStringLiteral("PRIORITY=") + p.Priority << QStringLiteral("END PATCH");
    lines << QStringLiteral("END PATCHSEQUENCE");
    return lines;
  }

  // The request line of the last request the server received.
  QByteArray LastRequestLine() const {
    if (server.RequestCount() == 0) return "<none>";
    const QByteArray request = server.Requests().last();
    return request.left(request.indexOf("\r\n"));
  }

  RecordingView view;
  std::unique_ptr<ORVWebTool> tool;
  std::unique_ptr<UpdateEngine> engine;
};
