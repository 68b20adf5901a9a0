// The web client's list record: its error list, its log, the received
// pieces of a transfer and the reply lines of a query are each one of these.
// The time of the last append drives the client's time-out; a disabled list
// ignores appends (only the log is ever disabled). Entries are texts, or
// byte pieces for the received data, which are kept exactly as they came.
#pragma once
#include <QVector>
#include <QtGlobal>
#include <utility>

template <typename T>
class EntryList {
 public:
  // The client's clock (ElapsedSeconds) at the last append.
  float LastUpdateTime = 0.0f;
  bool Disabled = false;
  // Above 0: the most entries kept; each append past it lets the oldest go,
  // so a list that grows with every received piece stays bounded however
  // long a transfer runs.
  qint32 MaxCount = 0;

  qint32 Count() const { return static_cast<qint32>(entries_.size()); }
  // Slots reserved, grown in steps of 10; the storage itself grows as its
  // container sees fit so that a long transfer does not copy its pieces
  // over and over.
  qint32 Capacity() const { return capacity_; }

  // AppendToList: stamps the list with the clock and appends.
  void Append(T value, float elapsedSeconds) {
    if (Disabled) return;
    LastUpdateTime = elapsedSeconds;
    if (MaxCount > 0 && Count() >= MaxCount) entries_.removeFirst();
    if (Count() >= capacity_) capacity_ = Count() + 10;
    entries_.push_back(std::move(value));
  }

  // Count and capacity back to 0; the time stamp and the disabled flag stay.
  void Wipe() {
    entries_ = QVector<T>();
    capacity_ = 0;
  }

  // 0-based, inside 0 .. Count() - 1.
  const T& At(qint32 index) const { return entries_[index]; }
  T& At(qint32 index) { return entries_[index]; }
  const QVector<T>& Entries() const { return entries_; }

  // The public getters count from 1; -1 asks for the last entry and is
  // turned into that entry's number for the caller. nullptr for any other
  // index outside 1 .. Count().
  const T* AtPublicIndex(qint16& index) const {
    if (index == -1) index = static_cast<qint16>(Count());
    if (index < 1 || index > Count()) return nullptr;
    return &entries_[index - 1];
  }

 private:
  QVector<T> entries_;
  qint32 capacity_ = 0;
};
