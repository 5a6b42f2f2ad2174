#pragma once
// Atomic operations on 32-bit words (sequentially consistent).
//
// Lock words: a middleware entry point that changes a handle takes the
// handle's lock word with mwAtomic_Exchange(&word, 1); a result of 1 means
// another call holds it and the entry point fails with MW_RESULT_BUSY (-4)
// instead of waiting. mwAtomic_Exchange(&word, 0) releases it.
#include "middleware/mware/base/mw_types.h"

// Adds / subtracts and returns the previous value.
int32_t mwAtomic_FetchAdd(int32_t* word, int32_t value);
int32_t mwAtomic_FetchSub(int32_t* word, int32_t value);
// Stores value and returns the previous value.
int32_t mwAtomic_Exchange(int32_t* word, int32_t value);
// Stores value and returns the word's address.
int32_t* mwAtomic_ExchangeGetAddress(int32_t* word, int32_t value);
// Plain atomic load and store.
int32_t mwAtomic_Load(const int32_t* word);
void mwAtomic_Store(int32_t* word, int32_t value);
// Pointer-sized exchange (returns the previous pointer).
void* mwAtomic_ExchangePointer(void** word, void* value);

// Try-lock helpers over a lock word: 1 when taken by this call, 0 when busy.
inline int32_t mwAtomic_TryLock(int32_t* word) { return mwAtomic_Exchange(word, 1) == 0 ? 1 : 0; }
inline void mwAtomic_Unlock(int32_t* word) { mwAtomic_Exchange(word, 0); }
