#pragma once
// Decoding for all movie players on one thread.
//
// Players that want decoding join the decode list (each with an entry
// embedded in the player); the decode thread "MwReelDecodeThread" runs
// passes over the list, one decoding step per player per pass in turn, and
// sleeps 1 ms between passes. With no player in the list a pass waits for
// one on the decode event (at most MWREEL_DECODE_IDLE_WAIT_MS, so that a
// pass always returns). Each decoding step runs under the decode lock,
// which the main thread can take to keep decoding out of its own steps.
//
// The list's life follows the movie library's (mwReelDecode_Initialize /
// Finalize); the thread is created after the list and destroyed before it.
#include <cstddef>
#include <cstdint>

#include "middleware/mware/base/mw_thread.h"

// A player's place in the decode list. The fields after user are the
// list's own (zero them once before the first register).
struct MwReelDecodeEntry {
  void (*decode)(void* user);  // one decoding step of the player
  void* user;
  MwReelDecodeEntry* next;
  int32_t queued;    // registered (in the list or held by a pass)
  int32_t removing;  // an unregister is taking it out
};

inline constexpr uint32_t MWREEL_DECODE_IDLE_WAIT_MS = 50;
// Limit of the waits for the decode thread: a pass to let go of a player
// being unregistered, and the thread to end.
inline constexpr uint32_t MWREEL_DECODE_WAIT_LIMIT_MS = 10000;

// The decode lock, the decode event and the list lock: 0, or -1 after a
// report ("E2015040219M:Failed to create a mutex object.",
// "E2016101201M:Failed to create an event object.").
int32_t mwReelDecode_Initialize();
void mwReelDecode_Finalize();
int32_t mwReelDecode_IsInitialized();

// Appends the entry (when not yet registered) and wakes a waiting pass.
void mwReelDecode_Register(MwReelDecodeEntry* entry);
// Takes the entry out; while a pass holds it, waits for the pass to give it
// back (1 ms steps). 0, or -4 after "E2026121513M:A player did not leave
// the decoding thread in time." (the entry then stays registered).
int32_t mwReelDecode_Unregister(MwReelDecodeEntry* entry);
// Number of registered entries.
int32_t mwReelDecode_GetCount();
// Sets the decode event (a pass waiting for players returns).
void mwReelDecode_Wake();
// The decode lock (recursive).
void mwReelDecode_Lock();
void mwReelDecode_Unlock();

// One pass over the list; the number of players that got a decoding step.
int32_t mwReel_DecodeThreadPass();

// The decode thread.
struct MwReelDecodeThread;
// Bytes of work for the thread's record and its thread object.
size_t mwReel_GetDecodeThreadWorkSize();
// Starts the thread in work (cleared first) with the settings' affinity and
// priority, or below normal priority (-1) without settings. Null after a
// report: "E2010112505M:Failed to allocate memory." for short work, or the
// thread layer's when no thread can be made.
MwReelDecodeThread* mwReel_CreateDecodeThread(const MwThreadSettings* settings, void* work,
                                              size_t work_size);
// Clears the run flag, wakes a waiting pass and joins the thread: 0; or -4
// after "E2026121512M:The decode thread did not end in time." (the thread
// still runs: its work must not be released).
int32_t mwReel_DestroyDecodeThread(MwReelDecodeThread* thread);
// Passes run so far by the thread.
uint32_t mwReel_GetDecodeThreadPassCount(const MwReelDecodeThread* thread);
