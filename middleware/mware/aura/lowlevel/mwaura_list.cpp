#include "middleware/mware/aura/lowlevel/mwaura_list.h"

#include <cstring>

#include "middleware/mware/base/mw_error.h"

namespace {

// The record and its item slots, carved as one block aligned to 8.
size_t PtrListBytes(int32_t capacity) {
  return mwAlignUp(sizeof(MwAuraPtrList), 8) + static_cast<size_t>(capacity) * sizeof(void*);
}

int32_t PtrListIndexOf(const MwAuraPtrList* list, const void* item) {
  for (int32_t i = 0; i < list->count; ++i)
    if (list->items[i] == item) return i;
  return -1;
}

// The record aligned to 8 inside memory of size bytes, or null when it does
// not fit.
void* AlignedRecord(void* memory, size_t size, size_t record) {
  if (memory == nullptr) return nullptr;
  void* aligned = mwAlignPtr(memory, 8);
  const size_t skip =
      static_cast<size_t>(static_cast<uint8_t*>(aligned) - static_cast<uint8_t*>(memory));
  if (size < skip || size - skip < record) return nullptr;
  return aligned;
}

}  // namespace

int32_t mwAuraPtrList_CalculateWorkSize(int32_t capacity) {
  if (capacity < 0) return MW_RESULT_NG;
  return static_cast<int32_t>(mwWorkArea_CalculateBlockSize(PtrListBytes(capacity), 8));
}

MwAuraPtrList* mwAuraPtrList_Create(int32_t capacity, MwWorkArea* area) {
  if (capacity < 0 || area == nullptr) return nullptr;
  void* block = mwWorkArea_Alloc(area, PtrListBytes(capacity), 8);
  if (block == nullptr) return nullptr;
  auto* list = static_cast<MwAuraPtrList*>(block);
  list->items =
      reinterpret_cast<void**>(static_cast<uint8_t*>(block) + mwAlignUp(sizeof(MwAuraPtrList), 8));
  list->capacity = capacity;
  list->count = 0;
  std::memset(list->items, 0, static_cast<size_t>(capacity) * sizeof(void*));
  return list;
}

void mwAuraPtrList_Destroy(MwAuraPtrList* list, MwAuraPtrListFunc function, void* user) {
  if (list == nullptr) return;
  if (function != nullptr)
    for (int32_t i = 0; i < list->count; ++i) function(user, list->items[i]);
  for (int32_t i = 0; i < list->count; ++i) list->items[i] = nullptr;
  list->count = 0;
}

void mwAuraPtrList_ForEach(MwAuraPtrList* list, MwAuraPtrListFunc function, void* user) {
  if (list == nullptr || function == nullptr) return;
  int32_t i = 0;
  while (i < list->count) {
    void* item = list->items[i];
    function(user, item);
    // The function may have removed the item it was given: the next item then
    // stands at place i.
    if (i < list->count && list->items[i] == item) {
      ++i;
    } else {
      const int32_t now = PtrListIndexOf(list, item);
      if (now >= 0) i = now + 1;
    }
  }
}

int32_t mwAuraPtrList_Append(MwAuraPtrList* list, void* item) {
  if (list == nullptr) return MW_RESULT_INVALID_PARAMETER;
  if (list->count >= list->capacity) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2014062604:Registration of node item failed. (Increase max_virtual_voices of "
                 "MwAuraExConfig.)");
    return MW_RESULT_NG;
  }
  list->items[list->count++] = item;
  return MW_RESULT_OK;
}

int32_t mwAuraPtrList_Remove(MwAuraPtrList* list, void* item) {
  if (list == nullptr) return MW_RESULT_INVALID_PARAMETER;
  const int32_t at = PtrListIndexOf(list, item);
  if (at < 0) return MW_RESULT_NG;
  for (int32_t i = at + 1; i < list->count; ++i) list->items[i - 1] = list->items[i];
  list->items[--list->count] = nullptr;
  return MW_RESULT_OK;
}

int32_t mwAuraPtrList_Contains(const MwAuraPtrList* list, const void* item) {
  return list != nullptr && PtrListIndexOf(list, item) >= 0 ? 1 : 0;
}

int32_t mwAuraPtrList_GetCount(const MwAuraPtrList* list) {
  return list != nullptr ? list->count : 0;
}

int32_t mwAuraPtrList_GetCapacity(const MwAuraPtrList* list) {
  return list != nullptr ? list->capacity : 0;
}

void* mwAuraPtrList_GetItem(const MwAuraPtrList* list, int32_t i) {
  if (list == nullptr || i < 0 || i >= list->count) return nullptr;
  return list->items[i];
}

MwList* mwList_Create(void* record, size_t size) {
  auto* list = static_cast<MwList*>(AlignedRecord(record, size, sizeof(MwList)));
  if (list == nullptr) return nullptr;
  list->head = nullptr;
  list->tail = nullptr;
  list->count = 0;
  return list;
}

void mwList_Destroy(MwList* list, void* user, MwListFunc function) {
  if (list == nullptr) return;
  while (list->head != nullptr) {
    MwListNode* node = list->head;
    list->head = node->next;
    void* item = node->item;
    node->next = nullptr;
    if (function != nullptr) function(user, item);
  }
  list->head = nullptr;
  list->tail = nullptr;
  list->count = 0;
}

void mwList_ForEach(MwList* list, void* user, MwListFunc function) {
  if (list == nullptr || function == nullptr) return;
  for (MwListNode* node = list->head; node != nullptr; node = node->next)
    function(user, node->item);
}

MwListNode* mwList_Append(MwList* list, void* item, void* node_memory, size_t size) {
  if (list == nullptr) return nullptr;
  auto* node = static_cast<MwListNode*>(AlignedRecord(node_memory, size, sizeof(MwListNode)));
  if (node == nullptr) return nullptr;
  node->item = item;
  node->next = nullptr;
  if (list->tail != nullptr)
    list->tail->next = node;
  else
    list->head = node;
  list->tail = node;
  ++list->count;
  return node;
}

void* mwList_Remove(MwList* list, MwListNode* node) {
  if (list == nullptr || node == nullptr) return nullptr;
  MwListNode* previous = nullptr;
  for (MwListNode* at = list->head; at != nullptr; previous = at, at = at->next) {
    if (at != node) continue;
    if (previous != nullptr)
      previous->next = at->next;
    else
      list->head = at->next;
    if (list->tail == at) list->tail = previous;
    --list->count;
    at->next = nullptr;
    return at->item;
  }
  return nullptr;
}

int32_t mwList_GetCount(const MwList* list) { return list != nullptr ? list->count : 0; }
