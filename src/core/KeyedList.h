// The 1-based ordered list with optional unique text keys that the system uses
// for messages, patch sequences, overrides, subkey names, pop-ups and hooked
// windows. Keys compare without case; adding a key twice is an error.
#pragma once
#include <QString>
#include <QVector>
#include <optional>

#include "core/NumberedError.h"

template <typename T>
class KeyedList {
  struct Entry {
    T item;
    QString key;
  };

 public:
  int Count() const { return static_cast<int>(items_.size()); }

  // Adds at the end; a key already in the list raises error 457 and adds nothing.
  void Add(T item, const QString& key = QString()) {
    if (!key.isEmpty() && IndexOfKey(key) > 0)
      throw NumberedError(VbErrors::KeyAlreadyAssociated, QStringLiteral("KeyedList"),
                          QStringLiteral("This key is already associated with an element of this collection"));
    items_.push_back(Entry{std::move(item), key});
  }

  // 1-based; an index out of range raises error 9.
  T& Item(int index) {
    Check(index);
    return items_[index - 1].item;
  }
  const T& Item(int index) const {
    Check(index);
    return items_[index - 1].item;
  }
  T& Item(const QString& key) {
    const int i = IndexOfKey(key);
    if (i == 0) Check(0);
    return items_[i - 1].item;
  }
  bool Exists(const QString& key) const { return IndexOfKey(key) > 0; }
  // 1-based index of a key, 0 when absent.
  int IndexOfKey(const QString& key) const {
    for (int i = 0; i < Count(); ++i)
      if (!items_[i].key.isEmpty() && items_[i].key.compare(key, Qt::CaseInsensitive) == 0) return i + 1;
    return 0;
  }
  QString KeyAt(int index) const {
    Check(index);
    return items_[index - 1].key;
  }
  void Remove(int index) {
    Check(index);
    items_.removeAt(index - 1);
  }
  void Clear() { items_.clear(); }

  // Range-for over the items, first to last.
  struct Iter {
    typename QVector<Entry>::iterator it;
    T& operator*() { return it->item; }
    Iter& operator++() {
      ++it;
      return *this;
    }
    bool operator!=(const Iter& o) const { return it != o.it; }
  };
  struct ConstIter {
    typename QVector<Entry>::const_iterator it;
    const T& operator*() const { return it->item; }
    ConstIter& operator++() {
      ++it;
      return *this;
    }
    bool operator!=(const ConstIter& o) const { return it != o.it; }
  };
  Iter begin() { return Iter{items_.begin()}; }
  Iter end() { return Iter{items_.end()}; }
  ConstIter begin() const { return ConstIter{items_.cbegin()}; }
  ConstIter end() const { return ConstIter{items_.cend()}; }

 private:
  void Check(int index) const {
    if (index < 1 || index > Count())
      throw NumberedError(VbErrors::SubscriptOutOfRange, QStringLiteral("KeyedList"),
                          QStringLiteral("Subscript out of range"));
  }
  QVector<Entry> items_;
};
