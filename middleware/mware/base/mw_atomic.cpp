#include "middleware/mware/base/mw_atomic.h"

int32_t mwAtomic_FetchAdd(int32_t* word, int32_t value) {
  return __atomic_fetch_add(word, value, __ATOMIC_SEQ_CST);
}

int32_t mwAtomic_FetchSub(int32_t* word, int32_t value) {
  return __atomic_fetch_sub(word, value, __ATOMIC_SEQ_CST);
}

int32_t mwAtomic_Exchange(int32_t* word, int32_t value) {
  return __atomic_exchange_n(word, value, __ATOMIC_SEQ_CST);
}

int32_t* mwAtomic_ExchangeGetAddress(int32_t* word, int32_t value) {
  __atomic_exchange_n(word, value, __ATOMIC_SEQ_CST);
  return word;
}

int32_t mwAtomic_Load(const int32_t* word) { return __atomic_load_n(word, __ATOMIC_SEQ_CST); }

void mwAtomic_Store(int32_t* word, int32_t value) {
  __atomic_store_n(word, value, __ATOMIC_SEQ_CST);
}

void* mwAtomic_ExchangePointer(void** word, void* value) {
  return __atomic_exchange_n(word, value, __ATOMIC_SEQ_CST);
}
