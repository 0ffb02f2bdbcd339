// tav_List: a doubly linked list of 64-bit values whose nodes come from the
// container's pool (blocks of at least three words).
#pragma once
#include <cstdint>
#include "foundation/tav_factory.h"

extern "C" {

struct tav_ListNode {
  uint64_t value;
  tav_ListNode* previous;
  tav_ListNode* next;
};

struct tav_List {
  tav_Container container;
  tav_ListNode* first;
  tav_ListNode* last;
  uint32_t count;
};

uint32_t tav_construct_List(tav_List* list, tav_Environment* heap);
uint32_t tav_destruct_List(tav_List* list);
// A new node holding value, linked before the node before (at the end when
// before is null); null when the pool gives no node.
tav_ListNode* tav_List_insert(tav_List* list, uint64_t value, tav_ListNode* before);
uint32_t tav_List_erase(tav_List* list, tav_ListNode* node);
uint32_t tav_List_clear(tav_List* list);
// Exchanges the contents (not the pools).
uint32_t tav_List_swap(tav_List* a, tav_List* b);
// The first node from the front holding value, or null.
tav_ListNode* tav_List_find(tav_List* list, uint64_t value);

}  // extern "C"
