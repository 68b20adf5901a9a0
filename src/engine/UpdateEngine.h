// The state of one run of the utility and the procedures that fill it: the
// installed product's identity read from the registry, the messages and
// patch sequences the server offers for it, the sequence to offer, and the
// questions the start-up dispatch, the front page and the pop-ups ask of
// them. The main window owns one engine for the life of the process and
// shows its members under these names; everything the engine must show
// goes through the window's EngineView, so the engine itself holds no
// widget and runs headless in the tests.
#pragma once
#include <QString>
#include <QVector>
#include <memory>
#include <optional>

#include "core/KeyedList.h"
#include "server/MessageFromORVServer.h"
#include "server/PatchSequenceFromORVServer.h"

class EngineView;
class ORVWebTool;
enum class ZOrder;

class UpdateEngine {
 public:
  using MessageList = KeyedList<std::shared_ptr<MessageFromORVServer>>;
  using PatchSequenceList = KeyedList<std::shared_ptr<PatchSequenceFromORVServer>>;

  // WebTool is the window's one HTTP client; both outlive the engine.
  UpdateEngine(ORVWebTool& WebTool, EngineView& View);
  UpdateEngine(const UpdateEngine&) = delete;
  UpdateEngine& operator=(const UpdateEngine&) = delete;

  // Product identity and location, as sent to the server. MID has no
  // source in this system and stays empty unless one is supplied.
  QString UserName;
  QString MID;
  QString ProductCode;
  QString MarketingVariant;
  QString DevelopmentVariant;
  QString VersionString;
  QString VKTVersionString;
  QString ProductName;
  QString Country;
  QString Province;
  QString City;
  QString Language;      // what the server is asked in
  QString TrueLanguage;  // what the user chose
  QString MVariantsAndVersionsOfOtherProducts;
  QString HWSignature;
  QString LastCheck;                // date and time of the last patch query, as stored
  double MinTimeBetweenChecks = 0;  // days

  // Current messages and the history, in reply order. Each list is none
  // until its first query (the download command asks the server only for
  // a list that does not exist yet); a query replaces it with a new one.
  std::optional<MessageList> MessagesFromORVServer;
  std::optional<MessageList> OldMessagesFromORVServer;
  // Offers for the product and for the utility itself, in reply order.
  std::optional<PatchSequenceList> PatchSequencesFromORVServer;
  std::optional<PatchSequenceList> VKTPatchSequencesFromORVServer;
  // The offer shown and installed; empty when there is none.
  std::shared_ptr<PatchSequenceFromORVServer> BestPatchSequence;

  // Run and screen flags.
  bool CONNECTFAILED = false;
  bool CANCELED = false;
  bool FINISHEDUPDATE = false;
  bool SHOWINGHISTORY = false;
  bool SHOWINGHISTORYDETAILS = false;
  bool PATCHFAILEDTOUPGRADEVERSION = false;
  bool TRACKINGINFOTRANSMITED = false;
  bool PATCHEDPRODUCTSUCCESSFULLY = false;
  bool FORCEDUSERTOCLOSEPRODUCT = false;
  bool PATCHINPROGRESS = false;
  bool DEBUGSKIP = false;
  bool FinishedStartup = false;
  // While False, reading a server message counts one view of it; every
  // message query sets it True, so only the first query of an interactive
  // process counts views.
  bool DontIncrementMessageViewedCounters = false;

  // --- work under way ---
  // Every wait of a run and of a server step pumps the window's events, so
  // the window's actions are carried out inside whatever is under way.
  // WorkInProgress is True while a run (PATCHINPROGRESS) or server work of
  // any caller (the start-up tick, a refresh, the download command, an
  // action of the window that asks the server) is under way; the window then
  // takes no action that would start more (TrellanForm::Dispatch).
  bool WorkInProgress() const { return PATCHINPROGRESS || workDepth_ > 0; }
  // Marks server work under way for as long as it lives; scopes nest.
  class WorkScope {
   public:
    explicit WorkScope(int& Depth) : depth_(&Depth) { ++*depth_; }
    WorkScope(WorkScope&& Other) noexcept : depth_(Other.depth_) { Other.depth_ = nullptr; }
    WorkScope(const WorkScope&) = delete;
    WorkScope& operator=(const WorkScope&) = delete;
    WorkScope& operator=(WorkScope&&) = delete;
    ~WorkScope() {
      if (depth_) --*depth_;
    }

   private:
    int* depth_;
  };
  [[nodiscard]] WorkScope BeginWork() { return WorkScope(workDepth_); }

  // --- what is installed, and the settings the run starts from ---
  // Fills the identity fields, ProductGroup and RandomID from the registry.
  // Without a product group it reports status 3 and closes the utility.
  void ReadInstalledProductInfo();
  // Ends an automatic or quiet run (status 0) when the last patch query is
  // more recent than the product's check interval. Only the first call in
  // the process tests anything: later ones would always find the query
  // just made by this very run.
  void CheckIfMinTimePassed();
  // Language = TrueLanguage when the server lists it, else the server's
  // default language.
  void SelectSupportedLanguage();
  // The server settings fetch of the start-up: the table is stored, the
  // language chosen from it, then the string overrides for that language
  // taken.
  void GetServerSettingsFromServer();

  // --- server queries ---
  void GetMessagesFromServer();
  // SpecificVersion comes back normalised; when it is not empty only the
  // sequences ending at that version are kept (product queries only).
  void GetPatchSequencesFromServer(QString& SpecificVersion, bool GetVKTPatches);
  void GetPatchSequencesFromServer(QString&& SpecificVersion, bool GetVKTPatches);
  // The cheapest sequence of one list, fewer patches winning a tie; empty
  // for an empty list. A speed of 0 becomes 5 and is written back.
  std::shared_ptr<PatchSequenceFromORVServer> GetBestPatchSequence(float& DownloadSpeedInKBperS, bool VKTPatches);
  // True, after showing the connection-failure screen, when the last
  // server step failed; the web client's errors go to stderr (and the debug
  // log) first, since the screen names no cause.
  bool ShowErrorMessages();
  // Every error entry of the web client, each as "What: entry", on stderr
  // and in the debug log.
  void LogWebToolErrors(const QString& What) const;

  // --- availability (a list that does not exist yet counts as empty) ---
  bool PatchesOrMessagesExist() const;
  bool PatchesExist() const;
  bool CriticalPatchesExist() const;
  bool NewMessagesExist(qint16& Ret_NumberOfNewMessages) const;
  bool NewMessagesExist() const;
  bool CriticalMessagesExist(qint16& Ret_NumberOfCriticalMessages) const;
  bool CriticalMessagesExist() const;

  // --- user settings (kept by core/UserSettingsStore) ---
  qint16 GetUserSettingValue(const QString& settingname) const;
  bool GetUserSettingValueAsBool(const QString& settingname) const;
  void SaveUserSettingValue(const QString& settingname, qint16 value);

  // Positions in MessagesFromORVServer (1-based), highest SortOrder first;
  // entry k - 1 holds the k-th position. Left as it was by a query that
  // found no current message.
  const QVector<qint32>& MessageSortIndex() const { return messageSortIndex_; }

  // --- the start-up tick and closing (StartupSequence.cpp) ---
  // The server part of the start-up, run once by the tick of the window's
  // start-up timer (the window switches the timer off before and draws the
  // settings button, the captions and the topmost layer after): the
  // reachability check, the product state, the server settings, then the
  // copy's run of the utility's own patches (which ends the process), the
  // return from the copy (FinishedStartup) or the refresh. An unreachable
  // server puts up the connection-failure screen instead.
  void RunStartupSequence();
  // The first step of the start-up: while the batch runner of an earlier
  // run.bat lives (a run killed while its patch ran), an automatic or quiet
  // start ends at once with status 3 (it cannot check), and an interactive
  // one waits for it on the running screen until it ends or the window is
  // closed, so that the installed versions it then reads are those the
  // patch left and the patch is never offered and run a second time.
  // Markers that a killed run left are removed once no runner is alive.
  void WaitForEarlierPatchRun();
  // The server setting MinimumTimeBetweenChecks (default the current
  // MinTimeBetweenChecks), kept for the throttle of the next run. A value
  // that is no sane interval is not taken (a line on stderr says so) and
  // the stored one stays.
  void StoreCheckInterval();
  // The longest check interval taken from the server or the registry, in
  // days: beyond it one reply could stop every later automatic check.
  static constexpr double MaxCheckIntervalDays = 30;
  // A finite number of days from 0 to MaxCheckIntervalDays.
  static bool IsSaneCheckInterval(double Days);
  // The decisions of closing the utility, behind the window's CloseUtility:
  // asks first while a patch runs and returns when the user keeps it
  // running; otherwise removes the subclassing, hides the window, restarts
  // the product when that is due (status 2 reported and not told to stay
  // open: at once; a product the user was made to close: when the user
  // wants it) and ends the process.
  void CloseUtility();
  // The connection-failure screen's ending of an automatic or quiet run:
  // status 3 and the utility closed. Does nothing in an interactive run.
  void EndBackgroundRunAfterConnectFailure();
  // True once the check-interval throttle, the installed-state reader or a
  // background start that met an earlier patch run has closed the utility
  // to end the run. Their CloseUtility ends the process; should it come
  // back, nothing of that run may go on.
  bool RunEnded() const { return runEnded_; }

  // --- the refresh sequence (RefreshSequence.cpp) ---
  // Brings the window up to date with the server: the product state, the
  // usage report (once per process), the messages, the utility's own and the
  // product's sequences, and the offer on the front panel. Sets
  // FinishedStartup at its end; a failed server step stops it on the
  // connection-failure screen.
  void RefreshAllDataFromServer();
  // The front panel's estimate line for an offered sequence ("download
  // size:350 Kbytes.", or the estimated time when the server asks for it).
  static QString EstimateLine(PatchSequenceFromORVServer& Sequence);

  // --- the download command and the self-update hand-off (DownloadCommand.cpp) ---
  // The one command that turns the offer into an installation (the DOWNLOAD
  // button, a version button, the return from the copy): hands the
  // utility's own patches to the copy clone.exe and ends the process, or
  // tells the product window and runs the best sequence for the product;
  // after an automatic run that patched the product it restarts the product
  // and ends the process.
  void DownloadPatches(bool OnlyIfCritial, QString SpecificVersion);
  // Starts the calling product again from its own command (TargetProductPath).
  void RestartProduct();
  // The run of the copy clone.exe: the hand-over file's sequence is run as
  // the utility's own update, then the installed utility is started again
  // with the return flag and the window closes the utility.
  void RunSelfUpdateCopy();
  // The Press of CancelButton: the runner notices CANCELED at its next check.
  void CancelButton_Press();

  // --- the patch runner (PatchRunner.cpp) ---
  // Downloads every file of the sequence, runs its patches one after another
  // and checks that each moved the recorded version on. Ends in the success
  // ending (FINISHEDUPDATE), the failure ending (the cancelled screen,
  // CANCELED) or a server-error stop (the connection-failure screen).
  void DownloadAndExecutePatchSequence(std::shared_ptr<PatchSequenceFromORVServer> PatchSequence, bool IsSelfUpdate);

  // --- closing the maker's running products, and the notice before patching (RunningProducts.cpp) ---
  // True when no product of the maker is running, or the user closed them
  // all; False when the user gave up on the close-products overlay.
  bool WaitForRunningProductsToClose(bool NoMessageBox);
  // The pop-up that tells how many patches will run and how many of them
  // need the user's clicks, when the server settings and the count ask for it.
  void NotifyOfMultipleNonSilentPatchesIfNeeded();
  // The non-silent patches of BestPatchSequence; PatchListString receives the
  // numbered titles, "|" between them.
  qint16 CountNonSilentPatches(QString& PatchListString) const;
  // The two buttons of the close-products overlay.
  void ProceedWithUpgradeBtn_Press();
  void CancelUpgradeBtm_Press();

 private:
  friend class PatchRun;
  void SetMainWindowZOrder(ZOrder Order) const;
  // The answer of the close-products overlay; kept between calls.
  bool ProceedWithUpgrade = false;
  bool closeProductFrameShown_ = false;
  void SortMessagesBySortOrder();
  void MakeRandomID(const QString& Serial);
  QString ReadOtherProducts() const;
  QString InstallationValuePath(const QString& Name) const;

  ORVWebTool& ORVWebTool1;
  EngineView& view_;
  QVector<qint32> messageSortIndex_;
  bool minTimeChecked_ = false;
  // Open WorkScopes.
  int workDepth_ = 0;
  bool runEnded_ = false;
  // Reports Status and closes the utility, once, to end the run.
  void EndRunThroughCloseUtility(qint32 Status);
};
