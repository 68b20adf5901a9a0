// vkt-sign: the maker's tool for signed patches.
//
//   vkt-sign keygen PRIVATE_FILE
//       makes a new Ed25519 key pair, writes the private key (PKCS#8 PEM)
//       to PRIVATE_FILE, readable by its owner only, and prints the public
//       key text for the installations' Settings\PatchPublicKey. An existing
//       file is never overwritten.
//   vkt-sign sign PRIVATE_FILE [--file PATCHFILE] [--db DBFILE]
//                 --group GROUP --version VERSION [--args ARGS]
//       prints the lines PATCHSIG=... (with --file) and DBSIG=... (with
//       --db) to paste into the patch's block. VERSION and ARGS are written
//       as on the server (NEWVERSION= and COMMANDLINEARGS= values, silent
//       markers included); the tool signs what a client's patch record makes
//       of them.
//
// Paths are Linux paths. The private key is never printed. Exit status 0 on
// success, 1 on an error, 2 on wrong usage, with a message on stderr.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "server/PatchSignature.h"

namespace {
using namespace PatchSignature;

int Fail(const QString& message, int status = 1) {
  std::fprintf(stderr, "vkt-sign: %s\n", message.toLocal8Bit().constData());
  return status;
}

int Usage() {
  return Fail(QStringLiteral("usage: vkt-sign keygen PRIVATE_FILE\n"
                             "       vkt-sign sign PRIVATE_FILE [--file PATCHFILE] [--db DBFILE] "
                             "--group GROUP --version VERSION [--args ARGS]"),
              2);
}

void PrintLine(const QString& line) { std::printf("%s\n", line.toLocal8Bit().constData()); }

int KeyGen(const QString& privateFile) {
  const auto pair = GenerateKeyPair();
  if (!pair) return Fail(QStringLiteral("no key pair could be made"));
  const QByteArray path = QFile::encodeName(privateFile);
  // Created with owner-only rights from the start, so the key is never
  // readable by others, not even for a moment.
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0)
    return Fail(
        QStringLiteral("%1 cannot be created: %2").arg(privateFile, QString::fromLocal8Bit(std::strerror(errno))));
  bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
  const char* data = pair->PrivatePem.constData();
  qsizetype left = pair->PrivatePem.size();
  while (written && left > 0) {
    const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      written = false;
    else {
      data += n;
      left -= n;
    }
  }
  written = written && ::fsync(fd) == 0;
  written = (::close(fd) == 0) && written;
  if (!written) {
    ::unlink(path.constData());
    return Fail(QStringLiteral("%1 cannot be written").arg(privateFile));
  }
  PrintLine(EncodeBase64(pair->PublicRaw));
  return 0;
}

struct SignOptions {
  QString privateFile, file, db, group, version, args;
};

std::optional<SignOptions> ReadSignOptions(const QStringList& a) {
  if (a.size() < 3) return std::nullopt;
  SignOptions o;
  o.privateFile = a[2];
  bool hasGroup = false, hasVersion = false;
  for (qsizetype i = 3; i < a.size(); i += 2) {
    if (i + 1 >= a.size()) return std::nullopt;
    const QString& name = a[i];
    const QString& value = a[i + 1];
    if (name == QLatin1String("--file"))
      o.file = value;
    else if (name == QLatin1String("--db"))
      o.db = value;
    else if (name == QLatin1String("--group"))
      o.group = value, hasGroup = true;
    else if (name == QLatin1String("--version"))
      o.version = value, hasVersion = true;
    else if (name == QLatin1String("--args"))
      o.args = value;
    else
      return std::nullopt;
  }
  if (!hasGroup || !hasVersion) return std::nullopt;
  return o;
}

// One signature line for one file, or an error text.
std::optional<QString> SignedLine(const QByteArray& pem, SignedPart part, const QString& key, const QString& path,
                                  const SignOptions& o, QString& error) {
  const auto hash = FileSha256Hex(path, SafeFile::Links::Follow);
  if (!hash) {
    error = QStringLiteral("%1 cannot be read").arg(path);
    return std::nullopt;
  }
  const QByteArray text =
      CanonicalText(part, *hash, o.group, RecordVersionFromServerValue(o.version), RecordArgsFromServerValue(o.args));
  const auto signature = SignText(pem, text);
  if (!signature) {
    error = QStringLiteral("the private key cannot sign");
    return std::nullopt;
  }
  return key + EncodeBase64(*signature);
}

int Sign(const SignOptions& o) {
  if (o.file.isEmpty() && o.db.isEmpty()) return Fail(QStringLiteral("name a --file, a --db or both"), 2);
  if (o.group.isEmpty()) return Fail(QStringLiteral("the group is empty"), 2);
  // A patch without a version could never pass the rollback rule.
  if (RecordVersionFromServerValue(o.version).isEmpty()) return Fail(QStringLiteral("the version is empty"), 2);
  QFile keyFile(o.privateFile);
  if (!keyFile.open(QIODevice::ReadOnly)) return Fail(QStringLiteral("%1 cannot be opened").arg(o.privateFile));
  const QByteArray pem = keyFile.read(64 * 1024);
  if (!PublicKeyOfPrivate(pem)) return Fail(QStringLiteral("%1 holds no Ed25519 private key").arg(o.privateFile));
  QStringList lines;
  QString error;
  if (!o.file.isEmpty()) {
    const auto line = SignedLine(pem, SignedPart::Program, QStringLiteral("PATCHSIG="), o.file, o, error);
    if (!line) return Fail(error);
    lines << *line;
  }
  if (!o.db.isEmpty()) {
    const auto line = SignedLine(pem, SignedPart::Database, QStringLiteral("DBSIG="), o.db, o, error);
    if (!line) return Fail(error);
    lines << *line;
  }
  for (const QString& l : lines) PrintLine(l);
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  QStringList a;
  for (int i = 0; i < argc; ++i) a << QString::fromLocal8Bit(argv[i]);
  if (a.size() == 3 && a[1] == QLatin1String("keygen")) return KeyGen(a[2]);
  if (a.size() >= 2 && a[1] == QLatin1String("sign")) {
    const auto options = ReadSignOptions(a);
    if (!options) return Usage();
    return Sign(*options);
  }
  return Usage();
}
