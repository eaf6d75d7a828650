/*
 * Keeps a list of lines in a vector; calls that take an index check it before touching the vector,
 * so a bad one throws and changes nothing.
 */
#include "engine/twWideStrings.hpp"

#include <limits>

namespace qp {

void TWideStrings::Check(int index, int limit) const {
  if (index < 0 || index >= limit) throw EListError(index);
}

int TWideStrings::Add(std::u16string text) {
  // Indexes are int, so growth stops while the count still fits one.
  if (lines_.size() >= static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw EListError(Count());
  }
  lines_.push_back(std::move(text));
  return Count() - 1;
}

const std::u16string& TWideStrings::Get(int index) const {
  Check(index, Count());
  return lines_[static_cast<std::size_t>(index)];
}

void TWideStrings::Put(int index, std::u16string text) {
  Check(index, Count());
  lines_[static_cast<std::size_t>(index)] = std::move(text);
}

void TWideStrings::Insert(int index, std::u16string text) {
  // The limit is one higher so that index Count() appends.
  Check(index, Count() + 1);
  lines_.insert(lines_.begin() + index, std::move(text));
}

void TWideStrings::Delete(int index) {
  Check(index, Count());
  lines_.erase(lines_.begin() + index);
}

}  // namespace qp
