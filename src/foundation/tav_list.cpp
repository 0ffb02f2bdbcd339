/*
 * Keeps 64-bit values in a doubly linked list whose ends are held in the record. Insert takes a
 * node from the container's pool and erase gives it back, while clear and destruct both work
 * through erase. A null previous or next marks an end, so changes there move first or last instead
 * of a neighbour's link.
 */
#include "foundation/tav_list.h"

namespace {

tav_ListNode* newNode(tav_List* l) {
  tav_Factory* pool = l->container.pool;
  // A pool with blocks smaller than a node is refused, since writing the node's fields would run
  // past the block.
  if (!pool || pool->blockSize < sizeof(tav_ListNode)) return nullptr;
  return static_cast<tav_ListNode*>(tav_Factory_alloc(pool));
}

}  // namespace

extern "C" {

uint32_t tav_construct_List(tav_List* list, tav_Environment* heap) {
  if (!list) return TAV_E_INVALID_ARG;
  list->first = nullptr;
  list->last = nullptr;
  list->count = 0;
  return tav_construct_Container(&list->container, heap);
}

uint32_t tav_destruct_List(tav_List* list) {
  if (!list) return TAV_E_INVALID_ARG;
  // Nodes go back to the pool before the container holding it is destructed.
  const uint32_t st = tav_List_clear(list);
  return st | tav_destruct_Container(&list->container);
}

// The caller must pass a before that belongs to this list, because it isn't checked. In an empty
// list, both first and last become the new node.
tav_ListNode* tav_List_insert(tav_List* list, uint64_t value, tav_ListNode* before) {
  if (!list) return nullptr;
  tav_ListNode* n = newNode(list);
  if (!n) return nullptr;
  n->value = value;
  n->next = before;
  n->previous = before ? before->previous : list->last;
  if (n->previous)
    n->previous->next = n;
  else
    list->first = n;
  if (before)
    before->previous = n;
  else
    list->last = n;
  ++list->count;
  return n;
}

// The node is trusted to be in this list. It is unlinked before it is freed, so a failing free
// still leaves it out of the list.
uint32_t tav_List_erase(tav_List* list, tav_ListNode* node) {
  if (!list || !node) return TAV_E_INVALID_ARG;
  if (!list->count) return TAV_E_INVALID_STATE;
  if (node->previous)
    node->previous->next = node->next;
  else
    list->first = node->next;
  if (node->next)
    node->next->previous = node->previous;
  else
    list->last = node->previous;
  --list->count;
  return tav_Factory_free(list->container.pool, node);
}

uint32_t tav_List_clear(tav_List* list) {
  if (!list) return TAV_E_INVALID_ARG;
  uint32_t st = TAV_OK;
  while (list->first) st |= tav_List_erase(list, list->first);
  return st;
}

uint32_t tav_List_swap(tav_List* a, tav_List* b) {
  if (!a || !b) return TAV_E_INVALID_ARG;
  tav_ListNode* first = a->first;
  tav_ListNode* last = a->last;
  const uint32_t count = a->count;
  a->first = b->first;
  a->last = b->last;
  a->count = b->count;
  b->first = first;
  b->last = last;
  b->count = count;
  return TAV_OK;
}

tav_ListNode* tav_List_find(tav_List* list, uint64_t value) {
  if (!list) return nullptr;
  for (tav_ListNode* n = list->first; n; n = n->next)
    if (n->value == value) return n;
  return nullptr;
}

}  // extern "C"
