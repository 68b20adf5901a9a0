// The side file VBPStemp.sig beside the hand-over file VBPStemp.dat: it
// carries the patches' signatures to the self-update copy, which reads the
// sequence from VBPStemp.dat, whose layout stays as it is for every reader.
//
// Format (ASCII, every line ending in LF, nothing else in the file):
//   VKTSIGS1
//   handover-sha256=<64 lower-case hex digits: SHA-256 of VBPStemp.dat>
//   patches=<count, decimal>
//   <index> <program signature or -> <database signature or ->
// with one line per patch, indexes 0, 1, ... in order, and "-" where the
// patch has no signature for that part. The hash ties the side file to the
// one hand-over file it was written with, so a side file left from another
// hand-over is refused.
#pragma once
#include <QString>

class PatchSequenceFromORVServer;

namespace PatchSignatureFile {

// The temporary folder and "VBPStemp.sig".
QString SideFilePath();

// Writes the side file for the hand-over file just saved (both Windows
// paths), replacing an older one. Throws NumberedError 75 when the
// hand-over file cannot be read or the side file cannot be written; no
// partial side file is left.
void SaveSideFile(const PatchSequenceFromORVServer& Sequence, const QString& HandOverFile, const QString& SideFile);

// Gives the patches of Sequence (just loaded from HandOverFile) the
// signatures of the side file. Anything out of place (a missing file, a
// foreign or damaged line, another hand-over file's hash, a patch count
// that is not the sequence's, a malformed signature) refuses the whole file:
// False, Why says what, and every signature of the sequence is empty, so a
// signed installation refuses the patches.
bool LoadSideFile(PatchSequenceFromORVServer& Sequence, const QString& HandOverFile, const QString& SideFile,
                  QString* Why = nullptr);

}  // namespace PatchSignatureFile
