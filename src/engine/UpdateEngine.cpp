// The installed-product state, the message and patch-sequence queries, the
// choice of the offer and the availability questions.
#include "engine/UpdateEngine.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringList>
#include <cmath>
#include <functional>

#include "core/CauseLog.h"
#include "core/CommandLineSwitches.h"
#include "core/ConstantsModule.h"
#include "core/GeneralFunctions.h"
#include "core/NumberedError.h"
#include "core/ProcessValues.h"
#include "core/RegistryModule.h"
#include "core/StatusFile.h"
#include "core/StringTable.h"
#include "core/UserSettingsStore.h"
#include "core/Variant.h"
#include "core/VbRuntime.h"
#include "engine/EngineView.h"
#include "server/ORVWebTool.h"
#include "server/ServerQuery.h"
#include "server/ServerSettingsModule.h"

namespace {

const QString NotFoundMarker = QStringLiteral("<NOTFOUND>");
const QString VKTProductGroup = QStringLiteral("VKTProductGroup");
// The single-precision value just below 1 (1 - 2^-23): a priority of 1
// is critical, 0.9 is not.
constexpr float DefaultCriticalPriority = 0.9999999f;
constexpr qint32 LastServerMessageID = 999999;
// The messages taken from one reply: far more than a person reads, few
// enough that a reply cannot make the query slow or the counters' hive big.
constexpr qint32 kMostMessagesAReply = 1000;

QString InstalledProductsKey() { return ConstantsModule::MachineBaseKey + QStringLiteral("Installed Products"); }

// The value name is the last part of the path: group G and name Version give "Installed
// Groups\G\Version" below the machine key.
QString GroupValuePath(const QString& Group, const QString& Name) {
  return ConstantsModule::MachineBaseKey + QStringLiteral("Installed Groups\\") + Group + u'\\' + Name;
}

// Every read of the installed state asks for text and raises nothing.
QString ReadText(const QString& Path, const QString& Default = QString()) {
  try {
    return RegistryModule::GetValueFromRegistry(Path, VarType::String, false, Variant(Default)).AsString();
  } catch (const NumberedError&) {
    // A failed read gives the same answer as the default, so callers cannot tell the two apart.
    return Default;
  }
}

// Only a NumberedError is swallowed here; another exception passes on to the caller.
void StoreValue(const QString& Path, const Variant& Value) {
  try {
    RegistryModule::StoreStringInRegistry(Path, Value, true, false);
  } catch (const NumberedError&) {
    // Each of these writes only helps a later run; the run goes on.
  }
}

// One step of the state reader: an error of its own leaves the fields it
// did not reach as they were and the next step runs.
void Step(const std::function<void()>& Body) {
  // Assignments made before the error stay in place, so a step that fills several fields can end
  // half done.
  try {
    Body();
  } catch (const std::exception&) {
  }
}

QString Normalized(const QString& Version) {
  return GeneralFunctions::NormalizeVersionString(Version, QStringLiteral("0"));
}

// The default for a missing LastCheck: an installation without one counts as checked about a day
// ago. An unattended run is then held back by a minimum of 7 days but not by one of half a day.
QString YesterdayText() { return GeneralFunctions::DateToString(Vb::Now().addDays(-1)); }

float SingleSetting(const char* Name, float Default) {
  return static_cast<float>(ServerSettingsModule::GetServerSettingValue(
                                QLatin1String(Name), static_cast<int>(VarType::Single), Variant::Single(Default))
                                .AsDouble());
}

QString TextSetting(const char* Name, const QString& Default) {
  return ServerSettingsModule::GetServerSettingValue(QLatin1String(Name), static_cast<int>(VarType::String),
                                                     Variant(Default))
      .AsString();
}

// A list that was never queried counts as 0, just like one whose query brought nothing.
template <typename List>
qint32 CountOf(const std::optional<List>& list) {
  return list ? list->Count() : 0;
}

// Milliseconds since the system started, wrapping like a 32-bit counter.
qint32 TickCount() {
  // The timer must be started before its distance from the clock's reference can be read. The cast
  // to 32 unsigned bits keeps the low part, so the signed result turns negative after about 24.9
  // days (2^31 milliseconds).
  QElapsedTimer timer;
  timer.start();
  return static_cast<qint32>(static_cast<quint32>(timer.msecsSinceReference()));
}

// The whole part of the number a text spells, when it fits a Long.
std::optional<qint32> WholePart(const QString& Text) {
  // Cutting before the conversion keeps it from rounding up: 12.9 gives 12 and -12.9 gives -12. A
  // text that is no number, or not a finite one, gives no value.
  const auto number = Vb::ParseNumber(Text);
  if (!number || !std::isfinite(*number)) return std::nullopt;
  return Vb::RoundToLong(std::trunc(*number));
}

// The stored interval in days: 0 when it is missing or no sane interval
// (one stored before the bound, or planted, must not stop every check).
double StoredCheckInterval(const QString& Text) {
  const std::optional<double> days = Vb::ParseNumber(Text);
  return days && UpdateEngine::IsSaneCheckInterval(*days) ? *days : 0.0;
}

}  // namespace

UpdateEngine::UpdateEngine(ORVWebTool& WebTool, EngineView& View) : ORVWebTool1(WebTool), view_(View) {}

// CurrentID names the installation's key, so it has to be set before a path is formed here.
QString UpdateEngine::InstallationValuePath(const QString& Name) const {
  return InstalledProductsKey() + u'\\' + CurrentID + u'\\' + Name;
}

// What the run starts from: the installed product's identity and group in the
// registry, the run's random id, the maker's other products, whether a check
// is due yet, and the server settings with the language they choose.

void UpdateEngine::ReadInstalledProductInfo() {
  QString serial;
  Step([&] { serial = ReadText(InstallationValuePath(QStringLiteral("Serial"))); });
  Step([&] { LastCheck = ReadText(InstallationValuePath(QStringLiteral("LastCheck")), YesterdayText()); });
  Step([&] {
    MinTimeBetweenChecks = StoredCheckInterval(ReadText(InstallationValuePath(QStringLiteral("MinTimeBetweenChecks"))));
  });
  Step([&] {
    const QString hwSigPath = ConstantsModule::MachineBaseKey + QStringLiteral("HWSig");
    if (!CmdHWSignature.isEmpty()) {
      HWSignature = CmdHWSignature;
      StoreValue(hwSigPath, Variant(HWSignature));
    } else {
      HWSignature = ReadText(hwSigPath, QStringLiteral("UNKNOWN"));
    }
  });

  // Outside the error-ignoring steps: closing the utility ends the process,
  // and nothing may swallow that.
  if ((Quiet || AutoRun) && !ReturnCloneMode) CheckIfMinTimePassed();
  if (runEnded_) return;

  ProductGroup = ReadText(InstallationValuePath(QStringLiteral("MProductGroup")));
  if (ProductGroup.isEmpty()) {
    EndRunThroughCloseUtility(StatusFile::StatusCodeFailed);
    return;
  }

  Step([&] {
    VKTVersionString = Normalized(ReadText(GroupValuePath(VKTProductGroup, QStringLiteral("VersionString"))));
    view_.ShowVKTVersion(VKTVersionString);
  });
  Step([&] {
    VersionString = Normalized(ReadText(GroupValuePath(ProductGroup, QStringLiteral("VersionString"))));
    if (VersionString.isEmpty())
      VersionString = Normalized(ReadText(GroupValuePath(ProductGroup, QStringLiteral("Version"))));
  });
  Step([&] {
    DevelopmentVariant = ReadText(InstallationValuePath(QStringLiteral("DevelopmentVariant")));
    MarketingVariant = ReadText(InstallationValuePath(QStringLiteral("MarketingVariant")));
    ProductCode = ReadText(InstallationValuePath(QStringLiteral("ProductCode")));
    ProductName = ReadText(InstallationValuePath(QStringLiteral("ProductName")),
                           StringTable::GetResourceString(StrDefaultProductName));
  });
  Step([&] {
    qint32 stored = 0;
    try {
      stored = RegistryModule::GetValueFromRegistry(ConstantsModule::MachineBaseKey + QStringLiteral("RandomID"),
                                                    VarType::Long, false, Variant::Long(0))
                   .AsLong();
    } catch (const NumberedError&) {
    }
    RandomID = stored;
    if (RandomID == 0) MakeRandomID(serial);
  });
  Step([&] {
    const QString& user = ConstantsModule::UserBaseKey;
    Country = ReadText(user + QStringLiteral("Country"), NotFoundMarker);
    Province = ReadText(user + QStringLiteral("Province"));
    City = ReadText(user + QStringLiteral("City"));
    UserName = ReadText(user + QStringLiteral("UserName"));
    Language = Vb::UCase(Vb::Trim(ReadText(user + QStringLiteral("Language"))));
    if (Country == NotFoundMarker) {
      const QString& machine = ConstantsModule::MachineBaseKey;
      Country = ReadText(machine + QStringLiteral("Country"));
      Province = ReadText(machine + QStringLiteral("Province"));
      City = ReadText(machine + QStringLiteral("City"));
      UserName = ReadText(machine + QStringLiteral("UserName"));
      Language = Vb::UCase(Vb::Trim(ReadText(machine + QStringLiteral("Language"), Language)));
    }
  });
  Step([&] {
    TrueLanguage = Language;
    SelectSupportedLanguage();
  });
  Step([&] { MVariantsAndVersionsOfOtherProducts = ReadOtherProducts(); });
}

// Mixes what differs between machines and installations into one number;
// a part that cannot be formed (or does not fit 32 bits) is left out.
void UpdateEngine::MakeRandomID(const QString& Serial) {
  qint32 id = TickCount();
  // The random factor lies from 0 up to but not including 1, so the product stays well inside 32
  // bits.
  if (const auto mix = Vb::RoundToLong(QRandomGenerator::global()->generateDouble() * 103942030.0)) id ^= *mix;
  if (const auto mix = Vb::RoundToLong(Vb::Val(ProductCode))) id ^= *mix;
  // The first two characters of the serial are dropped, then eight from each end are used without
  // hyphens. For "AB1234-567890" the tail is "1234-567890": its left part "1234-567" gives 1234567
  // and its right part "4-567890" gives 4567890.
  const QString tail = Serial.mid(2);
  if (const auto mix = WholePart(tail.left(8).remove(u'-'))) id ^= *mix;
  if (const auto mix = WholePart(tail.right(8).remove(u'-'))) id ^= *mix;
  // Without its V and dots the version reads as one number: "V2.1.30" becomes 2130. If other
  // letters remain and it is no number, it is left out.
  QString digits = VersionString;
  digits.remove(u'V').remove(u'.');
  if (const auto number = Vb::ParseNumber(digits))
    if (const auto mix = Vb::RoundToLong(*number)) id ^= *mix;
  RandomID = id;
  // If this write fails, the number lasts only until the next ReadInstalledProductInfo, which
  // finds 0 and makes another.
  StoreValue(ConstantsModule::MachineBaseKey + QStringLiteral("RandomID"), Variant::Long(RandomID));
}

// Builds a flat list of alternating variants and versions, for example "A|v1|B|UNKNOWNVERSION",
// which the queries send as OT and the usage report as part of IP.
QString UpdateEngine::ReadOtherProducts() const {
  QStringList pairs;
  const RegistryModule::QueryResult products = RegistryModule::QueryFromRegistry(InstalledProductsKey(), 2, false);
  if (products.IsEmpty) return QString();
  for (const QString& name : products.Names) {
    // The current installation is left out because its variant and version travel in parameters of
    // their own.
    if (name.isEmpty() || name == CurrentID) continue;
    const QString productKey = InstalledProductsKey() + u'\\' + name + u'\\';
    const QString variant = ReadText(productKey + QStringLiteral("MarketingVariant"));
    // A product without a variant is skipped whole, and a missing version gets a placeholder
    // below, so the list keeps its strict pairs.
    if (variant.isEmpty()) continue;
    const QString group = ReadText(productKey + QStringLiteral("MProductGroup"));
    QString version = Normalized(ReadText(GroupValuePath(group, QStringLiteral("VersionString"))));
    if (version.isEmpty()) version = QStringLiteral("UNKNOWNVERSION");
    pairs << variant << version;
  }
  return pairs.join(u'|');
}

void UpdateEngine::CheckIfMinTimePassed() {
  if (minTimeChecked_) return;
  minTimeChecked_ = true;
  if (DebugMode) return;

  LastCheck = ReadText(InstallationValuePath(QStringLiteral("LastCheck")), YesterdayText());
  MinTimeBetweenChecks = StoredCheckInterval(ReadText(InstallationValuePath(QStringLiteral("MinTimeBetweenChecks"))));

  QDateTime last;
  try {
    last = GeneralFunctions::ParseDateString(LastCheck);
  } catch (const NumberedError&) {
    // A text this machine cannot read (its date format changed) lets the
    // check go ahead.
    return;
  }
  const double sinceLastCheck = static_cast<double>(last.msecsTo(Vb::Now())) / 86400000.0;
  if (sinceLastCheck >= 0 && sinceLastCheck < MinTimeBetweenChecks)
    EndRunThroughCloseUtility(StatusFile::StatusCodeNone);
}

void UpdateEngine::EndRunThroughCloseUtility(qint32 Status) {
  // A run that had to end reports once and closes once: its status must not
  // be overwritten by a later exit of the same run.
  if (runEnded_) return;
  // The flag is set before anything else happens, so a call that comes back here while the utility
  // closes returns at once. The status is written before CloseUtility because that call ends the
  // process.
  runEnded_ = true;
  StatusFile::WriteStatusToMessageFile(Status);
  view_.CloseUtility();
}

void UpdateEngine::SelectSupportedLanguage() {
  // Starting from the installed language each time lets a language rejected under an earlier list
  // come back when a newer list contains it.
  Language = TrueLanguage;
  const QString list = TextSetting("SupportedLanguageList", QStringLiteral("ENGLISH"));
  // The commas around both texts allow only whole entries to match: "FRENC" is not found in
  // "ENGLISH,FRENCH". Case is ignored, but a blank after a comma in the list would prevent a
  // match.
  const bool supported = Vb::UCase(u',' + list + u',').contains(Vb::UCase(u',' + Language + u','));
  // An empty language needs its own test, because ",," would be found in an empty list.
  if (TrueLanguage.isEmpty() || !supported)
    Language = Vb::UCase(Vb::Trim(TextSetting("DefaultLanguage", QStringLiteral("ENGLISH"))));
}

void UpdateEngine::GetServerSettingsFromServer() {
  // The language is passed as a function rather than a value, so it is chosen from the settings in
  // force when the module calls it, not from those held before the query.
  ServerSettingsModule::GetServerSettingsFromServer(ORVWebTool1, CurrentID, MID, ProductCode, MarketingVariant, [this] {
    SelectSupportedLanguage();
    return Language;
  });
}

// The maker's messages for this product, asked for from the server and kept
// in the order the server gives them to sort by.

void UpdateEngine::GetMessagesFromServer() {
  MessagesFromORVServer.emplace();
  OldMessagesFromORVServer.emplace();

  ORVWebTool1.QueryPerl(ServerQuery::ScriptBaseURL() + QStringLiteral("trlnquery.pl"),
                        {QStringLiteral("OP=GETMSG"), QStringLiteral("SN=") + CurrentID, QStringLiteral("MID=") + MID,
                         QStringLiteral("PC=") + ProductCode, QStringLiteral("MG=") + ProductGroup,
                         QStringLiteral("MV=") + MarketingVariant, QStringLiteral("DV=") + DevelopmentVariant,
                         QStringLiteral("VS=") + VersionString, QStringLiteral("CO=") + Country,
                         QStringLiteral("CI=") + City, QStringLiteral("LA=") + Language,
                         QStringLiteral("OT=") + MVariantsAndVersionsOfOtherProducts,
                         QStringLiteral("HWS=") + HWSignature});
  if (ORVWebTool1.ErrorsCount() != 0) return;

  // The view counters of the whole reply go to the hive in one write.
  const RegistryModule::WriteBatch counters;
  std::shared_ptr<MessageFromORVServer> open;
  qint32 begun = 0;
  const qint32 count = ORVWebTool1.PerlResultsCount();
  for (qint32 i = 0; i < count; ++i) {
    const QString line = Vb::Trim(ORVWebTool1.PerlResult(i));
    if (line.isEmpty()) continue;
    if (line == QLatin1String("BEGIN MESSAGE")) {
      if (begun++ == kMostMessagesAReply) {
        CauseLog::Write(QStringLiteral("the message reply holds more than %1 messages; the rest is ignored")
                            .arg(kMostMessagesAReply));
        break;
      }
      open = std::make_shared<MessageFromORVServer>();
    }
    if (!open) continue;
    open->ProcessInput(line, DontIncrementMessageViewedCounters);
    if (line == QLatin1String("END MESSAGE")) {
      if (open->HasBeenViewedEnough())
        OldMessagesFromORVServer->Add(open);
      else
        MessagesFromORVServer->Add(open);
      open.reset();
    }
  }

  DontIncrementMessageViewedCounters = true;
  SortMessagesBySortOrder();
}

// A stable bubble sort on the index: equal sort orders keep reply order.
void UpdateEngine::SortMessagesBySortOrder() {
  const qint32 n = CountOf(MessagesFromORVServer);
  if (n == 0) return;
  messageSortIndex_.resize(n);
  // The index holds item numbers counted from 1, while its own positions count from 0. The
  // messages stay where they are in the list; only the index is rearranged.
  for (qint32 i = 0; i < n; ++i) messageSortIndex_[i] = i + 1;
  const auto sortOrderAt = [this](qint32 k) { return MessagesFromORVServer->Item(messageSortIndex_[k])->SortOrder; };
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (qint32 k = 0; k + 1 < n; ++k) {
      // The highest sort order moves to the front: orders 1, 3, 2 give the index 2, 3, 1. The
      // strict comparison leaves equal neighbours alone, which keeps their order and also lets the
      // loop end.
      if (sortOrderAt(k) < sortOrderAt(k + 1)) {
        std::swap(messageSortIndex_[k], messageSortIndex_[k + 1]);
        swapped = true;
      }
    }
  }
}

// The patch sequences the server offers for what is installed, the one the
// run takes, and the web client's errors of those queries.

void UpdateEngine::GetPatchSequencesFromServer(QString& SpecificVersion, bool GetVKTPatches) {
  SpecificVersion = Normalized(SpecificVersion);
  PatchSequenceList& target = (GetVKTPatches ? VKTPatchSequencesFromORVServer : PatchSequencesFromORVServer).emplace();

  // The utility's own query never asks for a version: the requested one
  // belongs to the product.
  const QString requested = GetVKTPatches ? QString() : SpecificVersion;
  QStringList params{QStringLiteral("OP=GETPATCHES"),
                     QStringLiteral("SN=") + CurrentID,
                     QStringLiteral("MID=") + MID,
                     QStringLiteral("PC=") + (GetVKTPatches ? QStringLiteral("VKT") : ProductCode),
                     QStringLiteral("MG=") + (GetVKTPatches ? VKTProductGroup : ProductGroup),
                     QStringLiteral("MV=") + MarketingVariant,
                     QStringLiteral("DV=") + DevelopmentVariant,
                     QStringLiteral("VS=") + (GetVKTPatches ? VKTVersionString : VersionString)};
  if (!requested.isEmpty()) params << QStringLiteral("GV=") + requested;
  params << QStringLiteral("CO=") + Country << QStringLiteral("PR=") + Province << QStringLiteral("CI=") + City
         << QStringLiteral("LA=") + Language << QStringLiteral("OT=") + MVariantsAndVersionsOfOtherProducts
         << QStringLiteral("HWS=") + HWSignature << QString();
  ORVWebTool1.QueryPerl(ServerQuery::ScriptBaseURL() + QStringLiteral("trlnquery.pl"), params);
  if (ORVWebTool1.ErrorsCount() != 0) return;

  QStringList lines;
  const qint32 count = ORVWebTool1.PerlResultsCount();
  for (qint32 i = 0; i < count; ++i) lines << ORVWebTool1.PerlResult(i);
  for (const auto& sequence : PatchSequenceFromORVServer::ReadSequencesFromReply(lines, requested))
    target.Add(sequence);

  if (!GetVKTPatches) BestPatchSequence.reset();
  StoreValue(InstallationValuePath(QStringLiteral("LastCheck")), Variant(GeneralFunctions::DateToString(Vb::Now())));
}

// Lets callers pass a temporary such as QString(). Inside, the named parameter is an lvalue, so
// the call goes to the other overload and not back to this one.
void UpdateEngine::GetPatchSequencesFromServer(QString&& SpecificVersion, bool GetVKTPatches) {
  GetPatchSequencesFromServer(SpecificVersion, GetVKTPatches);
}

std::shared_ptr<PatchSequenceFromORVServer> UpdateEngine::GetBestPatchSequence(float& DownloadSpeedInKBperS,
                                                                               bool VKTPatches) {
  const auto& list = VKTPatches ? VKTPatchSequencesFromORVServer : PatchSequencesFromORVServer;
  std::shared_ptr<PatchSequenceFromORVServer> best;
  if (!list) return best;
  float bestCost = 0;
  for (const auto& sequence : *list) {
    if (!sequence) continue;
    const float cost = sequence->EstimateCostInSeconds(DownloadSpeedInKBperS);
    if (!best || cost < bestCost || (cost == bestCost && sequence->NumPatches() < best->NumPatches())) {
      best = sequence;
      bestCost = cost;
    }
  }
  return best;
}

bool UpdateEngine::ShowErrorMessages() {
  if (ORVWebTool1.ErrorsCount() == 0) return false;
  LogWebToolErrors(QStringLiteral("the server could not be reached or answered wrongly"));
  view_.ShowConnectFailedScreen();
  return true;
}

void UpdateEngine::LogWebToolErrors(const QString& What) const {
  for (qint16 i = 1; i <= ORVWebTool1.ErrorsCount(); ++i)
    CauseLog::Write(What + QStringLiteral(": ") + ORVWebTool1.ErrorMessage(i));
}

// Whether there is anything to show: patches, critical ones, new and
// critical messages.

bool UpdateEngine::PatchesOrMessagesExist() const { return PatchesExist() || CountOf(MessagesFromORVServer) > 0; }

bool UpdateEngine::PatchesExist() const {
  return CountOf(VKTPatchSequencesFromORVServer) > 0 || CountOf(PatchSequencesFromORVServer) > 0;
}

bool UpdateEngine::CriticalPatchesExist() const {
  // The loop goes over pointers so that the lists are not copied; the double star below unwraps
  // first the pointer, then the optional.
  for (const auto* list : {&PatchSequencesFromORVServer, &VKTPatchSequencesFromORVServer}) {
    if (!*list) continue;
    for (const auto& sequence : **list) {
      if (!sequence) continue;
      // The threshold itself already counts as critical. It is a server setting, so the answer can
      // change once new settings arrive.
      if (sequence->GetTotalPriority() >= SingleSetting("PatchCriticalPriorityValue", DefaultCriticalPriority))
        return true;
    }
  }
  return false;
}

// Only messages in the current list that have not been viewed yet are counted. The count is reset
// first, so it is 0 even when no list exists.
bool UpdateEngine::NewMessagesExist(qint16& Ret_NumberOfNewMessages) const {
  Ret_NumberOfNewMessages = 0;
  if (!MessagesFromORVServer) return false;
  for (const auto& message : *MessagesFromORVServer)
    if (message && message->TimesViewed == 0 && message->ID <= LastServerMessageID) ++Ret_NumberOfNewMessages;
  return Ret_NumberOfNewMessages > 0;
}

bool UpdateEngine::NewMessagesExist() const {
  qint16 count = 0;
  return NewMessagesExist(count);
}

// Uses a threshold of its own, separate from that for patches, and unlike the count of new
// messages it sets no limit on the ID.
bool UpdateEngine::CriticalMessagesExist(qint16& Ret_NumberOfCriticalMessages) const {
  Ret_NumberOfCriticalMessages = 0;
  if (!MessagesFromORVServer) return false;
  for (const auto& message : *MessagesFromORVServer)
    if (message && message->Priority >= SingleSetting("PopupCriticalPriorityValue", DefaultCriticalPriority))
      ++Ret_NumberOfCriticalMessages;
  return Ret_NumberOfCriticalMessages > 0;
}

bool UpdateEngine::CriticalMessagesExist() const {
  qint16 count = 0;
  return CriticalMessagesExist(count);
}

// The user's own settings, kept by core/UserSettingsStore.

qint16 UpdateEngine::GetUserSettingValue(const QString& settingname) const {
  // The engine keeps no copy of user settings; reads and writes go straight to the store.
  return UserSettingsStore::GetUserSettingValue(settingname);
}

bool UpdateEngine::GetUserSettingValueAsBool(const QString& settingname) const {
  return UserSettingsStore::GetUserSettingValueAsBool(settingname);
}

void UpdateEngine::SaveUserSettingValue(const QString& settingname, qint16 value) {
  UserSettingsStore::SaveUserSettingValue(settingname, value);
}
