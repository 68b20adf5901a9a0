// Writers of the hives killed in the middle of a write: the hive must read
// as before the write or as after it, never damaged, the lock of a killed
// writer must not hold up the next one, and the temporary files that killed
// writers leave must neither disturb later reads and writes nor pile up.
// The writers are real processes (vkt-hivewriter, vkreg) on the hives of a
// temporary prefix; they are stopped at each step of a write on purpose and
// killed at spread-out moments while two of them write at once.
#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtEndian>
#include <cstdio>
#include <memory>
#include <optional>

#include "platform/Wait.h"
#include "platform/files/VirtualDrive.h"
#include "platform/registry/RegFile.h"
#include "platform/registry/RegistryHive.h"
#include "support/HivePayload.h"
#include "support/StoredRegistryValue.h"
#include "support/TemporaryPrefix.h"

using namespace RegistryHive;

namespace {

constexpr int kBoundMs = 10000;

// One writer process and what it has reported so far.
class Writer {
 public:
  Writer(const QString& program, const QStringList& args, const QByteArray& crashAt = QByteArray()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!crashAt.isEmpty()) env.insert("VASKOR_HIVE_CRASH_AT", QString::fromLatin1(crashAt));
    process_.setProcessEnvironment(env);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput,
                     [this] { out_ += process_.readAllStandardOutput(); });
    process_.start(program, args);
  }
  ~Writer() {
    if (process_.state() != QProcess::NotRunning) Kill();
  }

  bool Started() { return process_.waitForStarted(kBoundMs); }
  // Ends it as a crash or a user would, at once and without any clean-up.
  void Kill() {
    process_.kill();
    Finish();
  }
  bool Finish() {
    const bool ended = process_.waitForFinished(kBoundMs);
    out_ += process_.readAllStandardOutput();
    return ended;
  }
  bool Crashed() const { return process_.exitStatus() == QProcess::CrashExit; }
  int ExitCode() const { return process_.exitCode(); }
  QString Errors() { return QString::fromLocal8Bit(process_.readAllStandardError()); }

  // The newest n it reported as written; its write had returned, so the
  // hive must hold at least that.
  std::optional<quint32> Confirmed() const {
    const QList<QByteArray> lines = out_.trimmed().split('\n');
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
      if (it->startsWith("wrote ")) return it->mid(6).toUInt();
    return std::nullopt;
  }

 private:
  QProcess process_;
  QByteArray out_;
};

QString HiveWriter() { return QStringLiteral(VASKOR_BIN_DIR "/vkt-hivewriter"); }
QString Vkreg() { return QStringLiteral(VASKOR_BIN_DIR "/vkreg"); }

QStringList WriterArgs(const QString& name, quint32 first, quint32 last, int bytes) {
  return {name, QString::number(first), QString::number(last), QString::number(bytes)};
}

class RegistryCrashSafetyTest : public PrefixTest {
 protected:
  void SetUp() override {
    PrefixTest::SetUp();
    ASSERT_TRUE(QFile::exists(HiveWriter())) << "build the vkt-hivewriter target first";
    ASSERT_TRUE(QFile::exists(Vkreg())) << "build the vkreg target first";
  }

  static QString HivePath() { return VirtualDrive::PrefixFolder() + "/system.reg"; }
  static QByteArray HiveBytes() {
    QFile f(HivePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }

  // The hive file read as a whole, without the registry layer's help: it
  // is whole REGEDIT4 text (a missing file is an empty hive).
  static bool HiveFileIsWhole() {
    QFile f(HivePath());
    if (!f.exists()) return true;
    if (!f.open(QIODevice::ReadOnly)) return false;
    return RegFile::Parse(f.readAll()).has_value();
  }

  static QStringList LeftoverTempFiles() {
    return QDir(VirtualDrive::PrefixFolder()).entryList({"system.reg.tmp-*"}, QDir::Files | QDir::Hidden);
  }

  // The n of the stored payload; none when the value is missing. Bytes that
  // belong to no write fail the test.
  static std::optional<quint32> StoredNumber(const QString& name, int bytes) {
    const auto [type, data] = StoredRegistryValue(HKEY_LOCAL_MACHINE, kHivePayloadKey, name);
    if (type == 0) return std::nullopt;
    EXPECT_EQ(type, REG_BINARY) << name.toStdString();
    const auto n = HivePayloadNumber(data, bytes);
    EXPECT_TRUE(n.has_value()) << name.toStdString() << ": " << data.size() << " bytes that no write made";
    return n;
  }

  static void Store(const QString& key, const QString& name, quint32 type, const QByteArray& data) {
    HKEY h = 0;
    ASSERT_EQ(CreateKey(HKEY_LOCAL_MACHINE, key, "0", KEY_ALL_ACCESS, &h), ERROR_SUCCESS);
    ASSERT_EQ(SetValue(h, name, type, data), ERROR_SUCCESS);
    CloseKey(h);
  }

  // The registry tool, as an installer would run it next: it must get the
  // lock and write within the bound.
  static void NextWriterSucceeds(const QString& name, int value) {
    Writer next(Vkreg(),
                {"add", "HKLM\\" + kHivePayloadKey, "/v", name, "/t", "REG_DWORD", "/d", QString::number(value), "/f"});
    ASSERT_TRUE(next.Started());
    ASSERT_TRUE(next.Finish()) << "the next writer was held up";
    ASSERT_FALSE(next.Crashed());
    ASSERT_EQ(next.ExitCode(), 0) << next.Errors().toStdString();
    QByteArray dword(4, '\0');
    qToLittleEndian<qint32>(value, dword.data());
    EXPECT_EQ(StoredRegistryValue(HKEY_LOCAL_MACHINE, kHivePayloadKey, name), std::make_pair(REG_DWORD, dword));
  }
};

TEST_F(RegistryCrashSafetyTest, AWriterStoppedAtAnyStepLeavesTheHiveAsBeforeOrAsAfter) {
  constexpr int kBytes = 4096;
  // Over an existing hive the stopped write is the payload's; as the very
  // first write it is the creation of the payload's key.
  const struct {
    const char* step;
    bool hiveExisted;
    bool landed;
    int leftovers;
  } cases[] = {
      {"locked", true, false, 0},       {"temp-half-written", true, false, 1}, {"temp-synced", true, false, 1},
      {"renamed", true, true, 0},       {"locked", false, false, 0},           {"temp-half-written", false, false, 1},
      {"temp-synced", false, false, 1}, {"renamed", false, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.step) + (c.hiveExisted ? ", over an existing hive" : ", as the first write"));
    TemporaryPrefix fresh;
    ASSERT_TRUE(fresh.IsValid());
    if (c.hiveExisted) {
      Store("Software\\Ostrevia\\Vaskor\\Settings", "ServerHost", REG_SZ, QByteArray("127.0.0.1\0", 10));
      Store(kHivePayloadKey, "Payload", REG_BINARY, HivePayload(1, kBytes));
    }
    const QByteArray before = HiveBytes();

    Writer stopped(HiveWriter(), WriterArgs("Payload", 2, 2, kBytes), c.step);
    ASSERT_TRUE(stopped.Started());
    ASSERT_TRUE(stopped.Finish());
    ASSERT_TRUE(stopped.Crashed()) << "the writer was not stopped at " << c.step;
    EXPECT_FALSE(stopped.Confirmed().has_value());

    EXPECT_TRUE(HiveFileIsWhole());
    const std::optional<quint32> expected = c.hiveExisted ? std::optional<quint32>(c.landed ? 2 : 1) : std::nullopt;
    EXPECT_EQ(StoredNumber("Payload", kBytes), expected);
    if (c.landed && !c.hiveExisted) {
      HKEY h = 0;
      EXPECT_EQ(OpenKey(HKEY_LOCAL_MACHINE, kHivePayloadKey, KEY_READ, &h), ERROR_SUCCESS);
      CloseKey(h);
    }
    if (!c.landed) {
      EXPECT_EQ(HiveBytes(), before) << "not a byte changed";
    }
    if (c.hiveExisted) {
      EXPECT_EQ(StoredRegistryValue(HKEY_LOCAL_MACHINE, "Software\\Ostrevia\\Vaskor\\Settings", "ServerHost"),
                std::make_pair(REG_SZ, QByteArray("127.0.0.1\0", 10)));
    }
    EXPECT_EQ(LeftoverTempFiles().size(), c.leftovers) << LeftoverTempFiles().join(' ').toStdString();

    // The next writer is not held up by the dead one's lock, keeps what the
    // hive held, and takes the dead one's temporary file away.
    NextWriterSucceeds("Next", 7);
    EXPECT_EQ(StoredNumber("Payload", kBytes), expected);
    EXPECT_TRUE(LeftoverTempFiles().isEmpty()) << LeftoverTempFiles().join(' ').toStdString();
    EXPECT_TRUE(HiveFileIsWhole());
  }
}

TEST_F(RegistryCrashSafetyTest, TwoWritersKilledAgainAndAgainNeverDamageTheHiveOrLoseAWrite) {
  // Big enough that a write takes some milliseconds, so that the spread-out
  // kills land in every part of it: reading, replacing, syncing, renaming.
  constexpr int kBytes = 32 * 1024;
  constexpr int kRounds = 60;
  constexpr int kSpreadMs = 45;
  const QString names[2] = {"A", "B"};
  quint32 next[2] = {1, 1};
  int unreportedWrites = 0;
  int roundsWithLeftovers = 0;
  QElapsedTimer total;
  total.start();

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::unique_ptr<Writer> writers[2];
    for (int w = 0; w < 2; ++w) {
      writers[w] = std::make_unique<Writer>(HiveWriter(), WriterArgs(names[w], next[w], next[w] + 1000000, kBytes));
      ASSERT_TRUE(writers[w]->Started());
    }
    // Both have written once: the lock and the temporary files of the
    // round before did not stop them.
    ASSERT_TRUE(Wait::PumpUntil([&] { return writers[0]->Confirmed() && writers[1]->Confirmed(); }, kBoundMs))
        << writers[0]->Errors().toStdString() << writers[1]->Errors().toStdString();

    // Each is killed at its own moment; until then this process reads the
    // hive as any other reader would, and sees every value whole and never
    // going back.
    const int killAt[2] = {(round * 17) % kSpreadMs, (round * 29 + 7) % kSpreadMs};
    quint32 seen[2] = {next[0] - 1, next[1] - 1};
    QElapsedTimer clock;
    clock.start();
    bool alive[2] = {true, true};
    while (alive[0] || alive[1]) {
      for (int w = 0; w < 2; ++w) {
        if (alive[w] && clock.elapsed() >= killAt[w]) {
          writers[w]->Kill();
          ASSERT_TRUE(writers[w]->Crashed());
          alive[w] = false;
        }
      }
      for (int w = 0; w < 2; ++w) {
        const auto n = StoredNumber(names[w], kBytes);
        ASSERT_TRUE(n.has_value()) << names[w].toStdString() << " is gone";
        EXPECT_GE(*n, seen[w]) << names[w].toStdString() << " went back";
        seen[w] = *n;
      }
      Wait::PumpOnce(1);
    }

    EXPECT_TRUE(HiveFileIsWhole());
    for (int w = 0; w < 2; ++w) {
      const quint32 confirmed = *writers[w]->Confirmed();
      const auto n = StoredNumber(names[w], kBytes);
      ASSERT_TRUE(n.has_value()) << names[w].toStdString() << " is gone";
      // As after the last reported write, or after the one it was killed
      // just after: nothing in between, and no other writer's write lost it.
      EXPECT_TRUE(*n == confirmed || *n == confirmed + 1)
          << names[w].toStdString() << " holds " << *n << ", the writer reported " << confirmed;
      if (*n == confirmed + 1) ++unreportedWrites;
      next[w] = *n + 1;
    }
    // At most the two just killed; those of earlier rounds went with the
    // first writes of this one.
    const QStringList leftovers = LeftoverTempFiles();
    EXPECT_LE(leftovers.size(), 2) << leftovers.join(' ').toStdString();
    if (!leftovers.isEmpty()) ++roundsWithLeftovers;
    if (HasFatalFailure()) return;
  }

  NextWriterSucceeds("Done", 1);
  EXPECT_TRUE(LeftoverTempFiles().isEmpty()) << LeftoverTempFiles().join(' ').toStdString();
  EXPECT_TRUE(HiveFileIsWhole());
  EXPECT_EQ(StoredNumber("A", kBytes), next[0] - 1);
  EXPECT_EQ(StoredNumber("B", kBytes), next[1] - 1);
  // Where the kills landed depends on the machine; shown, not required.
  std::printf("%d rounds in %lld ms; kills after an unreported write: %d, rounds that left temporary files: %d\n",
              kRounds, static_cast<long long>(total.elapsed()), unreportedWrites, roundsWithLeftovers);
}

}  // namespace
