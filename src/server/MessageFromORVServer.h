// One message of the maker to the user, built line by line from a message
// block of the server's GETMSG reply. The record keeps its view and click
// counters per user in the registry, so that the limits on how often a
// message is shown and clicked hold across runs.
#pragma once
#include <QDateTime>
#include <QString>

class MessageFromORVServer {
 public:
  MessageFromORVServer();

  QString title;
  QString Subtitle;
  QString Contents;    // CR LF line breaks
  QDateTime SendDate;  // day 0 (30 December 1899) until a block sets it
  QString Link;
  QString LinkCaption;
  float Priority = 0;
  bool done = false;
  bool DefectiveMessage = false;
  qint32 TimesToView = 0;
  qint32 TimesToClick = 0;
  double SortOrder = 0;
  // 1 to 999999: a server message with counters; above 1000000: local.
  qint32 ID = 0;
  bool ShowOKButton = false;
  QString DlgWindowTitle;
  qint32 TimesViewed = 0;
  qint32 TimesClicked = 0;

  // One trimmed, non-empty line of the block, "BEGIN MESSAGE" and
  // "END MESSAGE" included. Every "ID=" line loads the counters and, unless
  // DontIncrementMessageViewedCounters, counts a view.
  void ProcessInput(const QString& S, bool DontIncrementMessageViewedCounters);
  bool HasBeenViewedEnough() const;
  // Counts one click of the message's link or action; local messages
  // (ID above 1000000) are not counted.
  void AcknowledgeClick();

  // The SortOrder of a block until SORTORDER= or SENDDATE= gives one.
  static constexpr double NoSortOrder = -1E15;

 private:
  void LoadCountersAndCountView(bool DontIncrementMessageViewedCounters);
};
