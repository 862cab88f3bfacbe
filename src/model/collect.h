// TCollection: the measurement model's growable pointer list with a growth step.
#pragma once

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/numerics.h"

namespace zovo {

/// The collection's error ("Collection error; wrong index: 5" and the like).
class CollException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Error codes handed to TCollection::Error.
inline constexpr int32_t kCollIndexError = -1;
inline constexpr int32_t kCollOverflow = -2;
inline constexpr int32_t kCollUnderflow = -3;

/// A list of pointers to T in slots 0 .. Count() - 1, with room for Limit()
/// slots; when full it grows by Delta() slots (a Delta of 0 cannot grow).
/// Invariant: 0 <= Count() <= Limit(). The list releases items only through
/// FreeItem (AtFree, Clear, FreeAll and the destructor); the base FreeItem
/// deletes the item. A descendant whose FreeItem does something else must call
/// FreeAll in its own destructor. Not thread-safe: one owner (main thread).
template <typename T>
class TCollection {
 public:
  /// Count 0, no storage; then SetLimit(aLimit).
  TCollection(int32_t aLimit, int32_t aDelta) : delta_(aDelta) { TCollection::SetLimit(aLimit); }
  virtual ~TCollection() { FreeAll(); }
  TCollection(const TCollection&) = delete;
  TCollection& operator=(const TCollection&) = delete;

  int32_t Count() const { return count_; }
  int32_t Limit() const { return static_cast<int32_t>(items_.size()); }
  int32_t Delta() const { return delta_; }

  /// The item at index. An index at or beyond Count is error -1; a negative
  /// index is the range error (ERangeError).
  T* At(int32_t index) const {
    if (index < 0) throw ERangeError();
    if (index >= count_) {
      Error(kCollIndexError, index);
      return nullptr;
    }
    return items_[static_cast<size_t>(index)];
  }
  T* operator[](int32_t index) const { return At(index); }

  /// Replaces the item at index (0 .. Count - 1; else error -1).
  void AtPut(int32_t index, T* item) {
    if (!validIndex(index)) return;
    items_[static_cast<size_t>(index)] = item;
  }

  /// Inserts at index 0 .. Count, moving the items behind it up; grows by
  /// Delta when full (error -2 when Delta is 0).
  void AtInsert(int32_t index, T* item) {
    if (index < 0 || index > count_) {
      Error(kCollIndexError, index);
      return;
    }
    if (count_ == Limit()) {
      if (delta_ == 0) {
        Error(kCollOverflow, 0);
        return;
      }
      SetLimit(checkedAdd(Limit(), delta_));
      if (count_ == Limit()) return;  // an overriding SetLimit refused to grow
    }
    const auto at = items_.begin() + index;
    std::move_backward(at, items_.begin() + count_, items_.begin() + count_ + 1);
    *at = item;
    ++count_;
  }

  /// Removes the item at index (0 .. Count - 1) without releasing it.
  void AtDelete(int32_t index) {
    if (!validIndex(index)) return;
    std::move(items_.begin() + index + 1, items_.begin() + count_, items_.begin() + index);
    --count_;
    items_[static_cast<size_t>(count_)] = nullptr;
  }

  /// At, AtDelete, then FreeItem of that item.
  void AtFree(int32_t index) {
    T* item = At(index);
    AtDelete(index);
    FreeItem(item);
  }

  /// Removes the first slot holding item (error -1 with index -1 when absent).
  void Delete(T* item) { AtDelete(IndexOf(item)); }
  /// Forgets every item without releasing any; the storage stays.
  void DeleteAll() { count_ = 0; }
  /// Delete(item), then FreeItem(item).
  void Clear(T* item) {
    const int32_t i = IndexOf(item);
    if (!validIndex(i)) return;
    AtDelete(i);
    FreeItem(item);
  }
  /// FreeItem of every item in index order, then Count 0.
  void FreeAll() {
    for (int32_t i = 0; i < count_; ++i) FreeItem(items_[static_cast<size_t>(i)]);
    count_ = 0;
  }
  /// Removes every null item.
  void Pack() {
    for (int32_t i = count_ - 1; i >= 0; --i)
      if (items_[static_cast<size_t>(i)] == nullptr) AtDelete(i);
  }

  /// Index of the first slot holding item (pointer identity), -1 when absent.
  virtual int32_t IndexOf(const T* item) const {
    for (int32_t i = 0; i < count_; ++i)
      if (items_[static_cast<size_t>(i)] == item) return i;
    return -1;
  }
  /// Appends: AtInsert(Count, item).
  virtual void Insert(T* item) { AtInsert(count_, item); }
  /// Resizes the storage to aLimit slots (error -3 below Count); new slots
  /// are null, the items stay.
  virtual void SetLimit(int32_t aLimit) {
    if (aLimit < count_) {
      Error(kCollUnderflow, 0);
      return;
    }
    if (aLimit == Limit()) return;
    items_.resize(static_cast<size_t>(aLimit), nullptr);
  }
  /// Releases an item; the base deletes it (nothing for null).
  virtual void FreeItem(T* item) { delete item; }
  /// Raises CollException for the codes -1, -2 and -3; other codes do nothing.
  virtual void Error(int32_t code, int32_t info) const {
    switch (code) {
      case kCollIndexError:
        throw CollException("Collection error; wrong index: " + std::to_string(info));
      case kCollOverflow:
        throw CollException("Collection overflow - cannot grow!");
      case kCollUnderflow:
        throw CollException("Collection underflow - cannot shrink!");
      default:
        break;
    }
  }

  /// Declared by the collection but never implemented: each raises
  /// CollException "Noch nicht implementiert".
  template <typename Fn>
  T* FirstThat(Fn&&) const { throw CollException("Noch nicht implementiert"); }
  template <typename Fn>
  T* LastThat(Fn&&) const { throw CollException("Noch nicht implementiert"); }
  template <typename Fn>
  void ForEach(Fn&&) const { throw CollException("Noch nicht implementiert"); }

 private:
  bool validIndex(int32_t index) const {
    if (index >= 0 && index < count_) return true;
    Error(kCollIndexError, index);
    return false;
  }

  std::vector<T*> items_;  // its size is the limit
  int32_t count_ = 0;
  int32_t delta_;
};

}  // namespace zovo
