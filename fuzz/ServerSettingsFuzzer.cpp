// The server-settings reply: every line becomes a setting, the string-table
// overrides for the chosen language are taken (and kept in both hives),
// and every setting is read back through the typed lookup in every kind.
// The reply comes over a real loopback connection, wrapped as the server
// script wraps it.
//
// Input: one byte that picks the language, then the reply payload.
#include <QCoreApplication>
#include <memory>

#include "core/NumberedError.h"
#include "core/StringTable.h"
#include "server/ORVWebTool.h"
#include "server/ServerSettingsModule.h"
#include "support/FuzzEnvironment.h"
#include "support/LoopbackReplyServer.h"

namespace {
LoopbackReplyServer* g_server = nullptr;

const char* const kLanguages[] = {"ENGLISH", "FRENCH", "", "SPANISH"};
const int kTypeCodes[] = {2, 3, 4, 5, 7, 8, 11, 17, 0};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzEnvironment::Start(argc, argv);
  g_server = new LoopbackReplyServer;
  if (!g_server->Start()) FuzzEnvironment::Fail("the loopback server cannot listen");
  FuzzEnvironment::SaveHives();
  // A harness whose replies never reach the settings would fuzz nothing.
  ORVWebTool tool;
  g_server->AnswerNextWith({"HTTP/1.0 200 OK\r\n\r\n<ORVVKT>\r\nPopupWidth=800\r\n</ORVVKT>\r\n"},
                           [&tool] { return tool.DataRecievedCount(); });
  ServerSettingsModule::GetServerSettingsFromServer(tool, QString(), QString(), QString(), QString(), nullptr);
  if (ServerSettingsModule::GetPopupWidth() != 800)
    FuzzEnvironment::Fail("the loopback reply does not reach the settings");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FuzzEnvironment::RestoreHives();
  StringTable::ResetForTesting();
  ServerSettingsModule::ResetForTesting();

  const QString language = QLatin1String(kLanguages[data[0] & 3u]);
  const QByteArray reply = QByteArrayLiteral("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n<ORVVKT>\r\n") +
                           QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1)) +
                           QByteArrayLiteral("\r\n</ORVVKT>\r\n");
  auto tool = std::make_unique<ORVWebTool>();
  ORVWebTool* raw = tool.get();
  g_server->AnswerNextWith({reply}, [raw] { return raw->DataRecievedCount(); });

  ServerSettingsModule::GetServerSettingsFromServer(*tool, QStringLiteral("SERIAL"), QString(), QStringLiteral("PC"),
                                                    QStringLiteral("MV"), [&language] { return language; });

  for (const ServerSettingsModule::ServerSetting& setting : ServerSettingsModule::ServerSettings())
    for (int type : kTypeCodes) (void)ServerSettingsModule::GetServerSettingValue(setting.Name, type);
  (void)ServerSettingsModule::GetPopupWidth();
  (void)ServerSettingsModule::GetPopupHeight();
  for (int number = 101; number <= 199; ++number) {
    try {
      // The slots as the fetch's reload left them (every text read anew
      // would read the hives a hundred times for each input).
      (void)StringTable::LoadedString(number);
    } catch (const NumberedError&) {
      // A number without a built-in text.
    }
  }
  tool.reset();
  QCoreApplication::processEvents();
  return 0;
}
