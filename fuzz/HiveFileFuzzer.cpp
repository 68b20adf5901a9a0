// The hive files: the REGEDIT4 reader and writer, and the registry layer
// reading a hive file that someone else left in the prefix. What the reader
// accepts must write back to text that reads the same; a hive the layer
// accepts must keep every key and value when a write goes through it, and
// one it refuses must never be overwritten.
//
// Input: the file.
#include <QFile>
#include <cstring>

#include "platform/registry/RegFile.h"
#include "platform/registry/RegistryHive.h"
#include "support/FuzzEnvironment.h"

namespace {

using namespace RegistryHive;

bool SameSections(const QVector<RegFile::Section>& a, const QVector<RegFile::Section>& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    if (a[i].KeyPath != b[i].KeyPath || a[i].Delete != b[i].Delete || a[i].ClassName != b[i].ClassName ||
        a[i].Values.size() != b[i].Values.size())
      return false;
    for (qsizetype j = 0; j < a[i].Values.size(); ++j) {
      const RegFile::Value& x = a[i].Values[j];
      const RegFile::Value& y = b[i].Values[j];
      if (x.Name != y.Name || x.Delete != y.Delete || (!x.Delete && (x.Type != y.Type || x.Data != y.Data)))
        return false;
    }
  }
  return true;
}

// Every key and value below the handle's key as one text, read through the
// layer the way the registry store reads it.
void Walk(HKEY key, const QString& path, QString& out, int depth) {
  quint32 subKeys = 0, values = 0;
  QString className;
  if (QueryInfoKey(key, &subKeys, &values, &className) != ERROR_SUCCESS) FuzzEnvironment::Fail("QueryInfoKey", path);
  out += QStringLiteral("[%1] %2\n").arg(path, className);
  for (quint32 i = 0; i < values; ++i) {
    QString name;
    quint32 type = 0;
    QByteArray bytes;
    if (EnumValue(key, i, &name, &type, &bytes) != ERROR_SUCCESS) FuzzEnvironment::Fail("EnumValue", path);
    quint32 size = 0;
    quint32 queried = 0;
    if (QueryValue(key, name, &queried, nullptr, &size) != ERROR_SUCCESS || size != static_cast<quint32>(bytes.size()))
      FuzzEnvironment::Fail("QueryValue size", path + u'\\' + name);
    QByteArray read(static_cast<qsizetype>(size) + 1, '\x5a');
    quint32 room = size;
    if (QueryValue(key, name, &queried, reinterpret_cast<unsigned char*>(read.data()), &room) != ERROR_SUCCESS ||
        read.left(size) != bytes || read.back() != '\x5a' || queried != type)
      FuzzEnvironment::Fail("QueryValue data", path + u'\\' + name);
    out += QStringLiteral("%1=%2:%3\n").arg(name).arg(type).arg(QString::fromLatin1(bytes.toHex()));
  }
  if (depth > 64) return;
  for (quint32 i = 0; i < subKeys; ++i) {
    QString name;
    if (EnumKey(key, i, &name) != ERROR_SUCCESS) FuzzEnvironment::Fail("EnumKey", path);
    HKEY child = 0;
    if (OpenKey(key, name, KEY_READ, &child) != ERROR_SUCCESS) FuzzEnvironment::Fail("OpenKey", path + u'\\' + name);
    Walk(child, path + u'\\' + name, out, depth + 1);
    CloseKey(child);
  }
}

QByteArray ReadBack(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzEnvironment::Start(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

  int errorLine = 0;
  const auto sections = RegFile::Parse(text, &errorLine);
  if (sections) {
    const QByteArray written = RegFile::Write(*sections);
    const auto again = RegFile::Parse(written);
    if (!again) FuzzEnvironment::Fail("written text does not read", QString::fromLatin1(written));
    if (!SameSections(*sections, *again)) FuzzEnvironment::Fail("written text reads differently");
  }

  const QString hive = FuzzEnvironment::PrefixFolder() + QStringLiteral("/user.reg");
  {
    QFile file(hive);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
      FuzzEnvironment::Fail("cannot write the hive", hive);
  }
  HKEY root = 0;
  const qint32 opened = OpenKey(HKEY_CURRENT_USER, QString(), KEY_ALL_ACCESS, &root);
  if (opened != ERROR_SUCCESS) {
    if (opened != ERROR_BADDB) FuzzEnvironment::Fail("unexpected result for a hive", QString::number(opened));
    HKEY created = 0;
    if (CreateKey(HKEY_CURRENT_USER, QStringLiteral("Software\\Probe"), QString(), KEY_ALL_ACCESS, &created) ==
        ERROR_SUCCESS)
      FuzzEnvironment::Fail("a damaged hive took a write");
    if (ReadBack(hive) != text) FuzzEnvironment::Fail("a damaged hive was overwritten");
    return 0;
  }
  QString before;
  Walk(root, QStringLiteral("HKCU"), before, 0);

  // A write through the layer serialises the whole hive again. (A hive that
  // holds the probe's name already is left to the other inputs.)
  quint32 probeSize = 0;
  if (QueryValue(root, QStringLiteral("FuzzProbe"), nullptr, nullptr, &probeSize) == ERROR_SUCCESS) {
    CloseKey(root);
    return 0;
  }
  if (SetValue(root, QStringLiteral("FuzzProbe"), REG_DWORD, QByteArray(4, '\1')) != ERROR_SUCCESS)
    FuzzEnvironment::Fail("a readable hive refused a write");
  if (DeleteValue(root, QStringLiteral("FuzzProbe")) != ERROR_SUCCESS) FuzzEnvironment::Fail("the probe is gone");
  QString after;
  Walk(root, QStringLiteral("HKCU"), after, 0);
  CloseKey(root);
  if (before != after) FuzzEnvironment::Fail("a write through the layer changed the hive", before + u'|' + after);
  return 0;
}
