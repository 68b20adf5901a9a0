// The message block: "BEGIN MESSAGE", key lines of an upper-case key, "="
// and a value, "END MESSAGE". A value that is not a number of its field's
// kind leaves the field as it was; registry failures leave the counters
// changed in memory only.
#include "server/MessageFromORVServer.h"

#include <limits>

#include "core/ConstantsModule.h"
#include "core/GeneralFunctions.h"
#include "core/NumberedError.h"
#include "core/RegistryModule.h"
#include "core/StringTable.h"
#include "core/Variant.h"
#include "core/VbRuntime.h"
#include "server/ReplyBlockLine.h"

namespace {
constexpr qint32 kLastServerID = 999999;
constexpr qint32 kFirstUncountedID = 1000001;
constexpr double kDay2000 = 36526;  // 1 January 2000 as a day number

QString CounterPath(const char* kind, qint32 id) {
  return ConstantsModule::UserBaseKey + QStringLiteral("Messages\\") + QLatin1String(kind) + u'\\' +
         QString::number(id);
}

// An absent value reads as the default 0, and a read that throws NumberedError counts as 0 too, so
// a message starts out as unseen.
qint32 ReadCounter(const char* kind, qint32 id) {
  try {
    return RegistryModule::GetValueFromRegistry(CounterPath(kind, id), VarType::Long, false, Variant(0)).AsLong();
  } catch (const NumberedError&) {
    return 0;
  }
}

void StoreCounter(const char* kind, qint32 id, qint32 value) {
  try {
    RegistryModule::StoreStringInRegistry(CounterPath(kind, id), Variant::Long(value), true, false);
  } catch (const NumberedError&) {
    // A counter that cannot be stored still counts for this run.
  }
}

// One more, without running past the 32-bit range.
qint32 Incremented(qint32 v) { return v == std::numeric_limits<qint32>::max() ? v : v + 1; }

bool TakeValue(const QString& line, const char* key, QString& value) {
  return ReplyBlockLine::TakeKeyValue(line, QLatin1String(key), value);
}
}  // namespace

MessageFromORVServer::MessageFromORVServer() : SendDate(OleToDate(0)) {}

void MessageFromORVServer::ProcessInput(const QString& S, bool DontIncrementMessageViewedCounters) {
  if (done) return;

  if (S == QLatin1String("BEGIN MESSAGE")) {
    ID = -1;
    title.clear();
    Subtitle.clear();
    Contents.clear();
    Link.clear();
    LinkCaption = StringTable::GetResourceString(StrMoreInfo);
    SendDate = OleToDate(0);
    done = false;
    TimesToView = 1000000;
    TimesToClick = 1;
    SortOrder = NoSortOrder;
    return;
  }

  if (S == QLatin1String("END MESSAGE")) {
    done = true;
    DefectiveMessage = false;
    if (Vb::Trim(title).isEmpty()) {
      if (!Vb::Trim(Contents).isEmpty()) {
        title = Vb::Trim(Contents);
        Contents.clear();
      } else if (!Link.isEmpty()) {
        title = Vb::Trim(Link);
      } else {
        DefectiveMessage = true;
      }
    }
    return;
  }

  QString value;
  if (TakeValue(S, "TITLE=", value)) {
    title = value;
  } else if (TakeValue(S, "PRIORITY=", value)) {
    if (auto p = Variant(Vb::Val(value)).ToSingle()) Priority = *p;
  } else if (TakeValue(S, "SUBTITLE=", value)) {
    Subtitle = value;
  } else if (TakeValue(S, "LINKCAPTION=", value)) {
    LinkCaption = value;
  } else if (TakeValue(S, "CONTENTS=", value)) {
    value.replace(QStringLiteral("\\n"), QStringLiteral("\r\n"), Qt::CaseSensitive);
    value.replace(QStringLiteral("\\N"), QStringLiteral("\r\n"), Qt::CaseSensitive);
    Contents = value;
  } else if (TakeValue(S, "ID=", value)) {
    if (auto id = Variant(value).ToLong()) {
      ID = *id;
      LoadCountersAndCountView(DontIncrementMessageViewedCounters);
    }
  } else if (TakeValue(S, "TIMESTOVIEW=", value)) {
    if (auto n = Variant(value).ToLong()) TimesToView = *n;
  } else if (TakeValue(S, "TIMESTOCLICK=", value)) {
    if (auto n = Variant(value).ToLong()) TimesToClick = *n;
  } else if (TakeValue(S, "SORTORDER=", value)) {
    if (auto d = Variant(value).ToDouble()) SortOrder = *d;
  } else if (TakeValue(S, "SENDDATE=", value)) {
    try {
      SendDate = GeneralFunctions::ParseDateString(value);
    } catch (const NumberedError&) {
      SendDate = OleToDate(0);
    }
    if (SortOrder == NoSortOrder) SortOrder = -(DateToOle(SendDate) - kDay2000) / 10000;
  } else if (TakeValue(S, "LINK=", value)) {
    Link = Vb::Trim(value);
  }
}

void MessageFromORVServer::LoadCountersAndCountView(bool DontIncrementMessageViewedCounters) {
  // Outside 1 to 999999 the registry is not touched and both counters keep the values they had.
  if (ID > kLastServerID || ID <= 0) return;
  TimesViewed = ReadCounter("Viewed", ID);
  TimesClicked = ReadCounter("Clicked", ID);
  if (!DontIncrementMessageViewedCounters) {
    TimesViewed = Incremented(TimesViewed);
    StoreCounter("Viewed", ID, TimesViewed);
  }
}

bool MessageFromORVServer::HasBeenViewedEnough() const {
  // The view being shown is already counted by the "ID=" line, hence the strict comparison. With
  // TimesToView 3 the third view still passes and the fourth is too many, while with TimesToClick
  // 1 a single click is enough.
  return TimesClicked >= TimesToClick || TimesViewed > TimesToView;
}

void MessageFromORVServer::AcknowledgeClick() {
  if (ID >= kFirstUncountedID) return;
  // The count changes in memory first, so HasBeenViewedEnough sees the click even when storing it
  // fails.
  TimesClicked = Incremented(TimesClicked);
  StoreCounter("Clicked", ID, TimesClicked);
}
