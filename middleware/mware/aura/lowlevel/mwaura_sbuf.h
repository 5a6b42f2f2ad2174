#pragma once
// Streaming buffer (S-BUF) managers: the side the streamers use.
//
// A manager (created with mwAuraSbuf_Create, mwaura.h) owns one pool of
// 32 KiB sectors for all the streams of the file players. A stream registers
// with its bit rate and receives sectors while registered; the manager shares
// the pool out by bit rate, so that every stream holds about the same playing
// time of data beyond its securement minimum, and gives them back when it
// leaves. Sectors move between streams only when the stream that gives one
// reports it free (not being read into or played from).
//
// Each manager has its own lock. The stream operations below are called with
// it held, so a stream must not call back into the manager from them and
// must guard what they touch with a lock of its own that it never holds
// while calling the manager (a leaf lock).
#include "middleware/mware/aura/mwaura.h"

inline constexpr int32_t MW_AURA_SBUF_SECTOR_SIZE = 0x8000;
inline constexpr int32_t MW_AURA_SBUF_SECTOR_ALIGN = 512;
inline constexpr int32_t MW_AURA_SBUF_MIN_SECUREMENT = 2;

// What a stream offers the manager.
struct MwAuraSbufStreamOps {
  // Takes a sector of MW_AURA_SBUF_SECTOR_SIZE bytes into the stream's use.
  void (*add_sector)(void* user, uint8_t* sector);
  // Gives back one sector the stream is not using, or null when none is free.
  uint8_t* (*take_free_sector)(void* user);
  // The server step's grant: the stream may fill up to budget bytes.
  void (*grant)(void* user, int32_t budget);
};

struct MwAuraSbufStream;

// Registers a stream with manager id (see the failures in the register rule:
// "E09022032B:Increase max_streams of MwAuraSbufConfig.", "E2010053108:Drain
// bit-rate over S-BUF Capacity. ..."). Null on failure. The first stream takes
// every free sector at once; later streams are served by redistribution.
// A stream never holds more than max_sectors (the block records it has).
MwAuraSbufStream* mwAuraSbuf_RegisterStream(int32_t id, const MwAuraSbufStreamOps* ops, void* user,
                                            float bit_rate, int32_t max_sectors);
// The manager takes back every sector of the stream (whether in use or not:
// the stream must have stopped using them) and forgets the stream.
void mwAuraSbuf_UnregisterStream(MwAuraSbufStream* stream);
// A new bit rate for the stream; the next step redistributes.
void mwAuraSbuf_UpdateBitRate(MwAuraSbufStream* stream, float bit_rate);
// Sectors the stream holds and wants (after the last redistribution).
int32_t mwAuraSbuf_GetHeldSectors(const MwAuraSbufStream* stream);
int32_t mwAuraSbuf_GetWantedSectors(const MwAuraSbufStream* stream);
// The securement minimum of the stream's manager.
int32_t mwAuraSbuf_GetSecurement(const MwAuraSbufStream* stream);

// The id of the first existing manager, or -1.
int32_t mwAuraSbuf_GetFirstId();
// Derived sizes of a manager: total sectors, free sectors, registered streams.
int32_t mwAuraSbuf_GetTotalSectors(int32_t id);
int32_t mwAuraSbuf_GetFreeSectors(int32_t id);
int32_t mwAuraSbuf_GetStreamCount(int32_t id);
// One step of a manager: redistribute, serve, then grant every stream a
// budget of the sectors it holds. The library's server pass steps the first
// existing manager (installed as the pass's S-BUF stage while one exists).
void mwAuraSbuf_ExecuteServer(int32_t id);
// Destroys every manager (the engine's finalisation, after its players).
void mwAuraSbuf_DestroyAll();

// Bit rates in bits per second. APX: channels x rate x 288 / 64; both must be
// positive ("E2010092922", -1). HQA: see mwAura_CalculateBitRate (mwaura.h).
int32_t mwAura_CalculateApxBitrate(int32_t channels, int32_t sampling_rate);
int32_t mwAura_CalculateHqaBitrate(int32_t channels, int32_t sampling_rate, int32_t quality);
