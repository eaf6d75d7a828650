#pragma once
// An owning list of (key, object) pairs, kept in insertion order: the store
// of indirect objects of a PDF document. Keys are non-negative 32-bit
// numbers; the same key may be added twice (IndexOf finds the first).
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/twExceptions.hpp"

namespace qp {

template <class T>
class TtwObjectList {
 public:
  TtwObjectList() = default;
  TtwObjectList(TtwObjectList&&) noexcept = default;
  TtwObjectList& operator=(TtwObjectList&&) noexcept = default;
  TtwObjectList(const TtwObjectList&) = delete;
  TtwObjectList& operator=(const TtwObjectList&) = delete;

  // Appends the pair and returns its index. A negative key raises
  // EInvalidID "Invalid unique ID (<key>)" and the object is freed.
  int Add(std::int32_t key, std::unique_ptr<T> object) {
    if (key < 0) throw EInvalidID(key);
    Grow();
    entries_.push_back(Entry{key, std::move(object)});
    return Count() - 1;
  }

  // Index of the first pair with this key, -1 when there is none.
  int IndexOf(std::int32_t key) const {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].key == key) return static_cast<int>(i);
    }
    return -1;
  }

  // The object at index (EListError outside 0..Count()-1).
  T* Items(int index) const { return At(index).object.get(); }
  std::int32_t Keys(int index) const { return At(index).key; }
  int Count() const { return static_cast<int>(entries_.size()); }
  int Capacity() const { return static_cast<int>(entries_.capacity()); }

  // Takes over every pair of other whose key this list does not hold yet
  // (checked pair by pair, so of two equal keys in other only the first is
  // taken); the objects of the other pairs are freed. other is left empty.
  void AddAll(TtwObjectList& other) {
    if (&other == this) return;
    std::unordered_set<std::int32_t> held;
    held.reserve(entries_.size() + other.entries_.size());
    for (const Entry& e : entries_) held.insert(e.key);
    std::vector<Entry> incoming = std::move(other.entries_);
    other.entries_.clear();
    other.entries_.shrink_to_fit();
    for (Entry& e : incoming) {
      if (held.insert(e.key).second) {
        Grow();
        entries_.push_back(std::move(e));
      }
    }
    // incoming's remaining objects (the duplicates) are freed here.
  }

  // Removes and frees every pair.
  void Clear() {
    entries_.clear();
    entries_.shrink_to_fit();
  }

 private:
  struct Entry {
    std::int32_t key;
    std::unique_ptr<T> object;
  };

  const Entry& At(int index) const {
    if (index < 0 || index >= Count()) throw EListError(index);
    return entries_[static_cast<std::size_t>(index)];
  }

  // When full, the capacity grows by a quarter above 64 entries, by 16 from
  // 9 to 64 and by 4 below 9.
  void Grow() {
    const std::size_t capacity = entries_.capacity();
    if (entries_.size() < capacity) return;
    const std::size_t delta = capacity > 64 ? capacity / 4 : capacity > 8 ? 16 : 4;
    entries_.reserve(capacity + delta);
  }

  std::vector<Entry> entries_;
};

}  // namespace qp
