#pragma once
// The low-level player's record. Private to the player module and its tests.
#include <atomic>

#include "middleware/mware/aura/lowlevel/mwaura_block.h"
#include "middleware/mware/aura/lowlevel/mwaura_decoder.h"
#include "middleware/mware/aura/lowlevel/mwaura_player.h"
#include "middleware/mware/aura/lowlevel/mwaura_streamer.h"
#include "middleware/mware/aura/lowlevel/mwaura_voice.h"
#include "middleware/mware/aura/mwcodec.h"

// Internal states: public status in the high 16 bits, step in the low 16.
enum : uint32_t {
  MW_AURA_PLAYER_STATE_NONE = 0x00000,
  MW_AURA_PLAYER_STATE_PREPARE = 0x10001,
  MW_AURA_PLAYER_STATE_RESTART = 0x10002,
  MW_AURA_PLAYER_STATE_WAIT_RESTART = 0x10003,
  MW_AURA_PLAYER_STATE_PREFETCH = 0x10004,
  MW_AURA_PLAYER_STATE_WAIT_VOICE = 0x10005,
  MW_AURA_PLAYER_STATE_START_VOICE = 0x20006,
  MW_AURA_PLAYER_STATE_PLAYING = 0x20007,
  MW_AURA_PLAYER_STATE_DATA_END = 0x20008,
  MW_AURA_PLAYER_STATE_PLAYEND = 0x30009,
  MW_AURA_PLAYER_STATE_PREPARE_CHAIN = 0x2000a,
  MW_AURA_PLAYER_STATE_ERROR = 0x4000b,
};

inline constexpr int32_t MW_AURA_PLAYER_PACKETS = 2;
inline constexpr int32_t MW_AURA_PLAYER_STREAM_BLOCK = 32 * 1024;
// The header read of a file: one block less the largest alignment skip, so
// that it arrives in one block.
inline constexpr int32_t MW_AURA_PLAYER_PROBE = 30 * 1024;
inline constexpr int32_t MW_AURA_PLAYER_PATH_MAX = 256;

// Play flags.
inline constexpr int32_t MW_AURA_PLAYER_PLAY_LOOP = 1;
inline constexpr int32_t MW_AURA_PLAYER_PLAY_START_OFFSET = 2;

// A source as set by the API.
struct MwAuraPlayerSource {
  int32_t kind;  // 0 none, 1 memory, 2 file
  const uint8_t* data;
  // Memory: the bytes. File: the region's bytes, -1 to the end of the file.
  int64_t size;
  int64_t offset;  // file: where the region starts in the file
  MwFsBinderObj* binder;
  char path[MW_AURA_PLAYER_PATH_MAX];
  MwAuraSwbHn bank;  // the wave bank the source is a content of, or null
};
enum : int32_t {
  MW_AURA_PLAYER_SOURCE_NONE = 0,
  MW_AURA_PLAYER_SOURCE_MEMORY = 1,
  MW_AURA_PLAYER_SOURCE_FILE = 2,
};

// What remains to be queued of the current source: bytes [offset, end),
// counted from the start of the data (for a file, of its region);
// when jump_to >= 0 the bytes up to jump_at are queued first and the input
// then continues at jump_to (the header before a start offset).
struct MwAuraPlayerCursor {
  int64_t offset;
  int64_t end;
  int64_t jump_at;
  int64_t jump_to;
  int32_t end_queued;  // the end-of-data packet of this source is queued
};

struct MwAuraPlayer {
  std::atomic<int32_t> busy;
  std::atomic<int32_t> in_callback;
  int32_t raw_pcm;  // raw-PCM player
  uint32_t key;     // packed configuration
  int32_t max_channels;
  int32_t max_sampling_rate;
  int32_t streaming;
  int32_t renderer;
  int32_t reserved;
  // The voice decodes the data itself (an HQA-MX voice of output slot 3):
  // the data line feeds the voice, the decoder shell stays idle.
  int32_t direct;
  // Raw-PCM format (raw-PCM players).
  int32_t pcm_format;
  int32_t pcm_channels;
  int32_t pcm_rate;

  MwAuraCodecSlots codecs;
  MwAuraDecoder* decoder;
  MwAuraVoice* voice;
  MwAuraBlock packets[MW_AURA_PLAYER_PACKETS];
  MwAuraBlockQueue input;   // 0 pool line, 1 data line (the decoder's input)
  MwAuraBlockQueue output;  // the decoder's output, the voice's source
  // The streamer reading the current file: made in stream_work with the
  // interface current when the file started (and destroyed through that
  // one) while a file plays, so that only a playing file holds a loader of
  // the file system's pool. Its block records come and go on stream_queue
  // (MW_AURA_STREAMER_QUEUE_*); the ready ones join the data line.
  const MwAuraStreamerInterface* stream_if;
  void* streamer;
  uint8_t* stream_work;
  int32_t stream_work_size;
  MwAuraBlockQueue stream_queue;
  MwAuraBlock* probe;  // the record with the file's first bytes, until the header is read
  int64_t file_size;   // the whole file's bytes, -1 until known
  // What the streamer reads after its current stretch (offsets of the
  // data), and where that stretch ends.
  MwAuraPlayerCursor read;
  int64_t read_end;
  int32_t read_armed;  // the header is read: the next stretches follow the data

  MwAuraPlayerSource current;
  MwAuraPlayerSource next;  // set inside the data-request callback
  int32_t has_next;
  MwAuraPlayerSource previous;
  MwAuraPlayerCursor cursor;
  int64_t stall_consumed;  // decoder input total at the last stall check
  int32_t stall_steps;
  int64_t stall_decoder_steps;  // the decoder's server steps at the last stall check
  int32_t probe_loaded;         // bytes of the current file's header probe, -1 none, -2 reading

  MwCodecInfo info;
  std::atomic<int32_t> info_valid;
  int32_t codec_slot;  // slot decoding the current data, -1 none

  std::atomic<uint32_t> state;
  std::atomic<int32_t> last_status;
  std::atomic<int32_t> pause;
  std::atomic<int32_t> stop_request;
  std::atomic<int32_t> defer_request;
  std::atomic<int32_t> loop_exit;
  int32_t chained;  // preparing chained data: the public status stays 2
  int32_t play_flags;
  std::atomic<int32_t> loop_count;
  int32_t loops_left;  // -1 without limit
  int32_t voice_started;
  int32_t voice_paused;  // the pause last given to the voice

  std::atomic<uint32_t> start_ms;
  int64_t start_sample;
  int64_t restart_offset;  // byte the input restarts at after the header, -1 none
  std::atomic<float> volume;
  std::atomic<float> ratio_requested;
  std::atomic<int32_t> ratio_dirty;
  float ratio;  // in force for the data being played

  // The lead whose played position a new start takes, or null. Written and
  // read under the library lock; a destroyed lead is cleared from every
  // player that names it.
  MwAuraPlayer* sync;
  // The streaming cache the file reads use (null: none).
  MwAuraStreamingCache* cache;

  // Registered (set by the API) and latched (taken at each start) callbacks.
  struct Callbacks {
    MwAuraPlayerDataRequestCallback data_request;
    void* data_request_owner;
    MwAuraPlayerStatusChangeCallback status_change;
    void* status_change_owner;
    MwAuraPlayerFilterCallback filter;
    void* filter_owner;
    MwAuraPlayerFileOpenCallback file_open;
    void* file_open_owner;
  };
  Callbacks registered;
  Callbacks latched;

  void* owned_work;  // freed at destruction when the library allocated it
};
