#pragma once
// The low-level engine's two containers, both living in caller memory:
// - MwAuraPtrList: a fixed-capacity list of pointers (the player, voice,
//   decoder and output lists), carved from a work area;
// - MwList: a singly linked list whose nodes the caller provides (mwList_*).
// Neither locks: the owner serialises their use.
#include "middleware/mware/base/mw_types.h"
#include "middleware/mware/base/mw_workarea.h"

// ---- Pointer list ----------------------------------------------------------

// Called with the caller's user data and one item.
using MwAuraPtrListFunc = void (*)(void* user, void* item);

struct MwAuraPtrList {
  void** items;  // capacity slots; items[0 .. count-1] in use, in append order
  int32_t capacity;
  int32_t count;
};

// Bytes a work area needs for a list of the given capacity, alignment
// slack included; -1 for a negative capacity.
int32_t mwAuraPtrList_CalculateWorkSize(int32_t capacity);
// Makes an empty list of the given capacity (0 or more) in the work area,
// aligned to 8; null for a negative capacity or when the area is too small
// (the work area reports that).
MwAuraPtrList* mwAuraPtrList_Create(int32_t capacity, MwWorkArea* area);
// Calls function (may be null) with user data on each item, then empties
// the list. The function may not change the list.
void mwAuraPtrList_Destroy(MwAuraPtrList* list, MwAuraPtrListFunc function, void* user);
// Calls function with user data on each item, first to last. The function
// may remove the item it is given from the list (the walk goes on with the
// next item); it may not remove others or append.
void mwAuraPtrList_ForEach(MwAuraPtrList* list, MwAuraPtrListFunc function, void* user);
// Appends an item. MW_RESULT_OK; when the list is full, reports
// "E2014062604:Registration of node item failed. (Increase
// max_virtual_voices of MwAuraExConfig.)" and gives MW_RESULT_NG.
int32_t mwAuraPtrList_Append(MwAuraPtrList* list, void* item);
// Removes the first item equal to item; later items move down. MW_RESULT_OK,
// or MW_RESULT_NG when the item is not in the list (nothing reported).
int32_t mwAuraPtrList_Remove(MwAuraPtrList* list, void* item);
int32_t mwAuraPtrList_Contains(const MwAuraPtrList* list, const void* item);
int32_t mwAuraPtrList_GetCount(const MwAuraPtrList* list);
int32_t mwAuraPtrList_GetCapacity(const MwAuraPtrList* list);
// Item i, or null for i outside 0 .. count-1.
void* mwAuraPtrList_GetItem(const MwAuraPtrList* list, int32_t i);

// ---- Linked list -----------------------------------------------------------

// Called with the caller's user data and one node's item.
using MwListFunc = void (*)(void* user, void* item);

struct MwListNode {
  void* item;
  MwListNode* next;
};

struct MwList {
  MwListNode* head;
  MwListNode* tail;
  int32_t count;
};

// Bytes to give mwList_Create and mwList_Append (each record aligned to 8
// inside the memory given).
inline constexpr size_t MW_LIST_WORK_SIZE = mwAlignUp(sizeof(MwList) + 7, 8);
inline constexpr size_t MW_LIST_NODE_WORK_SIZE = mwAlignUp(sizeof(MwListNode) + 7, 8);

// Clears a list record (head, tail, count) in record memory of size bytes,
// aligned up to 8 inside it, and returns it; null when the memory is null
// or too small for the aligned record.
MwList* mwList_Create(void* record, size_t size);
// Removes every node from the head, calling function (may be null) with the
// user data and the node's item after the node is unlinked (so the function
// may free the node's memory), then clears the record.
void mwList_Destroy(MwList* list, void* user, MwListFunc function);
// Calls function with the user data for each item, head to tail. The
// function may not unlink nodes.
void mwList_ForEach(MwList* list, void* user, MwListFunc function);
// Builds a node (item, next) in node memory of size bytes (aligned up to 8
// inside it) and appends it; returns the node, or null (nothing done) when
// the list or memory is null or the memory is too small.
MwListNode* mwList_Append(MwList* list, void* item, void* node_memory, size_t size);
// Unlinks the node (searched from the head) and returns its item; null when
// the node is not on the list (the list is unchanged).
void* mwList_Remove(MwList* list, MwListNode* node);
int32_t mwList_GetCount(const MwList* list);
