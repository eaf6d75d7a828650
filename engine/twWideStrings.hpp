#pragma once
// An ordered list of wide (UTF-16) strings: the line store of text and
// paragraph items. Every index is checked; one outside the list raises
// EListError.
#include <string>
#include <vector>

#include "engine/twExceptions.hpp"

namespace qp {

class TWideStrings {
 public:
  TWideStrings() = default;
  TWideStrings(std::initializer_list<std::u16string> lines) : lines_(lines) {}

  int Add(std::u16string text);  // returns the new line's index
  const std::u16string& Get(int index) const;
  void Put(int index, std::u16string text);
  void Insert(int index, std::u16string text);  // 0..Count()
  void Delete(int index);
  int Count() const { return static_cast<int>(lines_.size()); }
  void Clear() { lines_.clear(); }

  const std::u16string& operator[](int index) const { return Get(index); }
  auto begin() const { return lines_.begin(); }
  auto end() const { return lines_.end(); }
  bool operator==(const TWideStrings&) const = default;

 private:
  void Check(int index, int limit) const;

  std::vector<std::u16string> lines_;
};

}  // namespace qp
