// Writes one text value the way installers and patches do: by running the
// registry tool (`vkreg add KEY /v NAME /t REG_EXPAND_SZ /d VALUE /f`) as a
// process of its own, bounded in time.
#pragma once
#include <QProcess>
#include <QString>

inline bool AddTextWithRegistryTool(const QString& vkreg, const QString& key, const QString& name,
                                    const QString& value) {
  QProcess tool;
  tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  tool.setStandardOutputFile(QProcess::nullDevice());
  tool.start(vkreg, {QStringLiteral("add"), key, QStringLiteral("/v"), name, QStringLiteral("/t"),
                     QStringLiteral("REG_EXPAND_SZ"), QStringLiteral("/d"), value, QStringLiteral("/f")});
  if (!tool.waitForFinished(30000)) {
    tool.kill();
    tool.waitForFinished(5000);
    return false;
  }
  return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}
