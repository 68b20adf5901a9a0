// vkt-fetch: the web client as a program of its own. It fetches one URL to
// one file exactly as the patch runner does (asynchronously, polled until
// done), so that the download benchmark can time it, and read its peak
// memory, as a whole process beside another client.
//
//   vkt-fetch URL FILE
//
// The installation named by VASKOR_PREFIX gives the server host and port,
// as for the utility itself. Exit status 0 when the file is whole, 1 when
// the web client reported errors (printed on stderr), 2 bad arguments.
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

#include "platform/Wait.h"
#include "server/ORVWebTool.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 3) {
    std::fprintf(stderr, "usage: vkt-fetch URL FILE\n");
    return 2;
  }
  // The file as a path of drive Z:, which is the whole Linux tree.
  QString target = QFileInfo(args[2]).absoluteFilePath();
  target.replace(u'/', u'\\');
  target.prepend(QStringLiteral("Z:"));

  ORVWebTool tool;
  tool.ResetBytesRecievedCounter();
  tool.FetchFromURLtoFile(args[1], target, true);
  while (!tool.AsyncTransferDone()) Wait::PumpOnce();
  for (qint16 i = 1; i <= tool.ErrorsCount(); ++i) std::fprintf(stderr, "%s\n", qPrintable(tool.ErrorMessage(i)));
  return tool.ErrorsCount() == 0 ? 0 : 1;
}
