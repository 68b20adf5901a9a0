// The window list is walked from the topmost window down; titles are read as
// the ANSI window-text call gives them (the code page, at most 99
// characters). In debug mode every title seen is written to a file in the
// program folder, so that a maker's support person can see what was there.
#include "core/WindowWatchingModule.h"

#include <QStringList>
#include <QVector>

#include "core/ConstantsModule.h"
#include "core/ProcessValues.h"
#include "core/StringTable.h"
#include "core/VbRuntime.h"
#include "platform/files/SafeFile.h"
#include "platform/files/VirtualDrive.h"
#include "platform/registry/Windows1252.h"
#include "platform/x11/WindowList.h"

namespace WindowWatchingModule {
namespace {
constexpr int MaxPairs = 1001;
constexpr int TitleCharacters = 99;

struct Pair {
  QString Pattern;
  QString Name;
};

QString TitleAsRead(const QString& title) {
  QString text = Windows1252::ToUnicode(Windows1252::FromUnicode(title).left(TitleCharacters));
  text = Vb::Trim(text);
  text.remove(QChar(0));
  return text;
}
}  // namespace

bool FindRunningProducts(QString& ListOfProducts, const QString& Table, quint32& FoundHwnd) {
  const QString defaultTable = Table.isEmpty() ? StringTable::LoadedString(StrRunningProductWindowTitles) : QString();
  if (Table.isEmpty() && defaultTable.isEmpty()) return false;

  const QStringList items = (Table.isEmpty() ? defaultTable : Table).split(u'|');
  QVector<Pair> pairs;
  for (int k = 0; k + 1 < items.size() && pairs.size() < MaxPairs; k += 2)
    pairs.append({Vb::LCase(items[k]), items[k + 1]});

  ListOfProducts = QString();

  // In debug mode the titles seen go to a file for a person to read; it
  // replaces the list of the previous search.
  QByteArray debugList;

  bool found = false;
  for (const TopLevelWindow& window : WindowList::Current().TopLevelWindows()) {
    const QString title = TitleAsRead(window.Title);
    const QString lowerTitle = Vb::LCase(title);
    for (Pair& pair : pairs) {
      if (title.isEmpty()) continue;
      if (DebugMode) debugList += Windows1252::FromUnicode(title) + "\r\n";
      if (pair.Pattern.isEmpty()) continue;
      if (!Vb::Like(lowerTitle, pair.Pattern).value_or(false)) continue;
      pair.Pattern.clear();
      if (!ListOfProducts.contains(pair.Name)) {
        if (!ListOfProducts.isEmpty()) ListOfProducts += QStringLiteral(" ,");
        ListOfProducts += pair.Name;
      }
      FoundHwnd = window.Handle;
      found = true;
    }
  }
  // The list is only for reading by a person; the search goes on without it.
  if (DebugMode)
    SafeFile::Replace(
        VirtualDrive::ToLinuxPath(ConstantsModule::GetProgramFolder() + QStringLiteral("ORVProductRunningDEBUG.txt")),
        debugList);
  return found;
}

}  // namespace WindowWatchingModule
