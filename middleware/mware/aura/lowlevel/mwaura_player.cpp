// The low-level Aura player: sources, the per-tick state machine, input
// feeding, data requests, loops and the API around them.
#include "middleware/mware/aura/lowlevel/mwaura_player.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>

#include "middleware/mware/aura/auraex/mwauraex_swb.h"
#include "middleware/mware/aura/lowlevel/mwaura_lib.h"
#include "middleware/mware/aura/lowlevel/mwaura_player_internal.h"
#include "middleware/mware/aura/mwaura_engine.h"
#include "middleware/mware/aura/mwaura_hqamx_voice.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_thread.h"
#include "middleware/mware/fs/mwfs_loader.h"

namespace {

constexpr int32_t kDefaultMaxChannels = 2;
constexpr int32_t kDefaultMaxRate = 48000;
constexpr int32_t kDefaultRenderer = 2;
constexpr int32_t kMaxRate = 0xFFFFF;  // 20 bits of the key
constexpr int32_t kDestroyTriesPerReport = 3000;
// State steps run per player step at most: every step that changes the
// state moves forward, so this only bounds a fault.
constexpr int32_t kMaxStepsPerTick = 16;

std::atomic<uint32_t> g_callback_thread{0};

// Layout of a player's work.
struct PlayerLayout {
  int32_t record;
  int32_t decoder;
  int32_t voice;
  int32_t codec[MW_AURA_PLAYER_CODEC_SLOTS];
  int32_t stream;
  int32_t total;
};

// The resolved configuration of either kind of player.
struct PlayerSetup {
  int32_t raw_pcm;
  int32_t max_channels;
  int32_t max_rate;
  int32_t streaming;
  int32_t renderer;
  int32_t reserved;
  int32_t pcm_format;
  const MwCodecInterface* codecs[MW_AURA_PLAYER_CODEC_SLOTS];
};

int32_t Align8(int64_t v) { return static_cast<int32_t>((v + 7) & ~int64_t{7}); }

uint32_t Pack(int32_t channels, int32_t rate, int32_t streaming, int32_t renderer) {
  return (static_cast<uint32_t>(channels) & 0x3Fu) << 24 | (streaming != 0 ? 1u : 0u) << 30 |
         (static_cast<uint32_t>(renderer) & 0xFu) << 20 | (static_cast<uint32_t>(rate) & 0xFFFFFu);
}

// Output slot and voice kind of a renderer type.
int32_t VoiceSlot(int32_t renderer) {
  if (renderer >= 4 && renderer <= 7) return 8;
  if (renderer >= 8 && renderer <= 11) return 9;
  return renderer % 4;
}

MwAuraVoiceConfig VoiceConfig(const PlayerSetup& s) {
  MwAuraVoiceConfig c{};
  c.server_frequency = static_cast<int32_t>(mwAura_GetServerFrequency());
  c.max_channels = s.max_channels;
  c.max_sampling_rate = s.max_rate;
  c.kind = s.renderer / 4;
  c.output_word = s.reserved;
  c.user = nullptr;
  return c;
}

MwAuraDecoderConfig DecoderConfig(const PlayerSetup& s) {
  MwAuraDecoderConfig c{};
  c.server_frequency = static_cast<int32_t>(mwAura_GetServerFrequency());
  c.max_channels = s.max_channels;
  c.max_sampling_rate = s.max_rate;
  c.buffering_factor = 1;
  c.reserved = 0;
  return c;
}

// The channel, rate and renderer limits of either kind of player.
bool LimitsSupported(const PlayerSetup& s) {
  if (s.max_channels < 1 || s.max_channels > MW_CODEC_MAX_CHANNELS) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2010121310:[max_channels=%d] is not supported.",
                       static_cast<uintptr_t>(static_cast<uint32_t>(s.max_channels)));
    return false;
  }
  if (s.max_rate < 1 || s.max_rate > kMaxRate || s.renderer < 0 || s.renderer > 15) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010121311", MW_RESULT_INVALID_PARAMETER);
    return false;
  }
  return true;
}

bool SetupStandard(const MwAuraPlayerConfig* config, PlayerSetup* s) {
  *s = PlayerSetup{};
  s->max_channels = config != nullptr ? config->max_channels : kDefaultMaxChannels;
  s->max_rate = config != nullptr ? config->max_sampling_rate : kDefaultMaxRate;
  s->streaming = config != nullptr ? config->streaming_flag : 1;
  s->renderer = config != nullptr ? config->sound_renderer_type : kDefaultRenderer;
  s->reserved = config != nullptr ? config->reserved : 0;
  if (!LimitsSupported(*s)) return false;
  if (VoiceSlot(s->renderer) == MW_AURA_VOICE_OUTPUT_HQA_MX) {
    // HQA-MX voices decode in their mixer: the codec of that format only
    // reads the header (null while HQA-MX is not running; the voice's
    // creation then says why).
    s->codecs[0] = mwAura_GetCodec(MW_AURA_FORMAT_HQA_MX);
    return true;
  }
  mwHqaCodec_GetInterface(&s->codecs[0]);
  mwApxCodec_GetInterface(&s->codecs[1]);
  return true;
}

bool SetupRaw(const MwAuraRawPcmPlayerConfig* config, PlayerSetup* s) {
  *s = PlayerSetup{};
  s->raw_pcm = 1;
  s->pcm_format = config != nullptr ? config->pcm_format : 0;
  s->max_channels = config != nullptr ? config->channels : kDefaultMaxChannels;
  s->max_rate = config != nullptr ? config->sampling_rate : kDefaultMaxRate;
  s->renderer = config != nullptr ? config->sound_renderer_type : kDefaultRenderer;
  s->reserved = config != nullptr ? config->reserved : 0;
  if (!LimitsSupported(*s)) return false;
  mwRawPcmCodec_GetInterface(&s->codecs[0]);
  return true;
}

bool Layout(const PlayerSetup& s, PlayerLayout* l) {
  *l = PlayerLayout{};
  l->record = Align8(sizeof(MwAuraPlayer)) + 8;
  const MwAuraDecoderConfig dc = DecoderConfig(s);
  l->decoder = mwAuraDecoder_CalculateWorkSize(&dc);
  if (l->decoder < 0) return false;
  const int32_t slot = VoiceSlot(s.renderer);
  if (slot < 1 || slot > MW_AURA_VOICE_OUTPUT_SLOTS) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2013050702:Failed to create voice by illegal config.");
    return false;
  }
  const MwAuraVoiceConfig vc = VoiceConfig(s);
  l->voice = mwAuraVoice_CalculateWorkSize(slot, &vc);
  if (l->voice < 0) return false;
  int64_t total = l->record + Align8(l->decoder) + 8 + Align8(l->voice) + 8;
  for (int32_t i = 0; i < MW_AURA_PLAYER_CODEC_SLOTS; ++i) {
    if (s.codecs[i] == nullptr) continue;
    l->codec[i] = mwAuraCodec_CalculateWorkSize(s.codecs[i], s.max_channels);
    if (l->codec[i] < 0) return false;
    total += Align8(l->codec[i]) + 8;
  }
  l->stream = s.streaming != 0 ? mwAuraStreamer_GetInterface()->work_size(nullptr) : 0;
  if (l->stream < 0) return false;
  total += Align8(l->stream) + 8;
  if (total > INT32_MAX) return false;
  l->total = static_cast<int32_t>(total);
  return true;
}

// ---- Status ----------------------------------------------------------------

int32_t PublicStatus(const MwAuraPlayer* p) {
  const int32_t status = static_cast<int32_t>(p->state.load() >> 16);
  if (p->chained != 0 && status == MW_AURA_PLAYER_STATUS_PREP) return MW_AURA_PLAYER_STATUS_PLAYING;
  return status;
}

bool IsActiveStatus(int32_t status) {
  return status == MW_AURA_PLAYER_STATUS_PREP || status == MW_AURA_PLAYER_STATUS_PLAYING ||
         status == MW_AURA_PLAYER_STATUS_ERROR;
}

// Tells the status-change callback when the public status changed; true
// when it did.
bool ReportStatus(MwAuraPlayer* p) {
  const int32_t status = PublicStatus(p);
  if (p->last_status.exchange(status) == status) return false;
  if (p->latched.status_change != nullptr)
    p->latched.status_change(p->latched.status_change_owner, p);
  return true;
}

// ---- Packets and the streamer ------------------------------------------------

// How long a stop waits for the streamer to wind down its read. A read in
// flight ends well within it; past it the destruction forces the file shut,
// and the wait stays well inside the game's exit deadline, since a player's
// destruction at shutdown runs it under the engine's lock.
constexpr auto kStreamerStopWait = std::chrono::seconds(1);

// Every block on the player's lines goes back: the streamer's records to
// the streamer, the player's packets to the pool line (packet 0 first).
void ReturnInput(MwAuraPlayer* p) {
  for (int32_t q = 0; q < MW_AURA_BLOCK_QUEUES; ++q)
    while (MwAuraBlock* b = mwAuraBlockQueue_Take(&p->input, q)) {
      if (b->home == &p->stream_queue) mwAuraBlock_HandBack(b);
    }
  while (MwAuraBlock* b = mwAuraBlockQueue_Take(&p->stream_queue, MW_AURA_STREAMER_QUEUE_READY))
    mwAuraBlock_HandBack(b);
  if (p->probe != nullptr) mwAuraBlock_HandBack(p->probe);
  p->probe = nullptr;
  for (int32_t i = 0; i < MW_AURA_PLAYER_PACKETS; ++i) {
    MwAuraBlock* b = &p->packets[i];
    b->flags = 0;
    mwAuraBlock_Reset(b, 0);
    mwAuraBlockQueue_Append(&p->input, 0, b);
  }
}

// Stops the streamer, waits (bounded) until it has closed its file, and
// destroys it through the interface it was made with. Runs in the player's
// step or its destruction, so nothing else uses the streamer meanwhile.
void ReleaseStreamer(MwAuraPlayer* p) {
  // A voice that takes the data line itself may hold its records and
  // packets: stopping it hands them home before they are reclaimed. (The
  // voice layer stops it again at its next step, which does nothing more.)
  if (p->direct != 0 && p->voice != nullptr) {
    MwAuraLockGuard lock;
    mwAuraVoice_GetOutput(p->voice)->stop(mwAuraVoice_GetOutputVoice(p->voice));
  }
  // The streamer's records go back first: its sectors go with it.
  for (int32_t q = 0; q < MW_AURA_BLOCK_QUEUES; ++q) {
    const int32_t n = mwAuraBlockQueue_GetCount(&p->input, q);
    for (int32_t i = 0; i < n; ++i) {
      MwAuraBlock* b = mwAuraBlockQueue_Take(&p->input, q);
      if (b->home == &p->stream_queue)
        mwAuraBlock_HandBack(b);
      else
        mwAuraBlockQueue_Append(&p->input, q, b);
    }
  }
  while (MwAuraBlock* b = mwAuraBlockQueue_Take(&p->stream_queue, MW_AURA_STREAMER_QUEUE_READY))
    mwAuraBlock_HandBack(b);
  if (p->probe != nullptr) mwAuraBlock_HandBack(p->probe);
  p->probe = nullptr;
  if (p->probe_loaded == -2) p->probe_loaded = -1;
  if (p->streamer == nullptr) return;
  const MwAuraStreamerInterface* t = p->stream_if;
  t->stop(p->streamer);
  const auto deadline = std::chrono::steady_clock::now() + kStreamerStopWait;
  for (;;) {
    t->execute(p->streamer);
    const int32_t status = t->status(p->streamer);
    if (status != MW_AURA_STREAMER_STATUS_WORKING) break;
    if (std::chrono::steady_clock::now() > deadline) break;  // destroy forces the close
    mwFsLoader_ExecuteServer();
    mwThread_Sleep(1);
  }
  t->destroy(p->streamer);
  p->streamer = nullptr;
  p->stream_if = nullptr;
  p->read_armed = 0;
}

void FlushPackets(MwAuraPlayer* p) {
  ReleaseStreamer(p);
  ReturnInput(p);
}

void OnStretchRead(void* user, void* streamer);

// A streamer for the file about to play; false after "E2009011933:Failed to
// create streamer." (the file system's loader pool is empty).
bool EnsureStreamer(MwAuraPlayer* p) {
  if (p->streamer != nullptr) return true;
  const MwAuraStreamerInterface* t = mwAuraStreamer_GetInterface();
  if (t->work_size(nullptr) <= p->stream_work_size)
    p->streamer = t->create(nullptr, p->stream_work, p->stream_work_size);
  if (p->streamer == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2009011933:Failed to create streamer.");
    return false;
  }
  p->stream_if = t;
  mwAuraBlockQueue_Init(&p->stream_queue);
  t->attach_queue(p->streamer, &p->stream_queue);
  t->set_eof_callback(p->streamer, OnStretchRead, p);
  t->set_cache(p->streamer, p->cache);
  return true;
}

bool StreamerWorking(const MwAuraPlayer* p) {
  return p->streamer != nullptr &&
         p->stream_if->status(p->streamer) == MW_AURA_STREAMER_STATUS_WORKING;
}

bool AllInputTaken(const MwAuraPlayer* p) {
  return mwAuraBlockQueue_GetCount(&p->input, 0) == MW_AURA_PLAYER_PACKETS &&
         mwAuraBlockQueue_GetCount(&p->input, MW_AURA_DECODER_QUEUE_READY) == 0;
}

// The decoder holds input it can make nothing of (a cut stream's partial
// last block): two of its own steps without consuming a byte or producing a
// sample while it had room to decode. Only a look after a decoder step tells
// anything: the player may look twice with no step in between (input queued
// in the second player pass is looked at again in the next pass's first
// player pass, before the decode server has run), and input the decoder was
// never offered must not count as held.
bool InputStalled(MwAuraPlayer* p) {
  const int64_t steps = mwAuraDecoder_GetServerSteps(p->decoder);
  if (steps == p->stall_decoder_steps) return false;
  p->stall_decoder_steps = steps;
  // Input bytes and output samples together: one input block may give
  // several steps of output.
  const int64_t total =
      mwAuraDecoder_GetTotalConsumed(p->decoder) + mwAuraDecoder_GetTotalSamples(p->decoder);
  if (mwAuraBlockQueue_GetCount(&p->input, MW_AURA_DECODER_QUEUE_READY) == 0 ||
      mwAuraDecoder_IsOutputFull(p->decoder) != 0 || total != p->stall_consumed) {
    p->stall_consumed = total;
    p->stall_steps = 0;
    return false;
  }
  return ++p->stall_steps >= 2;
}

// A new data line: the decoder's progress is judged from its next step on.
void RestartStallWatch(MwAuraPlayer* p) {
  p->stall_decoder_steps = mwAuraDecoder_GetServerSteps(p->decoder);
  p->stall_consumed = -1;
  p->stall_steps = 0;
}

// Drops what remains on the data line.
void DropInput(MwAuraPlayer* p) {
  while (MwAuraBlock* b = mwAuraBlockQueue_Take(&p->input, MW_AURA_DECODER_QUEUE_READY)) {
    if (b->home == &p->stream_queue) {
      mwAuraBlock_HandBack(b);
      continue;
    }
    mwAuraBlock_Reset(b, 0);
    b->flags = 0;
    mwAuraBlockQueue_Append(&p->input, 0, b);
  }
  p->stall_steps = 0;
}

// Tells the file-open callback about a read of [offset, offset + size) of
// the current file's data (offset counted from the region's start; size -1:
// to the end of the file); the callback gets the file's own offset.
void TellFileOpen(MwAuraPlayer* p, int64_t offset, int64_t size) {
  if (p->current.kind == MW_AURA_PLAYER_SOURCE_FILE && p->latched.file_open != nullptr)
    p->latched.file_open(p->latched.file_open_owner, p->current.binder, p->current.path,
                         p->current.offset + offset, size);
}

// The bytes of the current file's data: its region, cut at the end of the
// file once the file's size is known (fallback until then).
int64_t FileDataSize(const MwAuraPlayer* p, int64_t fallback) {
  const int64_t region = p->current.size;
  if (p->file_size < 0) return region >= 0 ? region : fallback;
  const int64_t rest = std::max<int64_t>(p->file_size - p->current.offset, 0);
  return region >= 0 ? std::min(region, rest) : rest;
}

void QueueEndPacket(MwAuraPlayer* p) {
  MwAuraBlock* b = mwAuraBlockQueue_Take(&p->input, 0);
  if (b == nullptr) return;
  mwAuraBlock_Reset(b, 0);
  b->flags = MW_AURA_BLOCK_FLAG_END;
  mwAuraBlockQueue_Append(&p->input, MW_AURA_DECODER_QUEUE_READY, b);
  p->cursor.end_queued = 1;
}

int64_t CursorLimit(const MwAuraPlayerCursor& c) { return c.jump_to >= 0 ? c.jump_at : c.end; }

void AdvanceCursor(MwAuraPlayerCursor* c, int64_t n) {
  c->offset += n;
  if (c->jump_to >= 0 && c->offset >= c->jump_at) {
    c->offset = c->jump_to;
    c->jump_to = -1;
  }
}

bool EnterError(MwAuraPlayer* p);

// Queues what the current memory source has left; false when no packet
// was free.
bool QueueMemory(MwAuraPlayer* p) {
  MwAuraBlock* b = mwAuraBlockQueue_Take(&p->input, 0);
  if (b == nullptr) return false;
  const int64_t n = CursorLimit(p->cursor) - p->cursor.offset;
  mwAuraBlock_SetPointer(b, 0, const_cast<uint8_t*>(p->current.data + p->cursor.offset));
  mwAuraBlock_Reset(b, static_cast<int32_t>(n));
  b->flags = 0;
  mwAuraBlockQueue_Append(&p->input, MW_AURA_DECODER_QUEUE_READY, b);
  AdvanceCursor(&p->cursor, n);
  return true;
}

// The streamer's step: its ready records join the data line. False after
// a read failure (the player is in error).
bool PumpStream(MwAuraPlayer* p) {
  if (p->streamer == nullptr) return true;
  p->stream_if->execute(p->streamer);
  if (p->stream_if->status(p->streamer) == MW_AURA_STREAMER_STATUS_ERROR) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING, "W2010120920:Streaming playback error.");
    EnterError(p);
    return false;
  }
  if (p->probe_loaded == -2) return true;  // the header's record waits for the header
  while (MwAuraBlock* b = mwAuraBlockQueue_Take(&p->stream_queue, MW_AURA_STREAMER_QUEUE_READY))
    mwAuraBlockQueue_Append(&p->input, MW_AURA_DECODER_QUEUE_READY, b);
  return true;
}

// The streamer has read its stretch: the next one follows the data, its
// loop region as often as the loop setting allows, and nothing after the
// data's end (the data request then decides). A stretch that does not
// continue the last one (the jump to a start block, a loop) is told to the
// file-open callback.
void OnStretchRead(void* user, void* streamer) {
  MwAuraPlayer* p = static_cast<MwAuraPlayer*>(user);
  if (p->read_armed == 0 || p->current.kind != MW_AURA_PLAYER_SOURCE_FILE) return;
  MwAuraPlayerCursor& r = p->read;
  if (r.offset >= CursorLimit(r)) {
    if ((p->play_flags & MW_AURA_PLAYER_PLAY_LOOP) == 0 || p->loops_left == 0 ||
        p->loop_exit.load() != 0)
      return;
    if (p->loops_left > 0) --p->loops_left;
    r.offset = p->info.loop_start_byte;
    r.end = p->info.loop_end_byte;
    r.jump_to = -1;
  }
  const int64_t start = r.offset;
  const int64_t length = CursorLimit(r) - r.offset;
  AdvanceCursor(&r, length);
  const MwAuraStreamerFile file{
      p->current.binder, p->current.path, p->current.offset + start, length, -1, 0};
  p->stream_if->set_file(streamer, &file);
  if (start != p->read_end) TellFileOpen(p, start, length);
  p->read_end = start + length;
}

// ---- Header and preparation ----------------------------------------------------

uint32_t First4(const uint8_t* d, int64_t size) {
  uint32_t v = 0;
  for (int64_t i = 0; i < 4; ++i) v = v << 8 | (i < size ? d[i] : 0u);
  return v;
}

// Analyses a header with one codec interface; true when it accepts.
bool Analyze(const MwCodecInterface* codec, const uint8_t* data, int64_t size, MwCodecInfo* info) {
  if (codec == nullptr || data == nullptr || size <= 0) return false;
  int32_t needed = 0;
  const int32_t n = static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
  return mwCodec_AnalyzeHeader(codec, data, n, 0, 0, info, &needed) == 0;
}

// The format of a raw-PCM player comes from its settings, not the data.
void RawInfo(const MwAuraPlayer* p, int64_t size, MwCodecInfo* info) {
  std::memset(info, 0, sizeof *info);
  info->format = MW_AURA_FORMAT_RAW_PCM;
  info->channels = p->pcm_channels;
  info->sampling_rate = p->pcm_rate;
  const int64_t frame = static_cast<int64_t>(p->pcm_channels) * (p->pcm_format == 0 ? 2 : 4);
  info->total_samples =
      frame > 0 ? static_cast<int32_t>(std::min<int64_t>(size / frame, INT32_MAX)) : 0;
}

// The loop region lies inside the data and its header's samples: byte
// range after the header and within the data, samples within the total.
bool LoopRegionValid(const MwCodecInfo& info, int64_t data_size) {
  return info.loop_start_byte >= info.header_size && info.loop_start_byte < info.loop_end_byte &&
         info.loop_end_byte <= data_size && info.loop_start_sample >= 0 &&
         info.loop_start_sample < info.loop_end_sample &&
         info.loop_end_sample <= info.total_samples;
}

bool EnterError(MwAuraPlayer* p) {
  mwAuraVoice_RequestStop(p->voice);
  mwAuraDecoder_SetActive(p->decoder, 0);
  ReleaseStreamer(p);
  p->state.store(MW_AURA_PLAYER_STATE_ERROR);
  p->chained = 0;
  return true;
}

// The data of the current source for the header: memory, or the first
// record of the file's stretch. Null while the header's read is running.
const uint8_t* HeaderBytes(MwAuraPlayer* p, int64_t* size, bool* failed) {
  *failed = false;
  if (p->current.kind == MW_AURA_PLAYER_SOURCE_MEMORY) {
    *size = p->current.size;
    return p->current.data;
  }
  if (p->probe_loaded == -1) {
    if (!EnsureStreamer(p)) {
      *failed = true;
      return nullptr;
    }
    // A streamer left stopping by an earlier error winds down first.
    if (p->stream_if->status(p->streamer) != MW_AURA_STREAMER_STATUS_STOP) {
      p->stream_if->stop(p->streamer);
      p->stream_if->execute(p->streamer);
      if (p->stream_if->status(p->streamer) != MW_AURA_STREAMER_STATUS_STOP) return nullptr;
    }
    p->file_size = -1;
    p->read_armed = 0;
    TellFileOpen(p, 0, p->current.size);
    const int64_t probe = p->current.size >= 0
                              ? std::min<int64_t>(p->current.size, MW_AURA_PLAYER_PROBE)
                              : MW_AURA_PLAYER_PROBE;
    const MwAuraStreamerFile file{
        p->current.binder, p->current.path, p->current.offset, probe, -1, 0};
    p->stream_if->set_default_bit_rate(p->streamer);
    p->stream_if->set_file(p->streamer, &file);
    p->stream_if->start(p->streamer);
    p->probe_loaded = -2;
  }
  if (p->probe_loaded == -2) {
    if (!PumpStream(p)) {
      *failed = true;
      return nullptr;
    }
    MwAuraBlock* b = mwAuraBlockQueue_Take(&p->stream_queue, MW_AURA_STREAMER_QUEUE_READY);
    if (b == nullptr) return nullptr;
    p->probe = b;
    p->probe_loaded = b->remaining;
    p->file_size = p->stream_if->file_size(p->streamer);
  }
  *size = p->probe_loaded;
  return p->probe != nullptr ? p->probe->data[0] : nullptr;
}

// The bit rate the streamer shares its buffers by: the data's bytes per
// second of sound.
float DataBitRate(const MwCodecInfo& info, int64_t data_size) {
  if (info.samples_per_block > 0 && info.block_size > 0 && info.sampling_rate > 0)
    return static_cast<float>(8.0 * info.block_size * info.sampling_rate / info.samples_per_block);
  if (info.total_samples > 0 && info.sampling_rate > 0)
    return static_cast<float>(8.0 * static_cast<double>(data_size) * info.sampling_rate /
                              static_cast<double>(info.total_samples));
  return MW_AURA_STREAMER_DEFAULT_BIT_RATE;
}

// Takes the requested frequency ratio for the data being played, capped at
// the player's maximum rate, into p->ratio.
void TakeRatio(MwAuraPlayer* p, const char* warning) {
  float ratio = p->ratio_requested.load();
  if (!(ratio > 0.0f)) ratio = 1.0f;
  const int32_t rate = p->info.sampling_rate;
  if (rate > 0 &&
      static_cast<int64_t>(static_cast<double>(rate) * ratio + 0.5) > p->max_sampling_rate) {
    const int32_t needed = static_cast<int32_t>(static_cast<double>(rate) * ratio + 0.5);
    mwErr_NotifyFormat2(MW_ERR_LEVEL_WARNING, warning, static_cast<uintptr_t>(needed),
                        reinterpret_cast<uintptr_t>(""));
    ratio = static_cast<float>(p->max_sampling_rate) / static_cast<float>(rate);
  }
  p->ratio = ratio;
}

void ApplyRatio(MwAuraPlayer* p, const char* warning) {
  TakeRatio(p, warning);
  mwAuraVoice_SetFrequencyRatio(p->voice, p->ratio);
}

// The samples a player has played of its data (its start sample included)
// and the data's rate; false while it plays nothing. Under the library lock.
bool PlayedPosition(MwAuraPlayer* p, int64_t* samples, int32_t* rate) {
  const int32_t status = PublicStatus(p);
  if ((status != MW_AURA_PLAYER_STATUS_PLAYING && status != MW_AURA_PLAYER_STATUS_PLAYEND) ||
      p->info_valid.load() == 0)
    return false;
  int64_t played = 0;
  int32_t voice_rate = 0;
  mwAuraVoice_GetPlayedSamples(p->voice, &played, &voice_rate);
  *samples = played + p->start_sample;
  *rate = p->info.sampling_rate;
  return true;
}

// Where a start synchronised to the lead begins, in samples of this data at
// `rate` played at p->ratio: the lead's played samples taken to this rate
// and scaled by the two frequency ratios, so both are where they would be
// had they started together. Exact to the sample: rounding it to a codec
// block would put the two out of step.
int64_t SyncStartSample(MwAuraPlayer* p, int32_t rate) {
  int64_t played = 0;
  int32_t lead_rate = 0;
  if (!PlayedPosition(p->sync, &played, &lead_rate) || played <= 0 || lead_rate <= 0) return 0;
  const float lead_ratio = p->sync->ratio > 0.0f ? p->sync->ratio : 1.0f;
  // Same ratios: whole numbers only (played x rate stays far below 2^63).
  if (lead_ratio == p->ratio) return played * rate / lead_rate;
  const double start = static_cast<double>(played) * rate * static_cast<double>(p->ratio) /
                       (static_cast<double>(lead_rate) * static_cast<double>(lead_ratio));
  return static_cast<int64_t>(std::floor(start));
}

constexpr const char* kRatioWarningAtStart =
    "W2015113001:Specified frequency ratio exceeds the player's capability. Increase "
    "max_sampling_rate of AuraPlayer or VoicePool up to %dHz. (AuraPlayer address is stored in "
    "the last parameter.) %s";
constexpr const char* kRatioWarningWhilePlaying =
    "W2010110801:Specified frequency ratio exceeds the player's capability. Increase "
    "max_sampling_rate of AuraPlayer or VoicePool up to %dHz. (AuraPlayer address is stored in "
    "the last parameter.) %s";

// Preparation (0x10001 and 0x2000a): header, limits, loop and start
// settings, decoder and voice set-up. Returns the next state, or the same
// one to wait.
uint32_t Prepare(MwAuraPlayer* p, uint32_t state) {
  // The voice of the previous playback must be at rest first.
  if (mwAuraVoice_GetState(p->voice) != MW_AURA_VOICE_STATE_STOPPED) {
    mwAuraVoice_RequestStop(p->voice);
    if (mwAuraVoice_GetState(p->voice) != MW_AURA_VOICE_STATE_STOPPED) return state;
  }
  if (p->current.kind == MW_AURA_PLAYER_SOURCE_FILE && p->streaming == 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2009031603:Player without streaming flag can not play files.");
    EnterError(p);
    return MW_AURA_PLAYER_STATE_ERROR;
  }
  bool failed = false;
  int64_t size = 0;
  const uint8_t* data = HeaderBytes(p, &size, &failed);
  if (failed) {
    if (p->state.load() != MW_AURA_PLAYER_STATE_ERROR)
      mwErr_Notify(MW_ERR_LEVEL_WARNING, "W2010120920:Streaming playback error.");
    EnterError(p);
    return MW_AURA_PLAYER_STATE_ERROR;
  }
  if (data == nullptr) return state;  // the probe read is running
  const bool file = p->current.kind == MW_AURA_PLAYER_SOURCE_FILE;
  // A header read cut short: the data ends inside it.
  const int64_t asked = p->current.size >= 0
                            ? std::min<int64_t>(p->current.size, MW_AURA_PLAYER_PROBE)
                            : MW_AURA_PLAYER_PROBE;
  const int64_t data_size = !file ? p->current.size : size < asked ? size : FileDataSize(p, size);
  if (size <= 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2009010902:Input audio data buffer is invalid. SCB and SWB might not be same "
                 "version.");
    EnterError(p);
    return MW_AURA_PLAYER_STATE_ERROR;
  }

  // Header: each codec in turn; raw PCM takes everything.
  MwCodecInfo info{};
  p->codec_slot = -1;
  for (int32_t i = 0; i < MW_AURA_PLAYER_CODEC_SLOTS && p->codec_slot < 0; ++i) {
    if (p->codecs.slot[i].codec == nullptr) continue;
    if (Analyze(p->codecs.slot[i].codec, data, size, &info)) p->codec_slot = i;
  }
  if (p->codec_slot >= 0 && p->raw_pcm != 0) RawInfo(p, data_size, &info);
  const bool sane = info.channels >= 1 && info.channels <= MW_CODEC_MAX_CHANNELS &&
                    info.sampling_rate > 0 && info.header_size >= 0 &&
                    info.header_size <= std::min<int64_t>(size, data_size);
  if (p->codec_slot < 0 || !sane) {
    mwErr_NotifyFormat2(
        MW_ERR_LEVEL_ERROR,
        "E2009010901:Can not decode this file format. (First 4Byte = 0x%08X, "
        "Size = %d Byte, Address is stored in the last parameter.)",
        First4(data, size),
        static_cast<uintptr_t>(static_cast<uint32_t>(std::min<int64_t>(data_size, INT32_MAX))));
    EnterError(p);
    return MW_AURA_PLAYER_STATE_ERROR;
  }
  if (info.channels > p->max_channels || info.sampling_rate > p->max_sampling_rate) {
    if (info.channels > p->max_channels)
      mwErr_Notify(MW_ERR_LEVEL_ERROR,
                   "E2010020422:The number of audio channels is greater than the player's "
                   "capacity.");
    else
      mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                         "E2010020421:The sampling rate of audio data is greater than the "
                         "player's capacity. (The sampling rate of audio data is %d Hz)",
                         static_cast<uintptr_t>(info.sampling_rate));
    EnterError(p);
    return MW_AURA_PLAYER_STATE_ERROR;
  }

  // Loops: the region must lie inside the data, else the data plays once.
  bool data_loops = info.loop_flag != 0;
  if (data_loops && !LoopRegionValid(info, data_size)) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING,
                 "W2026121401:The loop region of the audio data lies outside the data. The data "
                 "plays without looping.");
    data_loops = false;
  }
  const int32_t setting = p->loop_count.load();
  bool looping = false;
  p->loops_left = -1;
  if (p->direct != 0) {
    // A mixer's voice plays its stream once, to the end.
    looping = false;
  } else if (setting >= 0) {
    looping = data_loops && setting > 0;
    p->loops_left = setting;
  } else if (setting == MW_AURA_PLAYER_LOOP_OFF || setting == MW_AURA_PLAYER_LOOP_WHOLE) {
    looping = false;
  } else {
    looping = data_loops;
  }
  if (!looping) {
    info.loop_flag = 0;
    info.loop_start_byte = info.loop_end_byte = 0;
    info.loop_start_sample = info.loop_end_sample = 0;
  }
  p->info = info;
  p->info_valid.store(1);

  // The frequency ratio first: a synchronised start depends on it.
  p->ratio_dirty.store(0);
  TakeRatio(p, kRatioWarningAtStart);

  // Start position: whole blocks (a synchronised start: the exact sample),
  // folded into the loop, inside the data. Chained data starts at its
  // beginning.
  MwCodec* codec = p->codecs.slot[p->codec_slot].instance;
  int64_t start = 0;
  int64_t restart = -1;
  const bool synced = p->chained == 0 && p->sync != nullptr;
  if (synced) {
    start = SyncStartSample(p, info.sampling_rate);
  } else if (p->chained == 0) {
    start = static_cast<int64_t>(info.sampling_rate) * p->start_ms.load() / 1000;
  }
  if (start > 0) {
    if (info.samples_per_block <= 0 || info.block_size <= 0) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2010012801:Specified audio format is not seekable.");
      EnterError(p);
      return MW_AURA_PLAYER_STATE_ERROR;
    }
    if (!synced) start = start / info.samples_per_block * info.samples_per_block;
    if (looping && start >= info.loop_end_sample) {
      const int64_t length = info.loop_end_sample - info.loop_start_sample;
      start = info.loop_start_sample + (start - info.loop_start_sample) % length;
      if (!synced) start = start / info.samples_per_block * info.samples_per_block;
    }
    const int64_t block_offset =
        info.header_size + start / info.samples_per_block * static_cast<int64_t>(info.block_size);
    if (block_offset > UINT32_MAX) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR,
                   "E2010011910:Seek offset greater than 32bit is not supported.");
      EnterError(p);
      return MW_AURA_PLAYER_STATE_ERROR;
    }
    const int64_t limit = looping ? info.loop_end_byte : data_size;
    if (start >= info.total_samples || block_offset >= limit) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR,
                   "E2026121402:The start position lies beyond the end of the audio data.");
      EnterError(p);
      return MW_AURA_PLAYER_STATE_ERROR;
    }
    // The HQA codec is fed from the start block on after its header; the
    // APX codec skips to it itself.
    if (info.format == MW_AURA_FORMAT_HQA) restart = block_offset;
  }
  p->start_sample = start;
  p->restart_offset = restart;

  // Decoder and voice.
  mwAuraDecoder_SetActive(p->decoder, 0);
  mwAuraDecoder_Reset(p->decoder);
  if (!looping) mwCodec_SetIgnoreLoop(codec);
  mwCodec_SetStartPosition(codec, start);
  if (p->raw_pcm != 0)
    mwRawPcmCodec_SetFormat(codec->handle, p->pcm_format == 0 ? 0 : 1, p->pcm_channels,
                            p->pcm_rate);
  mwAuraDecoder_SetCodec(p->decoder, codec, info.channels);
  mwAuraVoice_SetFrequencyRatio(p->voice, p->ratio);
  mwAuraDecoder_SetSourceFormat(p->decoder, static_cast<int32_t>(mwAura_GetServerFrequency()),
                                info.channels, info.sampling_rate, p->ratio);
  // A voice that decodes itself starts at the start sample from the
  // header (its mixer: the configuration's reserved word).
  const MwAuraHqaMxStartInfo direct_start{p->reserved, start, {{0, 0}}, 1};
  if (mwAuraVoice_SetFormat(p->voice, info.channels, info.sampling_rate,
                            p->direct != 0 ? &direct_start : nullptr) != MW_RESULT_OK) {
    EnterError(p);
    return MW_AURA_PLAYER_STATE_ERROR;
  }
  mwAuraVoice_SetDefaultLevels(p->voice, info.channels);
  mwAuraVoice_SetVolume(p->voice, p->volume.load());
  if (p->direct == 0) mwAuraDecoder_SetActive(p->decoder, 1);
  RestartStallWatch(p);
  p->voice_started = 0;

  // Input: the header first; with a start block the input then jumps.
  MwAuraPlayerCursor& c = p->cursor;
  c = MwAuraPlayerCursor{};
  c.offset = 0;
  c.end = looping ? info.loop_end_byte : data_size;
  c.jump_to = restart;
  c.jump_at = restart >= 0 ? info.header_size : 0;
  if (file) {
    // The header's record already holds the first bytes; the streamer reads
    // on from where they end, at the data's rate.
    MwAuraBlock* b = p->probe;
    p->probe = nullptr;
    const int64_t n = std::min<int64_t>(p->probe_loaded, CursorLimit(c));
    if (n > 0) {
      mwAuraBlock_Reset(b, static_cast<int32_t>(n));
      mwAuraBlockQueue_Append(&p->input, MW_AURA_DECODER_QUEUE_READY, b);
    } else {
      mwAuraBlock_HandBack(b);
    }
    AdvanceCursor(&c, n);
    p->read = c;
    p->read_end = p->probe_loaded;
    p->read_armed = 1;
    p->probe_loaded = -1;
    p->stream_if->set_bit_rate(p->streamer, DataBitRate(info, data_size));
  }
  p->play_flags =
      (looping ? MW_AURA_PLAYER_PLAY_LOOP : 0) | (start > 0 ? MW_AURA_PLAYER_PLAY_START_OFFSET : 0);
  return p->play_flags != 0 ? MW_AURA_PLAYER_STATE_RESTART : MW_AURA_PLAYER_STATE_PREFETCH;
}

// ---- Feeding and data requests ------------------------------------------------

// A source set in the data-request callback continues the running stream
// without a gap when its header decodes with the same codec into the same
// channel count and rate (the codecs start a following stream from its
// header). Other sources wait until the voice has finished.
bool ChainSeamlessly(MwAuraPlayer* p) {
  const MwAuraPlayerSource& n = p->next;
  // A voice that decodes itself starts each stream from its header.
  if (n.kind != MW_AURA_PLAYER_SOURCE_MEMORY || p->direct != 0) return false;
  MwCodecInfo info{};
  if (p->raw_pcm != 0) {
    RawInfo(p, n.size, &info);
  } else if (!Analyze(p->codecs.slot[p->codec_slot].codec, n.data, n.size, &info) ||
             info.format != p->info.format || info.channels != p->info.channels ||
             info.sampling_rate != p->info.sampling_rate || info.header_size > n.size) {
    return false;
  }
  // A chained stream plays its loop only when it was looping data already
  // (the codec keeps the loop setting of the first stream).
  const bool looping = (p->play_flags & MW_AURA_PLAYER_PLAY_LOOP) != 0 && info.loop_flag != 0 &&
                       LoopRegionValid(info, n.size);
  if (!looping) {
    info.loop_flag = 0;
    info.loop_start_byte = info.loop_end_byte = 0;
    info.loop_start_sample = info.loop_end_sample = 0;
  }
  if ((p->play_flags & MW_AURA_PLAYER_PLAY_LOOP) != 0 && !looping) return false;
  p->current = n;
  p->previous = n;
  p->has_next = 0;
  p->info = info;
  p->cursor = MwAuraPlayerCursor{0, looping ? info.loop_end_byte : n.size, 0, -1, 0};
  return true;
}

// The callback's answer: 1 a source continues the running stream, 2
// deferred, 0 nothing continues it (a source it set then waits in `next`
// for a new start). Once the voice has finished, nothing continues it.
int32_t RequestData(MwAuraPlayer* p, bool running) {
  if (p->loop_count.load() == MW_AURA_PLAYER_LOOP_WHOLE) {
    p->next = p->current;
    p->has_next = 1;
  } else if (p->latched.data_request != nullptr) {
    p->defer_request.store(0);
    g_callback_thread.store(mwThread_GetCurrentThreadId());
    p->in_callback.store(1);
    p->latched.data_request(p->latched.data_request_owner, p);
    p->in_callback.store(0);
  }
  if (p->has_next != 0) return running && ChainSeamlessly(p) ? 1 : 0;
  return p->defer_request.load() != 0 ? 2 : 0;
}

// Keeps the decoder's data line supplied: the current source, then its
// loop region, then what the data-request callback gives; the end-of-data
// packet once nothing follows.
void Feed(MwAuraPlayer* p) {
  MwAuraPlayerCursor& c = p->cursor;
  for (int32_t guard = 0; guard < 8; ++guard) {
    if (p->current.kind == MW_AURA_PLAYER_SOURCE_FILE) {
      // The streamer reads the data and its loops (OnStretchRead).
      if (!PumpStream(p)) return;
      if (StreamerWorking(p)) {
        // A cut stream's last record can hold the decoder: it would never
        // come back to the streamer.
        if (p->stream_if->all_read(p->streamer) != 0 && InputStalled(p)) DropInput(p);
        return;
      }
      // Read and taken to the last byte: the loader goes back to the pool
      // (a voice that takes the records itself may still hold some: its
      // streamer goes at the end of the data).
      if (p->streamer != nullptr && p->direct == 0) ReleaseStreamer(p);
    } else {
      if (c.offset < CursorLimit(c)) {
        if (!QueueMemory(p)) return;
        continue;
      }
      if ((p->play_flags & MW_AURA_PLAYER_PLAY_LOOP) != 0 && p->loops_left != 0 &&
          p->loop_exit.load() == 0) {
        if (p->loops_left > 0) --p->loops_left;
        c.offset = p->info.loop_start_byte;
        c.end = p->info.loop_end_byte;
        c.jump_to = -1;
        continue;
      }
    }
    if (c.end_queued != 0) return;
    // The data request waits until the decoder has taken all the input, or
    // can take no more of it. A voice that takes the data line itself keeps
    // what it has not used: it learns of the end at once.
    if (p->direct == 0 && !AllInputTaken(p)) {
      if (!InputStalled(p)) return;
      DropInput(p);
    }
    const int32_t answer = RequestData(p, true);
    if (answer == 2) return;
    if (answer == 1) continue;
    QueueEndPacket(p);
    return;
  }
}

// ---- The state machine ----------------------------------------------------------

// Carries out a stop request; true once everything has stopped.
bool CarryOutStop(MwAuraPlayer* p) {
  mwAuraVoice_RequestStop(p->voice);
  mwAuraDecoder_SetActive(p->decoder, 0);
  if (mwAuraVoice_GetState(p->voice) != MW_AURA_VOICE_STATE_STOPPED) return false;
  FlushPackets(p);
  mwAuraDecoder_Reset(p->decoder);
  p->current.kind = MW_AURA_PLAYER_SOURCE_NONE;
  p->has_next = 0;
  p->chained = 0;
  p->play_flags = 0;
  p->probe_loaded = -1;
  p->stop_request.store(0);
  p->defer_request.store(0);
  p->state.store(MW_AURA_PLAYER_STATE_NONE);
  return true;
}

// Arms the player for its current source.
void Arm(MwAuraPlayer* p, bool chained) {
  FlushPackets(p);
  mwAuraDecoder_SetActive(p->decoder, 0);
  mwAuraDecoder_Reset(p->decoder);
  p->stop_request.store(0);
  p->loop_exit.store(0);
  if (!chained) {
    p->pause.store(0);
    p->latched = p->registered;
  }
  p->defer_request.store(0);
  p->probe_loaded = -1;
  p->previous = p->current;
  p->chained = chained ? 1 : 0;
  p->state.store(chained ? MW_AURA_PLAYER_STATE_PREPARE_CHAIN : MW_AURA_PLAYER_STATE_PREPARE);
}

uint32_t StepPlaying(MwAuraPlayer* p, uint32_t state) {
  Feed(p);
  if (p->state.load() == MW_AURA_PLAYER_STATE_ERROR) return MW_AURA_PLAYER_STATE_ERROR;
  const int32_t voice = mwAuraVoice_GetState(p->voice);
  if (voice == MW_AURA_VOICE_STATE_ERROR || mwAuraDecoder_HasError(p->decoder) != 0) {
    EnterError(p);
    return MW_AURA_PLAYER_STATE_ERROR;
  }
  const int32_t pause = p->pause.load();
  if (pause != p->voice_paused) {
    p->voice_paused = pause;
    mwAuraVoice_SetPause(p->voice, pause);
  }
  if (p->ratio_dirty.exchange(0) != 0) ApplyRatio(p, kRatioWarningWhilePlaying);
  if (voice == MW_AURA_VOICE_STATE_STOPPED) {
    if (StreamerWorking(p)) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR,
                   "E2011092003:Though the streamer is still active, voice has stopped.");
    }
    EnterError(p);
    return MW_AURA_PLAYER_STATE_ERROR;
  }
  if (voice == MW_AURA_VOICE_STATE_DATA_ENDED) return MW_AURA_PLAYER_STATE_DATA_END;
  return state;
}

uint32_t StepDataEnd(MwAuraPlayer* p) {
  if (p->has_next == 0 && p->defer_request.load() != 0) {
    const int32_t answer = RequestData(p, false);
    if (answer == 2) return MW_AURA_PLAYER_STATE_DATA_END;
  }
  if (p->has_next != 0) {
    p->current = p->next;
    p->has_next = 0;
    Arm(p, true);
    return MW_AURA_PLAYER_STATE_PREPARE_CHAIN;
  }
  ReleaseStreamer(p);
  p->current.kind = MW_AURA_PLAYER_SOURCE_NONE;
  p->chained = 0;
  return MW_AURA_PLAYER_STATE_PLAYEND;
}

uint32_t Step(MwAuraPlayer* p, uint32_t state) {
  switch (state) {
    case MW_AURA_PLAYER_STATE_PREPARE:
    case MW_AURA_PLAYER_STATE_PREPARE_CHAIN:
      return Prepare(p, state);
    case MW_AURA_PLAYER_STATE_RESTART:
      // The input goes on at the start block (the header came first); a
      // file's streamer tells the file-open callback when it reads there.
      return MW_AURA_PLAYER_STATE_WAIT_RESTART;
    case MW_AURA_PLAYER_STATE_WAIT_RESTART:
      Feed(p);
      if (p->state.load() == MW_AURA_PLAYER_STATE_ERROR) return MW_AURA_PLAYER_STATE_ERROR;
      return mwAuraBlockQueue_GetCount(&p->input, MW_AURA_DECODER_QUEUE_READY) > 0 ||
                     AllInputTaken(p)
                 ? MW_AURA_PLAYER_STATE_PREFETCH
                 : state;
    case MW_AURA_PLAYER_STATE_PREFETCH:
      Feed(p);
      if (p->state.load() == MW_AURA_PLAYER_STATE_ERROR) return MW_AURA_PLAYER_STATE_ERROR;
      if (mwAuraDecoder_HasError(p->decoder) != 0) {
        EnterError(p);
        return MW_AURA_PLAYER_STATE_ERROR;
      }
      if (p->direct != 0)
        return mwAuraBlockQueue_GetCount(&p->input, MW_AURA_DECODER_QUEUE_READY) > 0
                   ? MW_AURA_PLAYER_STATE_WAIT_VOICE
                   : state;
      return mwAuraDecoder_GetDeliveredBlocks(p->decoder) > 0 ||
                     mwAuraDecoder_IsFinished(p->decoder) != 0
                 ? MW_AURA_PLAYER_STATE_WAIT_VOICE
                 : state;
    case MW_AURA_PLAYER_STATE_WAIT_VOICE: {
      Feed(p);
      if (p->state.load() == MW_AURA_PLAYER_STATE_ERROR) return MW_AURA_PLAYER_STATE_ERROR;
      if (p->voice_started == 0) {
        p->voice_paused = p->pause.load();
        mwAuraVoice_SetPause(p->voice, p->voice_paused);
        mwAuraVoice_RequestStart(p->voice);
        p->voice_started = 1;
      }
      const int32_t voice = mwAuraVoice_GetState(p->voice);
      if (voice == MW_AURA_VOICE_STATE_ERROR) {
        EnterError(p);
        return MW_AURA_PLAYER_STATE_ERROR;
      }
      return voice == MW_AURA_VOICE_STATE_STOPPED ? state : MW_AURA_PLAYER_STATE_START_VOICE;
    }
    case MW_AURA_PLAYER_STATE_START_VOICE:
      p->voice_paused = p->pause.load();
      mwAuraVoice_SetPause(p->voice, p->voice_paused);
      p->chained = 0;
      return MW_AURA_PLAYER_STATE_PLAYING;
    case MW_AURA_PLAYER_STATE_PLAYING:
      return StepPlaying(p, state);
    case MW_AURA_PLAYER_STATE_DATA_END:
      return StepDataEnd(p);
    default:
      return state;
  }
}

void RunStep(MwAuraPlayer* p, bool second_pass) {
  const uint32_t state = p->state.load();
  if (second_pass && state > MW_AURA_PLAYER_STATE_START_VOICE) return;
  if (state == MW_AURA_PLAYER_STATE_NONE) return;
  if (state == MW_AURA_PLAYER_STATE_PLAYEND && p->stop_request.load() == 0) return;
  if (p->stop_request.load() != 0) {
    if (CarryOutStop(p)) ReportStatus(p);
    return;
  }
  if (state == MW_AURA_PLAYER_STATE_ERROR) return;
  for (int32_t i = 0; i < kMaxStepsPerTick; ++i) {
    const uint32_t before = p->state.load();
    const uint32_t after = Step(p, before);
    p->state.store(after);
    const bool reported = ReportStatus(p);
    if (after == before || reported) break;
  }
}

void FirstPass(void* player) { RunStep(static_cast<MwAuraPlayer*>(player), false); }
void SecondPass(void* player) { RunStep(static_cast<MwAuraPlayer*>(player), true); }

// Forwards the decoder's per-step samples to the player's filter callback.
void DecoderFilter(void* user, int32_t format, int32_t channels, int32_t samples,
                   float* const* data) {
  MwAuraPlayer* p = static_cast<MwAuraPlayer*>(user);
  if (samples <= 0 || p->latched.filter == nullptr) return;
  p->latched.filter(p->latched.filter_owner, format, channels, samples, data);
}

// ---- Creation and destruction -----------------------------------------------------

void Release(MwAuraPlayer* p) {
  ReleaseStreamer(p);
  if (p->voice != nullptr) {
    mwAuraVoice_SetSource(p->voice, nullptr);
    mwAuraVoice_Destroy(p->voice);
  }
  p->voice = nullptr;
  if (p->decoder != nullptr) {
    mwAuraDecoder_SetActive(p->decoder, 0);
    mwAuraDecoder_SetInputQueue(p->decoder, nullptr);
    mwAuraDecoder_Destroy(p->decoder);
  }
  p->decoder = nullptr;
  mwAuraCodecSlots_DetachAll(&p->codecs, 0);
  void* owned = p->owned_work;
  p->~MwAuraPlayer();
  if (owned != nullptr) mwAura_Free(owned);
}

// Clears a destroyed lead from a player that names it.
void ForgetLead(void* lead, void* player) {
  MwAuraPlayer* p = static_cast<MwAuraPlayer*>(player);
  if (p->sync == lead) p->sync = nullptr;
}

// Unregisters a player and releases it; no player names it afterwards.
// Under the library lock.
void Unregister(MwAuraPlayer* p) {
  mwAura_UnregisterPlayer(p);
  mwAura_ForEachPlayer(ForgetLead, p);
  Release(p);
}

// Destruction when the library goes down: no waiting, the player is
// stopped hard.
void DestroyFromLibrary(void* player) { Unregister(static_cast<MwAuraPlayer*>(player)); }

MwAuraPlayer* Create(const PlayerSetup& s, void* work, int32_t work_size) {
  if (mwAuraLib_IsInitialized() == 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009051911", MW_RESULT_NOT_INITIALIZED);
    return nullptr;
  }
  PlayerLayout l;
  if (!Layout(s, &l)) return nullptr;
  void* owned = nullptr;
  if (work == nullptr) {
    owned = mwAura_Allocate(l.total);
    if (owned == nullptr) {
      mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2011031022", MW_RESULT_NO_MEMORY);
      return nullptr;
    }
    work = owned;
    work_size = l.total;
  } else if (work_size < l.total) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009011912", MW_RESULT_NO_MEMORY);
    return nullptr;
  }
  MwAuraLockGuard lock;
  uint8_t* base = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(work) + 7u) &
                                             ~static_cast<uintptr_t>(7u));
  std::memset(base, 0, static_cast<size_t>(l.record - 8));
  MwAuraPlayer* p = new (base) MwAuraPlayer();
  uint8_t* at = base + l.record - 8;
  auto carve = [&at](int32_t size) {
    uint8_t* block = at;
    at += Align8(size) + 8;
    return block;
  };
  p->owned_work = owned;
  p->raw_pcm = s.raw_pcm;
  p->max_channels = s.max_channels;
  p->max_sampling_rate = s.max_rate;
  p->streaming = s.streaming;
  p->renderer = s.renderer;
  p->reserved = s.reserved;
  p->direct = s.raw_pcm == 0 && VoiceSlot(s.renderer) == MW_AURA_VOICE_OUTPUT_HQA_MX ? 1 : 0;
  p->key = Pack(s.max_channels, s.max_rate, s.streaming, s.renderer);
  p->pcm_format = s.pcm_format;
  p->pcm_channels = s.max_channels;
  p->pcm_rate = s.max_rate;
  p->volume.store(1.0f);
  p->ratio_requested.store(1.0f);
  p->ratio = 1.0f;
  p->loop_count.store(MW_AURA_PLAYER_LOOP_DATA);
  p->codec_slot = -1;
  p->probe_loaded = -1;
  p->file_size = -1;
  mwAuraBlockQueue_Init(&p->input);
  mwAuraBlockQueue_Init(&p->output);
  for (int32_t i = 0; i < MW_AURA_PLAYER_PACKETS; ++i) {
    mwAuraBlock_Init(&p->packets[i], 1);
    mwAuraBlock_SetHome(&p->packets[i], &p->input, 0);
  }
  FlushPackets(p);

  const MwAuraDecoderConfig dc = DecoderConfig(s);
  p->decoder = mwAuraDecoder_Create(&dc, carve(l.decoder), l.decoder);
  bool ok = p->decoder != nullptr;
  if (ok) {
    // A voice that decodes itself takes the data line in the decoder's place.
    mwAuraDecoder_SetInputQueue(p->decoder, p->direct != 0 ? nullptr : &p->input);
    mwAuraDecoder_SetOutputQueue(p->decoder, &p->output);
    mwAuraDecoder_SetStepFilter(p->decoder, DecoderFilter, p);
    const MwAuraVoiceConfig vc = VoiceConfig(s);
    p->voice = mwAuraVoice_Create(VoiceSlot(s.renderer), &vc, carve(l.voice), l.voice);
    if (p->voice == nullptr) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2009010503:Failed to create voice.");
      ok = false;
    } else {
      mwAuraVoice_SetSource(p->voice, p->direct != 0 ? &p->input : &p->output);
    }
  }
  for (int32_t i = 0; ok && i < MW_AURA_PLAYER_CODEC_SLOTS; ++i) {
    if (s.codecs[i] == nullptr) continue;
    ok = mwAuraCodecSlots_Attach(&p->codecs, 0, s.codecs[i], s.max_channels, carve(l.codec[i]),
                                 Align8(l.codec[i]) + 8) == 1;
  }
  if (ok && s.streaming != 0) {
    p->stream_work_size = l.stream;
    p->stream_work = carve(l.stream);
  }
  if (ok) {
    mwAura_SetPlayerPasses(FirstPass, SecondPass);
    mwAura_SetPlayerDestroyer(DestroyFromLibrary);
    ok = mwAura_RegisterPlayer(p) == MW_RESULT_OK;
  }
  if (!ok) {
    p->owned_work = nullptr;
    Release(p);
    if (owned != nullptr) mwAura_Free(owned);
    return nullptr;
  }
  return p;
}

// ---- API guard -------------------------------------------------------------------

// Marks the player busy for one API call and holds the library lock. Calls
// made from the data-request callback on the server thread are part of the
// step that runs the callback and pass.
class ApiCall {
 public:
  ApiCall(MwAuraPlayer* p, const char* id) : p_(p) {
    if (p == nullptr) {
      mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, id, MW_RESULT_INVALID_PARAMETER);
      return;
    }
    if (mwAuraLib_IsInitialized() == 0) {
      mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, id, MW_RESULT_NOT_INITIALIZED);
      return;
    }
    nested_ =
        p->in_callback.load() != 0 && g_callback_thread.load() == mwThread_GetCurrentThreadId();
    if (!nested_ && p->busy.exchange(1) != 0) {
      mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, id, MW_RESULT_BUSY);
      return;
    }
    mwAura_Lock();
    ok_ = true;
  }
  ~ApiCall() {
    if (!ok_) return;
    mwAura_Unlock();
    if (!nested_) p_->busy.store(0);
  }
  ApiCall(const ApiCall&) = delete;
  ApiCall& operator=(const ApiCall&) = delete;
  bool ok() const { return ok_; }
  bool in_callback() const { return nested_; }

 private:
  MwAuraPlayer* p_;
  bool ok_ = false;
  bool nested_ = false;
};

// Sets a source; `name` is the refusal text's function for a busy player.
// False when it was refused.
bool SetSource(MwAuraPlayer* p, const ApiCall& call, const MwAuraPlayerSource& source,
               const char* refusal) {
  if (call.in_callback()) {
    p->next = source;
    p->has_next = 1;
    return true;
  }
  if (IsActiveStatus(PublicStatus(p))) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, refusal);
    return false;
  }
  p->current = source;
  p->play_flags = 0;
  p->has_next = 0;
  p->defer_request.store(0);
  return true;
}

// A file, or a region of one (size -1: to its end), as the source.
void SetFileSource(MwAuraPlayer* p, const ApiCall& call, MwFsBinderObj* binder, const char* path,
                   int64_t offset, int64_t size, MwAuraSwbHn bank = nullptr) {
  if (path == nullptr || path[0] == '\0' || std::strlen(path) >= MW_AURA_PLAYER_PATH_MAX) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009010613", MW_RESULT_INVALID_PARAMETER);
    return;
  }
  if (p->streaming == 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2009031603:Player without streaming flag can not play files.");
    if (!call.in_callback()) {
      p->current.kind = MW_AURA_PLAYER_SOURCE_NONE;
      p->state.store(MW_AURA_PLAYER_STATE_ERROR);
      ReportStatus(p);
    }
    return;
  }
  MwAuraPlayerSource s{};
  s.kind = MW_AURA_PLAYER_SOURCE_FILE;
  s.binder = binder;
  s.offset = offset;
  s.size = size;
  s.bank = bank;
  std::memcpy(s.path, path, std::strlen(path) + 1);
  SetSource(p, call, s,
            "E2009010610:SetFile function has been called though previous request remains.");
}

// Stops a player that is not active at once.
void StopNow(MwAuraPlayer* p) {
  mwAuraVoice_RequestStop(p->voice);
  mwAuraDecoder_SetActive(p->decoder, 0);
  FlushPackets(p);
  mwAuraDecoder_Reset(p->decoder);
  p->stop_request.store(0);
  p->chained = 0;
  p->state.store(MW_AURA_PLAYER_STATE_NONE);
  ReportStatus(p);
}

}  // namespace

// ---- API ---------------------------------------------------------------------------

uint32_t mwAuraPlayer_PackConfig(const MwAuraPlayerConfig* config) {
  if (config == nullptr) return Pack(kDefaultMaxChannels, kDefaultMaxRate, 1, kDefaultRenderer);
  return Pack(config->max_channels, config->max_sampling_rate, config->streaming_flag,
              config->sound_renderer_type);
}

int32_t mwAuraPlayer_CalculateWorkSizeForStandardPlayer(const MwAuraPlayerConfig* config) {
  PlayerSetup s;
  PlayerLayout l;
  if (!SetupStandard(config, &s) || !Layout(s, &l)) return -1;
  return l.total;
}

MwAuraPlayer* mwAuraPlayer_CreateStandardPlayer(const MwAuraPlayerConfig* config, void* work,
                                                int32_t work_size) {
  PlayerSetup s;
  if (!SetupStandard(config, &s)) return nullptr;
  return Create(s, work, work_size);
}

int32_t mwAuraPlayer_CalculateWorkSizeForRawPcmPlayer(const MwAuraRawPcmPlayerConfig* config) {
  PlayerSetup s;
  PlayerLayout l;
  if (!SetupRaw(config, &s) || !Layout(s, &l)) return -1;
  return l.total;
}

MwAuraPlayer* mwAuraPlayer_CreateRawPcmPlayer(const MwAuraRawPcmPlayerConfig* config, void* work,
                                              int32_t work_size) {
  PlayerSetup s;
  if (!SetupRaw(config, &s)) return nullptr;
  return Create(s, work, work_size);
}

void mwAuraPlayer_Destroy(MwAuraPlayer* player) {
  if (player == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2012020802", MW_RESULT_INVALID_PARAMETER);
    return;
  }
  if (mwAuraLib_IsInitialized() == 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2012020801", MW_RESULT_NOT_INITIALIZED);
    return;
  }
  // Stop and wait: server passes run in between, 10 ms apart.
  for (int64_t tries = 1;; ++tries) {
    {
      MwAuraLockGuard lock;
      const int32_t status = PublicStatus(player);
      if (player->state.load() == MW_AURA_PLAYER_STATE_NONE) break;
      if (!IsActiveStatus(status)) {
        StopNow(player);
        break;
      }
      player->stop_request.store(1);
    }
    mwAura_ExecuteMain();
    if (player->state.load() == MW_AURA_PLAYER_STATE_NONE) break;
    if (tries % kDestroyTriesPerReport == 0) {
      MwAuraLockGuard lock;
      const uint32_t state = player->state.load();
      mwErr_NotifyFormat2(
          MW_ERR_LEVEL_ERROR,
          "E2011080899: Can not stop voice. (aura_player = 0x%08X, status = %d, internal_status "
          "= 0x%08X, is_paused = %d, stop_request = %d, streamer_status = %d, voice_status = %d)",
          static_cast<uintptr_t>(reinterpret_cast<uintptr_t>(player) & 0xFFFFFFFFu),
          static_cast<uintptr_t>(state >> 16));
      StopNow(player);
      break;
    }
    mwThread_Sleep(10);
  }
  MwAuraLockGuard lock;
  Unregister(player);
}

void mwAuraPlayer_SetData(MwAuraPlayer* player, const void* buffer, int32_t size) {
  ApiCall call(player, "E2009010601");
  if (!call.ok()) return;
  if (buffer == nullptr || size <= 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2014012150", MW_RESULT_INVALID_PARAMETER);
    return;
  }
  MwAuraPlayerSource s{};
  s.kind = MW_AURA_PLAYER_SOURCE_MEMORY;
  s.data = static_cast<const uint8_t*>(buffer);
  s.size = size;
  SetSource(player, call, s,
            "E2009010611:SetData function has been called though previous request remains.");
}

void mwAuraPlayer_SetFile(MwAuraPlayer* player, MwFsBinderObj* binder, const char* path) {
  ApiCall call(player, "E2009010602");
  if (!call.ok()) return;
  SetFileSource(player, call, binder, path, 0, -1);
}

void mwAuraPlayer_SetFileRange(MwAuraPlayer* player, MwFsBinderObj* binder, const char* path,
                               int64_t offset, int64_t size) {
  ApiCall call(player, "E2026121405");
  if (!call.ok()) return;
  if (offset < 0 || size == 0 || size < -1) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2026121405", MW_RESULT_INVALID_PARAMETER);
    return;
  }
  SetFileSource(player, call, binder, path, offset, size);
}

void mwAuraPlayer_SetWaveId(MwAuraPlayer* player, MwAuraSwbHn bank, int32_t id) {
  ApiCall call(player, "E2011100403");
  if (!call.ok()) return;
  if (bank == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2011100403", MW_RESULT_INVALID_PARAMETER);
    return;
  }
  if (!call.in_callback()) {
    MwAuraPlayerSource none{};
    if (!SetSource(player, call, none,
                   "E2011100402:SetWaveId function has been called though previous request "
                   "remains."))
      return;
  }
  // A memory bank's content plays as memory data, a file bank's as the
  // byte range of the bank's file (a packed archive's entries lie in it
  // too).
  MwAuraPlayerSource s{};
  s.bank = bank;
  bool resolved = false;
  const int32_t kind = mwAuraSwb_GetKind(bank);
  if (kind == MW_AURA_SWB_KIND_MEMORY) {
    const void* data = nullptr;
    int64_t size = 0;
    if (mwAuraSwb_GetWaveData(bank, id, &data, &size) == 1 && size > 0 && size <= INT32_MAX) {
      s.kind = MW_AURA_PLAYER_SOURCE_MEMORY;
      s.data = static_cast<const uint8_t*>(data);
      s.size = size;
      resolved = SetSource(player, call, s,
                           "E2011100402:SetWaveId function has been called "
                           "though previous request remains.");
    }
  } else if (kind == MW_AURA_SWB_KIND_FILE) {
    int64_t offset = -1;
    int64_t size = 0;
    MwFsBinderObj* binder = nullptr;
    const char* path = mwAuraSwb_GetFile(bank, &binder);
    if (path != nullptr && mwAuraSwb_GetWaveFileInfo(bank, id, &offset, &size) == 1 && size > 0) {
      SetFileSource(player, call, binder, path, offset, size, bank);
      return;
    }
  }
  if (!resolved) mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2011100401:Failed to set wave ID.");
}

int32_t mwAuraPlayer_IsPlayingFromWaveBank(const MwAuraPlayer* player, MwAuraSwbHn bank) {
  if (player == nullptr || bank == nullptr) return 0;
  const int32_t status = mwAuraPlayer_GetStateStatus(player);
  if (status != MW_AURA_PLAYER_STATUS_PREP && status != MW_AURA_PLAYER_STATUS_PLAYING) return 0;
  return (player->current.bank == bank || (player->has_next != 0 && player->next.bank == bank)) ? 1
                                                                                                : 0;
}

void mwAuraPlayer_SetStreamingCacheId(MwAuraPlayer* player, MwAuraStreamingCache* cache) {
  ApiCall call(player, "E2011070701");
  if (!call.ok()) return;
  if (IsActiveStatus(PublicStatus(player))) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2011070703:SetStreamingCacheId function cannot be called while playing or "
                 "preparing.");
    return;
  }
  player->cache = cache;
}

void mwAuraPlayer_SetSynchronizationPlayer(MwAuraPlayer* player, MwAuraPlayer* lead) {
  ApiCall call(player, "E2026121404");
  if (!call.ok()) return;
  if (lead == player || (lead != nullptr && mwAura_IsPlayerRegistered(lead) == 0)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2026121403", MW_RESULT_INVALID_PARAMETER);
    return;
  }
  player->sync = lead;
}

void mwAuraPlayer_SetPreviousDataAgain(MwAuraPlayer* player) {
  ApiCall call(player, "E2009010603");
  if (!call.ok()) return;
  if (player->previous.kind == MW_AURA_PLAYER_SOURCE_NONE) return;
  SetSource(player, call, player->previous,
            "E2009010612:SetData function has been called though previous request remains.");
}

void mwAuraPlayer_SetRawPcmFormat(MwAuraPlayer* player, int32_t pcm_format, int32_t channels,
                                  int32_t sampling_rate) {
  ApiCall call(player, "E2011071517");
  if (!call.ok()) return;
  if (player->raw_pcm == 0 || channels < 1 || channels > player->max_channels ||
      sampling_rate < 1 || sampling_rate > player->max_sampling_rate) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2011071519", MW_RESULT_INVALID_PARAMETER);
    return;
  }
  if (IsActiveStatus(PublicStatus(player))) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2011071518:Can not change the RawPCM format while playing.");
    return;
  }
  player->pcm_format = pcm_format;
  player->pcm_channels = channels;
  player->pcm_rate = sampling_rate;
}

void mwAuraPlayer_Start(MwAuraPlayer* player) {
  ApiCall call(player, "E2009031701");
  if (!call.ok()) return;
  const uint32_t state = player->state.load();
  if (state == MW_AURA_PLAYER_STATE_PREPARE || state == MW_AURA_PLAYER_STATE_RESTART ||
      state == MW_AURA_PLAYER_STATE_PLAYING) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2009031711:Start function has been called though previous request remains.");
    return;
  }
  if (player->current.kind == MW_AURA_PLAYER_SOURCE_NONE) player->current = player->previous;
  if (player->current.kind == MW_AURA_PLAYER_SOURCE_NONE) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2009031801:Set data before starting the playback.");
    player->latched = player->registered;
    player->state.store(MW_AURA_PLAYER_STATE_ERROR);
    ReportStatus(player);
    return;
  }
  Arm(player, false);
  ReportStatus(player);
}

void mwAuraPlayer_Stop(MwAuraPlayer* player) {
  ApiCall call(player, "E2009031702");
  if (!call.ok()) return;
  if (IsActiveStatus(PublicStatus(player))) {
    player->stop_request.store(1);
    return;
  }
  player->current.kind = MW_AURA_PLAYER_SOURCE_NONE;
  StopNow(player);
}

void mwAuraPlayer_Pause(MwAuraPlayer* player, int32_t sw) {
  if (player == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009031703", MW_RESULT_INVALID_PARAMETER);
    return;
  }
  player->pause.store(sw != 0 ? 1 : 0);
}

int32_t mwAuraPlayer_IsPaused(MwAuraPlayer* player) {
  if (player == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009031709", MW_RESULT_INVALID_PARAMETER);
    return 0;
  }
  return player->pause.load();
}

void mwAuraPlayer_SetStartPosition(MwAuraPlayer* player, int64_t start_ms) {
  if (player == nullptr || start_ms < 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010011901", MW_RESULT_INVALID_PARAMETER);
    return;
  }
  player->start_ms.store(static_cast<uint32_t>(std::min<int64_t>(start_ms, UINT32_MAX)));
}

void mwAuraPlayer_SetVolume(MwAuraPlayer* player, float volume) {
  if (player == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009031704", MW_RESULT_INVALID_PARAMETER);
    return;
  }
  if (!(volume > 0.0f)) volume = 0.0f;
  player->volume.store(volume);
  mwAuraVoice_SetVolume(player->voice, volume);
}

float mwAuraPlayer_GetVolume(MwAuraPlayer* player) {
  if (player == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009031710", MW_RESULT_INVALID_PARAMETER);
    return 0.0f;
  }
  return player->volume.load();
}

void mwAuraPlayer_SetFrequencyRatio(MwAuraPlayer* player, float ratio) {
  if (player == nullptr || !(ratio > 0.0f)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010110802", MW_RESULT_INVALID_PARAMETER);
    return;
  }
  player->ratio_requested.store(ratio);
  player->ratio_dirty.store(1);
}

void mwAuraPlayer_LimitLoopCount(MwAuraPlayer* player, int32_t count) {
  ApiCall call(player, "E2009031705");
  if (!call.ok()) return;
  if (count < MW_AURA_PLAYER_LOOP_WHOLE) count = MW_AURA_PLAYER_LOOP_DATA;
  player->loop_count.store(count);
}

void mwAuraPlayer_ExitLoop(MwAuraPlayer* player) {
  ApiCall call(player, "E2009031706");
  if (!call.ok()) return;
  player->loop_exit.store(1);
}

void mwAuraPlayer_SetSendLevel(MwAuraPlayer* player, int32_t ch, float level) {
  ApiCall call(player, "E2009031707");
  if (!call.ok()) return;
  if (ch < 0 || ch >= MW_AURA_VOICE_MAX_CHANNELS) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009031712", MW_RESULT_INVALID_PARAMETER);
    return;
  }
  mwAuraVoice_SetChannelLevel(player->voice, ch, level < 0.0f ? 0.0f : level);
}

void mwAuraPlayer_ResetParameters(MwAuraPlayer* player) {
  ApiCall call(player, "E2009031708");
  if (!call.ok()) return;
  player->volume.store(1.0f);
  player->ratio_requested.store(1.0f);
  player->ratio_dirty.store(1);
  player->start_ms.store(0);
  player->loop_count.store(MW_AURA_PLAYER_LOOP_DATA);
  mwAuraVoice_ResetLevels(player->voice);
  if (player->info_valid.load() != 0)
    mwAuraVoice_SetDefaultLevels(player->voice, player->info.channels);
}

void mwAuraPlayer_SetDataRequestCallback(MwAuraPlayer* player,
                                         MwAuraPlayerDataRequestCallback callback, void* owner) {
  ApiCall call(player, "E2009030301");
  if (!call.ok()) return;
  player->registered.data_request = callback;
  player->registered.data_request_owner = owner;
}

void mwAuraPlayer_SetStatusChangeCallback(MwAuraPlayer* player,
                                          MwAuraPlayerStatusChangeCallback callback, void* owner) {
  ApiCall call(player, "E2009030302");
  if (!call.ok()) return;
  player->registered.status_change = callback;
  player->registered.status_change_owner = owner;
}

void mwAuraPlayer_SetFilterCallback(MwAuraPlayer* player, MwAuraPlayerFilterCallback callback,
                                    void* owner) {
  ApiCall call(player, "E2009030303");
  if (!call.ok()) return;
  player->registered.filter = callback;
  player->registered.filter_owner = owner;
}

void mwAuraPlayer_SetFileOpenCallback(MwAuraPlayer* player, MwAuraPlayerFileOpenCallback callback,
                                      void* owner) {
  ApiCall call(player, "E2009030304");
  if (!call.ok()) return;
  player->registered.file_open = callback;
  player->registered.file_open_owner = owner;
}

void mwAuraPlayer_DeferCallback(MwAuraPlayer* player) {
  ApiCall call(player, "E2009030311");
  if (!call.ok()) return;
  if (!call.in_callback()) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2009030312:DeferCallback function is available only in callback.");
    return;
  }
  player->defer_request.store(1);
}

int32_t mwAuraPlayer_GetStatus(MwAuraPlayer* player) {
  if (player == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009010515", MW_RESULT_INVALID_PARAMETER);
    return MW_AURA_PLAYER_STATUS_ERROR;
  }
  // The state word and the chaining mark change together inside a step.
  MwAuraLockGuard lock;
  return PublicStatus(player);
}

int32_t mwAuraPlayer_GetStateStatus(const MwAuraPlayer* player) {
  if (player == nullptr) return MW_AURA_PLAYER_STATUS_ERROR;
  return static_cast<int32_t>(player->state.load() >> 16);
}

MwAuraVoice* mwAuraPlayer_GetVoice(MwAuraPlayer* player) {
  return player != nullptr ? player->voice : nullptr;
}

int64_t mwAuraPlayer_GetNumPlayedSamples(MwAuraPlayer* player, int32_t* sampling_rate) {
  int32_t rate = -1;
  int64_t samples = 0;
  if (player == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009010516", MW_RESULT_INVALID_PARAMETER);
  } else {
    MwAuraLockGuard lock;
    if (!PlayedPosition(player, &samples, &rate)) {
      samples = 0;
      rate = -1;
    }
  }
  if (sampling_rate != nullptr) *sampling_rate = rate;
  return samples;
}

int32_t mwAuraPlayer_GetFormatInfo(MwAuraPlayer* player, MwAuraPlayerFormatInfo* info) {
  if (player == nullptr || info == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2009010517", MW_RESULT_INVALID_PARAMETER);
    return 0;
  }
  MwAuraLockGuard lock;
  if (player->info_valid.load() == 0) return 0;
  const MwCodecInfo& i = player->info;
  info->format = i.format;
  info->channels = i.channels;
  info->sampling_rate = i.sampling_rate;
  info->total_samples = i.total_samples;
  info->loop_start = i.loop_flag != 0 ? i.loop_start_sample : 0;
  info->loop_length = i.loop_flag != 0 ? i.loop_end_sample - i.loop_start_sample : 0;
  return 1;
}

void mwAuraPlayer_ExecuteServer(MwAuraPlayer* player, int32_t pass) {
  if (player == nullptr) return;
  MwAuraLockGuard lock;
  RunStep(player, pass != 0);
}
