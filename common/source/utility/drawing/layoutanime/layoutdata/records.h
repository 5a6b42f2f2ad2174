#pragma once
// Per-animation records of the AnimeIndicator_... lists.
//
// Every such list holds record i for animation i of the layout. A valid
// layout gives every list at least as many records as the root item's
// base_parameter list, but files are not trusted: reading a record the list
// does not have yields the element type's default instance (every field at
// its default), and writing one first appends empty records up to it, so an
// override is never lost and never lands outside the list.

#include <google/protobuf/repeated_ptr_field.h>

#include <type_traits>

namespace LayoutAnime {

// The element type of an AnimeIndicator_... list message.
template <typename List>
using RecordOf = std::remove_cvref_t<decltype(std::declval<const List&>().parameters(0))>;

// Record `animation` of the list, or the default record when the list is
// shorter or the index negative.
template <typename List>
const RecordOf<List>& GetRecord(const List& list, int animation) {
  if (animation >= 0 && animation < list.parameters_size()) return list.parameters(animation);
  return RecordOf<List>::default_instance();
}

// Highest number of records a write grows a list to. Animation indexes come
// partly from data (an embedded layout's animation), so growth is bounded.
inline constexpr int kMaxRecords = 4096;

// Record `animation` for writing; empty records are appended until the list
// holds it. Null for an index below 0 or at or above kMaxRecords that the
// list does not already hold.
template <typename List>
RecordOf<List>* MutableRecord(List* list, int animation) {
  if (animation < 0) return nullptr;
  if (animation >= list->parameters_size() && animation >= kMaxRecords) return nullptr;
  while (list->parameters_size() <= animation) list->add_parameters();
  return list->mutable_parameters(animation);
}

// Applies `write` to record `animation`, or to every record of the list
// when `allAnimations` is set (an empty list then stays empty).
template <typename List, typename Write>
void WriteRecords(List* list, int animation, bool allAnimations, Write write) {
  if (allAnimations) {
    for (auto& record : *list->mutable_parameters()) write(&record);
    return;
  }
  if (auto* record = MutableRecord(list, animation)) write(record);
}

}  // namespace LayoutAnime
