// The value that the crash-safety writer (vkt-hivewriter) stores for its
// n-th write: n as a little-endian 32-bit number, repeated. A reader can
// tell from the bytes alone which write it sees and whether they are whole:
// a value torn between two writes, or cut short, belongs to no n.
#pragma once
#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <optional>

inline const QString kHivePayloadKey = QStringLiteral("Software\\Ostrevia\\CrashTest");

inline QByteArray HivePayload(quint32 n, int bytes) {
  QByteArray out(bytes - bytes % 4, '\0');
  for (int i = 0; i < out.size(); i += 4) qToLittleEndian(n, out.data() + i);
  return out;
}

// The n of a payload of that size; nothing when the bytes are no payload.
inline std::optional<quint32> HivePayloadNumber(const QByteArray& data, int bytes) {
  if (data.size() < 4) return std::nullopt;
  const quint32 n = qFromLittleEndian<quint32>(data.constData());
  if (data != HivePayload(n, bytes)) return std::nullopt;
  return n;
}
