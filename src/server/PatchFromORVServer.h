// One patch the server offers: what to download (a patch program and/or a
// database update), how to run it, how big and how important it is. Built
// line by line from a patch block of the GETPATCHES reply, or read from the
// hand-over file that passes the utility's own update to its copy.
#pragma once
#include <QIODevice>
#include <QString>

class PatchFromORVServer {
 public:
  QString NewVersion;  // normalised to five parts
  QString FileURL;     // empty: no program part
  QString DBFileURL;   // empty: no database update
  QString title;
  float Priority = 0;
  float Filesize_ = 0;      // kilobytes
  float Filesize_DB = 0;    // kilobytes
  QString CommandLineArgs;  // the silent markers removed
  bool done = false;
  // The maker's signatures of the program file and of the database file,
  // as text (PATCHSIG= and DBSIG=; see PatchSignature.h). Servers and peers
  // that do not sign send neither; they are not part of the hand-over file
  // but travel beside it (PatchSignatureFile.h).
  QString FileSignature;
  QString DBFileSignature;

  float Filesize() const { return Filesize_ + Filesize_DB; }
  // One trimmed, non-empty line between "BEGIN PATCH" and "END PATCH",
  // both included.
  void ProcessInput(const QString& S);

  // Whether the patch installs without asking the user: a silent marker, or
  // an argument fragment of the server settings SilentCommandLineArgs and,
  // with CountReducedBasicAsSilent, ReducedBasicCommandLineArgs (defaults
  // below when the server sends none).
  bool IsSilent(bool CountReducedBasicAsSilent) const;
  // The same test with the two fragment lists given ("|" between fragments).
  bool IsSilent(bool CountReducedBasicAsSilent, const QString& SilentCommandLineArgs,
                const QString& ReducedBasicCommandLineArgs) const;
  static inline const QString DefaultSilentCommandLineArgs = QStringLiteral("/s|/qn");
  static inline const QString DefaultReducedBasicCommandLineArgs = QStringLiteral("|/qb");

  bool HasDBPatch() const { return !DBFileURL.isEmpty(); }

  // The patch's record of the hand-over file. Writing leaves a failed write
  // recorded on the device; reading throws NumberedError for a damaged
  // record and then leaves the patch as it was.
  void SaveWithinFile(QIODevice& FF) const;
  void LoadFromWithinFile(QIODevice& FF);
  // The record alone in a file of its own (Windows path). SaveToFile throws
  // NumberedError when the file cannot be written, LoadFromFile when it
  // cannot be opened or read.
  void SaveToFile(const QString& FName) const;
  void LoadFromFile(const QString& FName);

 private:
  bool HasSilentSwitch = false;
  bool HasReducedBasicSwitch = false;
};
