#include "middleware/mware/reel/mwreel_player.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <new>

#include "middleware/mware/aura/lowlevel/mwaura_stmsched.h"
#include "middleware/mware/aura/lowlevel/mwaura_voice.h"
#include "middleware/mware/aura/mwaura.h"
#include "middleware/mware/aura/mwaura_engine.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_heap.h"
#include "middleware/mware/base/mw_server.h"
#include "middleware/mware/base/mw_thread.h"
#include "middleware/mware/reel/mwmv_easyplayer.h"
#include "middleware/mware/reel/mwreel.h"
#include "middleware/mware/reel/mwreel_decode.h"
#include "middleware/mware/reel/mwreel_filereader.h"
#include "middleware/mware/reel/mwreel_internal.h"
#include "middleware/mware/reel/mwreel_sound.h"
#include "middleware/mware/reel/mwreel_soundif.h"
#include "middleware/mware/reel/mwreel_timer.h"

namespace {

// A frame held by the game between ReferFrame and DiscardFrame.
struct ReelQueueEntry {
  MwMvFrameInfo frame;
  MwMvAlphaFrameInfo alpha;  // its alpha frame (obtained 0: none)
  uint8_t* alpha_plane;      // the alpha frame's plane, pitch in alpha.frame
  ReelQueueEntry* next;
};

struct ReelQueue {
  ReelQueueEntry* head;
  ReelQueueEntry* tail;
  int32_t count;
};

void ReelQueuePush(ReelQueue* q, ReelQueueEntry* e) {
  e->next = nullptr;
  if (q->tail != nullptr)
    q->tail->next = e;
  else
    q->head = e;
  q->tail = e;
  ++q->count;
}

ReelQueueEntry* ReelQueuePop(ReelQueue* q) {
  ReelQueueEntry* e = q->head;
  if (e == nullptr) return nullptr;
  q->head = e->next;
  if (q->head == nullptr) q->tail = nullptr;
  e->next = nullptr;
  --q->count;
  return e;
}

void ReelQueueUnlink(ReelQueue* q, ReelQueueEntry* e) {
  ReelQueueEntry* previous = nullptr;
  for (ReelQueueEntry* at = q->head; at != nullptr; previous = at, at = at->next) {
    if (at != e) continue;
    if (previous != nullptr)
      previous->next = at->next;
    else
      q->head = at->next;
    if (q->tail == at) q->tail = previous;
    at->next = nullptr;
    --q->count;
    return;
  }
}

// Streaming modes of the client.
enum : int32_t { kStreamNone = 0, kStreamBuffering = 1, kStreamPlayback = 2 };
constexpr int32_t kStreamHeaderBytes = 10240;
constexpr int32_t kStreamHeaderBitRate = 262144;
constexpr int32_t kStreamMinRead = 32768;
// Bound of StopAndWait (a stop that never completes must not hang the game).
constexpr auto kReelStopLimit = std::chrono::seconds(10);

// The player's stream of the bandwidth manager. The manager calls the
// operations on whichever thread runs it, so they read only what the
// player's step has published here.
struct ReelStreamClient {
  MwSbufStreamEntry entry;
  std::atomic<int32_t> mode;
  std::atomic<int32_t> active;
  std::atomic<int32_t> buffered;
  std::atomic<int32_t> buffer_bytes;
  std::atomic<float> bit_rate;
  std::atomic<int32_t> reading;
  std::atomic<int32_t> data_end;
  std::atomic<int32_t> playing;
  std::atomic<int32_t> room;
  std::atomic<int32_t> requested;
  float last_rate;
  int32_t largest_chunk;
  int32_t registered;
};

}  // namespace

struct MwReelPlayer {
  MwReelListLink list_link;
  MwReelDecodeEntry decode_entry;
  MwHeap* heap;
  void* handle_work;  // allocated by mwReel_Create (null: the caller's)
  void* playback_work;
  int32_t playback_work_size;
  MwMvEasyPlayer* movie;
  MwReelFileReader* reader;
  MwReelSound* sound;
  MwReelSoundResource* resource;
  MwReelSystemTimer* timer;
  ReelStreamClient* client;
  MwReelDataRequestCallback data_request;
  void* data_request_user;
  MwReelSound* sub_sound;
  MwReelSound* extra_sound;
  int32_t work_from_caller;
  int32_t prepare_requested;
  int32_t start_requested;
  std::atomic<int32_t> error;
  int32_t joined;
  int32_t streaming_set;
  int32_t streaming_value;
  int32_t streaming_default;
  int32_t pause;
  int32_t source_kind;
  int32_t max_picture_size;
  // The held request of a player whose stop is still completing.
  int32_t held_request;
  int32_t held_setup;
  MwReelPlaybackParam held_param;
  int32_t held_ex_present;
  MwReelPlaybackExParam held_ex;
  void* held_work;
  int32_t held_work_size;
  // The frame queue.
  ReelQueue free_list;
  ReelQueue referred;
  int32_t queue_entries;
  ReelQueueEntry* entries;
  int32_t fixed_read_buffer_size;
  int32_t shared_sound;
  MwMvFrameInfo peeked;  // the frame GetFrameInfo described last
};

namespace {

bool ReelCheck(const void* pointer, const char* id) {
  if (pointer != nullptr) return true;
  mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, id, MW_RESULT_INVALID_PARAMETER);
  return false;
}

size_t ReelBlock(size_t size) { return mwHeap_CalculateBlockOverhead(8) + size + 8; }

// ---- Streaming client operations ----

ReelStreamClient* ReelClientOf(void* handle) { return static_cast<ReelStreamClient*>(handle); }
int32_t ReelOpActive(void* h) { return ReelClientOf(h)->active.load(); }
int32_t ReelOpBuffered(void* h) { return ReelClientOf(h)->buffered.load(); }
int32_t ReelOpBufferBytes(void* h) { return ReelClientOf(h)->buffer_bytes.load(); }
float ReelOpBitRate(void* h) { return ReelClientOf(h)->bit_rate.load(); }
int32_t ReelOpMinRead(void*) { return kStreamMinRead; }
void ReelOpSetRead(void* h, int32_t bytes) { ReelClientOf(h)->requested.store(bytes); }
int32_t ReelOpReading(void* h) { return ReelClientOf(h)->reading.load(); }
int32_t ReelOpDataEnd(void* h) { return ReelClientOf(h)->data_end.load(); }
int32_t ReelOpPlaying(void* h) { return ReelClientOf(h)->playing.load(); }
int32_t ReelOpRoom(void* h) { return ReelClientOf(h)->room.load(); }

const MwSbufStreamInterface kReelStreamOps = {
    ReelOpActive,  ReelOpBuffered, ReelOpBufferBytes, ReelOpBitRate, ReelOpMinRead,
    ReelOpSetRead, ReelOpReading,  ReelOpDataEnd,     ReelOpPlaying, ReelOpRoom,
};

void ReelClientUnregister(ReelStreamClient* c) {
  if (c == nullptr) return;
  if (c->registered) mwSbuf_UnregisterStream(&c->entry, 0);
  c->registered = 0;
  c->mode.store(kStreamNone);
}

// Publishes what the manager asks about, from the player's state now.
void ReelClientPublish(MwReelPlayer* p) {
  ReelStreamClient* c = p->client;
  MwMvPlyHn core = p->movie->GetCore();
  uint32_t capacity = 0, buffered = 0, target = 0;
  mwMvPly_GetInputBufferInfo(core, &capacity, &buffered, &target);
  MwMvMovieInfo info{};
  const bool header = mwMvPly_GetMovieInfo(core, &info) == 1;
  const int32_t mode = c->mode.load();
  c->active.store(mwReelFileReader_HasRequests(p->reader));
  c->buffered.store(static_cast<int32_t>(buffered));
  c->reading.store(mwReelFileReader_IsExecuting(p->reader) == 1 ? 1 : 0);
  c->playing.store(mwReelFileReader_IsExecuting(p->reader) == 2 ? 1 : 0);
  const int32_t core_status = mwMvPly_GetStatus(core);
  c->data_end.store(p->movie->IsInputTerminated() || core_status == MWMVPLY_STATUS_STOPPING ? 1
                                                                                            : 0);
  int32_t buffer_bytes = 0;
  float rate = 0.0f;
  if (mode == kStreamBuffering) {
    buffer_bytes = kStreamHeaderBytes;
    rate = static_cast<float>(kStreamHeaderBitRate);
  } else if (mode == kStreamPlayback) {
    buffer_bytes =
        static_cast<int32_t>(info.read_buffer_size > 0 ? info.read_buffer_size : capacity);
    if (header && info.avbps != 0) {
      rate = static_cast<float>(info.avbps);
    } else {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2012111301M:Failed to retrieve streamer info.");
      rate = static_cast<float>(kStreamHeaderBitRate);
    }
  }
  c->buffer_bytes.store(buffer_bytes);
  // A changed rate is announced to the manager before it is kept.
  if (c->registered && c->last_rate != 0.0f && rate != c->last_rate)
    mwSbuf_CheckStartStreaming(0, c->last_rate, rate);
  c->last_rate = rate;
  c->bit_rate.store(rate);
  int32_t room = 0;
  if (mode == kStreamPlayback) {
    c->largest_chunk =
        std::max<int32_t>(c->largest_chunk, static_cast<int32_t>(info.max_chunk_size));
    if (c->largest_chunk <= kStreamHeaderBytes) c->largest_chunk = kStreamHeaderBytes;
    room = static_cast<int64_t>(buffered) <= int64_t{c->largest_chunk} + 96 ? 1 : 0;
  }
  c->room.store(room);
}

int32_t ReelClientRegister(MwReelPlayer* p, int32_t mode) {
  ReelStreamClient* c = p->client;
  c->mode.store(mode);
  if (!c->registered) {
    c->last_rate = 0.0f;
    c->largest_chunk = 0;
    ReelClientPublish(p);
    c->registered = mwSbuf_RegisterStream(&c->entry, 0) == 1 ? 1 : 0;
  }
  return c->registered;
}

// One step of the client: the reader performs its queued requests; reads
// take what the manager asked for, or otherwise the input's free room.
void ReelClientStep(MwReelPlayer* p) {
  ReelStreamClient* c = p->client;
  ReelClientPublish(p);
  if (mwReelFileReader_HasRequests(p->reader) == 0) return;
  int64_t limit = c->requested.exchange(0);
  if (limit <= 0) {
    uint32_t capacity = 0, buffered = 0, target = 0;
    mwMvPly_GetInputBufferInfo(p->movie->GetCore(), &capacity, &buffered, &target);
    limit = c->registered ? kStreamMinRead : static_cast<int64_t>(capacity) - buffered;
    if (limit < kStreamMinRead) limit = kStreamMinRead;
  }
  mwReelFileReader_Execute(p->reader, limit);
}

// ---- Frames ----

void ReelFillFrameInfo(const MwMvFrameInfo& f, MwReelFrameInfo* out) {
  std::memset(out, 0, sizeof *out);
  out->frame_number = f.frame_number;
  out->frame_in_movie = f.frame_in_movie;
  out->width = f.width;
  out->height = f.height;
  out->disp_width = f.disp_width;
  out->disp_height = f.disp_height;
  out->framerate = f.framerate;
  out->framerate_n = f.framerate_n;
  out->framerate_d = f.framerate_d;
  out->movie_index = f.movie_index;
  out->time = f.time;
  out->time_unit = f.time_unit;
  out->color_space = f.color_space;
  out->num_planes = f.num_planes;
  for (int32_t i = 0; i < 4 && i < f.num_planes; ++i)
    out->planes[i] = {f.planes[i].address, f.planes[i].size, f.planes[i].pitch, f.planes[i].width,
                      f.planes[i].height};
  out->total_frames = f.total_frames;
  out->skipped = f.skipped;
  out->marker = f.marker;
  out->frame_status = MWREEL_FRAME_DESCRIBED;
  // A peeked frame carries its partner alpha plane as its fourth plane.
  out->alpha = f.alpha.valid != 0 && f.num_planes >= 4 ? 1 : 0;
}

// A referred frame: its planes, and the plane of the alpha frame taken
// with it as the last one.
void ReelFillReferredInfo(const ReelQueueEntry& e, MwReelFrameInfo* out) {
  ReelFillFrameInfo(e.frame, out);
  out->alpha = 0;
  if (e.alpha.obtained == 0 || e.alpha_plane == nullptr) return;
  const int32_t pitch = e.alpha.frame.pitch;
  out->num_planes = 4;
  out->planes[3] = {e.alpha_plane,
                    static_cast<uint32_t>(std::max(pitch, 0)) *
                        static_cast<uint32_t>(std::max(e.alpha.height, 0)),
                    pitch, e.alpha.width, e.alpha.height};
  out->alpha = 1;
}

void ReelReleaseEntry(MwReelPlayer* p, ReelQueueEntry* e) {
  p->movie->ReleaseFrame(&e->alpha, &e->frame);
  std::memset(&e->frame, 0, sizeof e->frame);
  std::memset(&e->alpha, 0, sizeof e->alpha);
  e->alpha_plane = nullptr;
  ReelQueuePush(&p->free_list, e);
}

void ReelReleaseReferred(MwReelPlayer* p) {
  while (p->referred.head != nullptr) ReelReleaseEntry(p, ReelQueuePop(&p->referred));
}

void ReelLateFrameSkip(MwReelPlayer* p, const MwReelFrameInfo* info) {
  if (!MWREEL_LATE_FRAME_CHECK || p->movie->GetTimerType() == MWMV_TIMER_NONE) return;
  if (info->framerate_n == 0 || info->framerate_d == 0 || info->time_unit == 0) return;
  int64_t t = 0, u = 1;
  p->movie->GetTime(&t, &u);
  const double now = static_cast<double>(t) * 1000.0 / static_cast<double>(u);
  const double frame =
      static_cast<double>(info->time) * 1000.0 / static_cast<double>(info->time_unit);
  const double period =
      1000.0 / (static_cast<double>(info->framerate_n) / static_cast<double>(info->framerate_d));
  if (now - frame > MWREEL_LATE_FRAME_FACTOR * period) p->movie->SkipPicture();
}

// ---- Playback work ----

void ReelToMovieInfo(MwReelPlayer* p, const MwReelPlaybackParam* param,
                     const MwReelPlaybackExParam* ex, MwMvMovieInfo* info) {
  std::memset(info, 0, sizeof *info);
  info->playable = 1;
  info->main_audio_track = -1;
  info->subtitle_channel = -1;
  info->read_buffer_size = param->read_buffer_size;
  info->num_audio = param->num_audio;
  if (param->video_present) {
    info->num_video = 1;
    info->video.width = param->width;
    info->video.height = param->height;
    info->video.num_frame_pool = param->num_frame_pools;
    info->video.codec = param->codec == 0 ? 1 : param->codec;
    info->video.max_picture_size = param->max_picture_size;
    info->video.framerate_n = param->framerate_n;
    info->video.framerate_d = param->framerate_d;
    info->video.framerate =
        param->framerate_d != 0
            ? static_cast<uint32_t>(uint64_t{param->framerate_n} * 1000 / param->framerate_d)
            : 0;
  }
  auto slot = [](const MwReelAudioSlot& s, MwMvAudioInfo* a) {
    a->sampling_rate = s.sampling_rate;
    a->num_channels = s.num_channels;
    a->output_buffer_samples = s.output_buffer_samples;
    a->codec = s.codec;
  };
  if (param->main_audio_present) {
    info->main_audio_track = 0;
    slot(param->main_audio, &info->audio[0]);
  }
  info->num_subtitle_channels = param->subtitle_present;
  info->max_subtitle_size = param->max_subtitle_size;
  if (ex != nullptr) {
    const int32_t sub = p->movie->GetSubAudioTrackInEffect();
    const int32_t extra = p->movie->GetExtraAudioTrackInEffect();
    if (ex->sub_audio_present && sub >= 0) slot(ex->sub_audio, &info->audio[sub]);
    if (ex->extra_audio_present && extra >= 0) slot(ex->extra_audio, &info->audio[extra]);
    if (ex->alpha_present) {
      info->num_alpha = 1;
      info->alpha.codec = ex->alpha_codec;
      info->alpha.width = ex->alpha_width;
      info->alpha.height = ex->alpha_height;
      info->alpha.max_picture_size = ex->alpha_max_picture_size;
    }
  }
}

int32_t ReelQueueEntriesFor(int32_t pools) { return std::max(4, pools); }

// Bytes of playback work: the movie player's for the records (and for the
// analysed movie, when known, whichever is more) and the frame queue.
int32_t ReelPlaybackNeed(MwReelPlayer* p, const MwReelPlaybackParam* param,
                         const MwReelPlaybackExParam* ex) {
  int32_t movie = 0;
  int32_t pools = 1;
  if (param != nullptr) {
    MwMvMovieInfo info{};
    ReelToMovieInfo(p, param, ex, &info);
    movie = p->movie->CalculatePlaybackWorkSize(&info);
    pools = static_cast<int32_t>(param->num_frame_pools);
  }
  MwMvMovieInfo current{};
  if (p->movie->GetMovieInfoWithOverrides(&current) == 1) {
    movie = std::max(movie, p->movie->CalculatePlaybackWorkSize(&current));
    pools = std::max(pools, static_cast<int32_t>(current.video.num_frame_pool));
  }
  if (movie < 0) return -1;
  const int64_t queue = int64_t{ReelQueueEntriesFor(pools)} * sizeof(ReelQueueEntry);
  const int64_t total = int64_t{movie} + queue + 16 + 16;
  return total > INT32_MAX ? -1 : static_cast<int32_t>(total);
}

void ReelFreeLibraryWork(MwReelPlayer* p) {
  ReelReleaseReferred(p);
  p->movie->ReleasePlaybackSetup();
  p->movie->SetPlaybackWork(nullptr, 0);
  if (!p->work_from_caller && p->playback_work != nullptr) mwReel_Free(p->playback_work);
  p->playback_work = nullptr;
  p->playback_work_size = 0;
  p->work_from_caller = 0;
  p->entries = nullptr;
  p->queue_entries = 0;
  p->free_list = ReelQueue{};
  p->referred = ReelQueue{};
}

void ReelAllocatePlaybackWork(MwReelPlayer* p, const MwReelPlaybackParam* param,
                              const MwReelPlaybackExParam* ex, void* work, int32_t size) {
  if (p->playback_work != nullptr) ReelFreeLibraryWork(p);
  const int32_t need = ReelPlaybackNeed(p, param, ex);
  if (need < 0) {
    p->error.store(1);
    return;
  }
  if (work != nullptr || size != 0) {
    if (work == nullptr || size < need) {
      mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010052704M", MW_RESULT_INVALID_PARAMETER);
      p->error.store(1);
      return;
    }
    p->work_from_caller = 1;
  } else {
    work = mwReel_Allocate(need, 8);
    if (work == nullptr) {
      mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010052703M", MW_RESULT_NO_MEMORY);
      p->error.store(1);
      return;
    }
    size = need;
    p->work_from_caller = 0;
  }
  std::memset(work, 0, static_cast<size_t>(size));
  p->playback_work = work;
  p->playback_work_size = size;
  int32_t pools = param != nullptr ? static_cast<int32_t>(param->num_frame_pools) : 1;
  MwMvMovieInfo current{};
  if (p->movie->GetMovieInfoWithOverrides(&current) == 1)
    pools = std::max(pools, static_cast<int32_t>(current.video.num_frame_pool));
  p->queue_entries = ReelQueueEntriesFor(pools);
  auto* at = static_cast<uint8_t*>(work);
  at += (8 - reinterpret_cast<uintptr_t>(at) % 8) % 8;
  p->entries = reinterpret_cast<ReelQueueEntry*>(at);
  const size_t queue = static_cast<size_t>(p->queue_entries) * sizeof(ReelQueueEntry);
  for (int32_t i = 0; i < p->queue_entries; ++i) ReelQueuePush(&p->free_list, &p->entries[i]);
  at += queue;
  at += (8 - reinterpret_cast<uintptr_t>(at) % 8) % 8;
  const auto used = static_cast<int32_t>(at - static_cast<uint8_t*>(work));
  p->movie->SetPlaybackWork(at, size - used);
  p->movie->DetachSubAudioInterface();
  p->movie->DetachExtraAudioInterface();
  if (ex != nullptr && ex->sub_audio_present) p->movie->AttachSubAudioInterface(p->sub_sound);
  if (ex != nullptr && ex->extra_audio_present) p->movie->AttachExtraAudioInterface(p->extra_sound);
}

void ReelApplyPlaybackWork(MwReelPlayer* p, const MwReelPlaybackParam* param,
                           const MwReelPlaybackExParam* ex, void* work, int32_t size) {
  if (param->read_buffer_size != -1) p->movie->SetReadBufferSize(param->read_buffer_size);
  ReelAllocatePlaybackWork(p, param, ex, work, size);
}

// ---- Requests ----

void ReelJoinDecodeThread(MwReelPlayer* p) {
  if (p->joined) return;
  const int32_t value = p->streaming_set ? p->streaming_value : p->streaming_default;
  if (value == 0 && p->source_kind == 1) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2012011203M:Cannot start streaming playback when the file streaming flag is "
                 "off.");
    p->error.store(1);
    return;
  }
  if (value == 1) {
    ReelClientUnregister(p->client);
    if (ReelClientRegister(p, kStreamBuffering) == 0) p->error.store(1);
  }
  p->joined = 1;
  mwReelDecode_Register(&p->decode_entry);
}

int32_t ReelStreamingValue(const MwReelPlayer* p) {
  return p->streaming_set ? p->streaming_value : p->streaming_default;
}

// A stop still completing: the status reads PREPARING or PLAYING while no
// start (or, for requests other than Start, no prepare) is requested.
bool ReelStopping(MwReelPlayer* p, bool for_start) {
  const int32_t s = p->movie->GetStatus();
  if (!p->movie->IsStopping()) return false;
  if (s != MWREEL_PLAYER_STATUS_PREPARING && s != MWREEL_PLAYER_STATUS_PLAYING) return false;
  if (p->start_requested) return false;
  return for_start ? !p->prepare_requested : true;
}

void ReelDoRequest(MwReelPlayer* p, int32_t request) {
  int32_t error = 0;
  if (request == 1) p->movie->DecodeHeader(&error);
  if (request == 2) p->movie->Prepare(&error);
  if (request == 3) p->movie->Start(&error);
  if (request == 2) p->prepare_requested = 1;
  if (request == 3) p->start_requested = 1;
  if (error == 0) ReelJoinDecodeThread(p);
}

void ReelRequest(MwReelPlayer* p, int32_t request) {
  if (ReelStopping(p, request == 3)) {
    p->held_request = request;
    return;
  }
  ReelDoRequest(p, request);
}

void ReelOnMovieStopped(MwMvEasyPlayer*, void* user) {
  auto* p = static_cast<MwReelPlayer*>(user);
  if (p->joined) {
    mwReelDecode_Unregister(&p->decode_entry);
    ReelClientUnregister(p->client);
    p->joined = 0;
  }
  p->pause = 0;
  if (p->held_setup) {
    ReelApplyPlaybackWork(p, &p->held_param, p->held_ex_present ? &p->held_ex : nullptr,
                          p->held_work, p->held_work_size);
  }
  const int32_t request = p->held_request;
  p->held_setup = 0;
  p->held_request = 0;
  if (request != 0) ReelDoRequest(p, request);
}

void ReelOnDataRequest(MwMvEasyPlayer*, void* user) {
  auto* p = static_cast<MwReelPlayer*>(user);
  if (p->data_request != nullptr) p->data_request(p->data_request_user, p);
}

void ReelDecodeStep(void* user) { mwReelPlayer_ExecuteDecode(static_cast<MwReelPlayer*>(user)); }

// The automatic set-up at HEADER_DECODED.
void ReelPrepareFromHeader(MwReelPlayer* p) {
  {
    // Without the application's metadata blocks the movie's seek index
    // and cue points go unread.
    MwMvMovieInfo described{};
    p->movie->GetMovieInfo(&described);
    if (described.metadata_needed != 0 && p->movie->HasMetaWorkCallbacks() == 0)
      mwErr_Notify(MW_ERR_LEVEL_WARNING,
                   "W2017061560M:Meta data work allocator must be set for seeking");
    if (p->movie->HasCuePointCallback() != 0 && p->movie->HasMetaWorkCallbacks() == 0)
      mwErr_Notify(MW_ERR_LEVEL_WARNING,
                   "W2017061561M:Meta data work allocator must be set for CuePoint");
  }
  MwReelPlaybackParam param{};
  MwReelPlaybackExParam ex{};
  mwReelPlayer_GetPlaybackWorkParam(p, &param, &ex);
  if (ex.extra_audio_present && !ex.sub_audio_present) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2017042701M:Set the Sub Audio Track(Don't set the Extra Audio Track) when "
                 "playing with only TWO audio track");
    p->error.store(1);
    return;
  }
  // Each output plays its track as ambisonics or not, as the track says.
  MwMvMovieInfo movie{};
  p->movie->GetMovieInfo(&movie);
  const struct {
    bool enabled;
    MwReelSound* output;
    int32_t track;
    const char* missing;
  } outputs[] = {
      {param.main_audio_present == 1, p->sound, p->movie->GetMainAudioTrackInEffect(),
       "E2019013101M:Set the Main Audio Track Config for Ambisonics.(Don't set the Main Audio "
       "Track Config for Ambisonics)"},
      {ex.sub_audio_present == 1, p->sub_sound, p->movie->GetSubAudioTrackInEffect(),
       "E2019013102M:Set the Sub Audio Track Config for Ambisonics.(Don't set the Sub Audio "
       "Track Config for Ambisonics)"},
      {ex.extra_audio_present == 1, p->extra_sound, p->movie->GetExtraAudioTrackInEffect(),
       "E2019013103M:Set the Extra Audio Track Config for Ambisonics.(Don't set the Extra Audio "
       "Track Config for Ambisonics)"},
  };
  for (const auto& o : outputs) {
    if (!o.enabled || o.output == nullptr) continue;
    if (o.track < 0 || o.track >= MW_MV_MAX_AUDIO_TRACKS) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, o.missing);
      p->error.store(1);
      return;
    }
    o.output->SetAmbisonics(movie.audio[o.track].ambisonics != 0 ? 1 : 0);
  }
  const int32_t need = ReelPlaybackNeed(p, &param, &ex);
  if (p->playback_work != nullptr && p->playback_work_size < need) {
    if (p->work_from_caller) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR,
                   "E2010122901M:Playback work memory set by application is not enough to play "
                   "the movie.");
      p->error.store(1);
      return;
    }
    ReelFreeLibraryWork(p);
  }
  if (p->playback_work == nullptr) {
    if (param.read_buffer_size != -1) p->movie->SetReadBufferSize(param.read_buffer_size);
    ReelAllocatePlaybackWork(p, &param, &ex, nullptr, 0);
    if (p->error.load()) return;
  }
  if (ReelStreamingValue(p) == 1) {
    ReelClientUnregister(p->client);
    if (ReelClientRegister(p, kStreamPlayback) == 0) p->error.store(1);
  }
}

void ReelDestroyParts(MwReelPlayer* p) {
  if (p->client != nullptr) ReelClientUnregister(p->client);
  if (p->movie != nullptr) {
    if (p->playback_work != nullptr) ReelFreeLibraryWork(p);
    p->movie->Destroy(nullptr);
  }
  p->movie = nullptr;
  if (p->reader != nullptr) p->reader->Destroy();
  if (p->sound != nullptr) delete p->sound;
  if (p->sub_sound != nullptr) delete p->sub_sound;
  if (p->extra_sound != nullptr) delete p->extra_sound;
  if (p->resource != nullptr) mwReelSound_DestroySharedResource(p->resource);
  if (p->timer != nullptr) p->timer->Destroy();
  p->reader = nullptr;
  p->sound = p->sub_sound = p->extra_sound = nullptr;
  p->resource = nullptr;
  p->timer = nullptr;
}

int32_t ReelMovieWorkSize(const MwReelPlayerConfig& config) {
  const int32_t* fixed =
      config.fixed_read_buffer_size > 0 ? &config.fixed_read_buffer_size : nullptr;
  return MwMvEasyPlayer::CalculateWorkSize(fixed);
}

}  // namespace

int32_t mwReelPlayer_CalculateHandleWorkSize(const MwReelPlayerConfig* config) {
  const MwReelPlayerConfig c = config != nullptr ? *config : MwReelPlayerConfig{0, 0};
  const int32_t movie = ReelMovieWorkSize(c);
  if (movie < 0) return 0;
  const size_t total = mwHeap_CalculateHeapOverhead() + ReelBlock(sizeof(MwReelPlayer)) +
                       ReelBlock(static_cast<size_t>(movie)) +
                       ReelBlock(mwReelFileReader_CalculateWorkSize()) +
                       ReelBlock(mwReelSystemTimer_CalculateWorkSize()) +
                       3 * ReelBlock(mwReelSound_CalculateOutputWorkSize(c.shared_sound)) +
                       ReelBlock(sizeof(ReelStreamClient)) + 4 * 8;
  return static_cast<int32_t>(total);
}

MwReelPlayerHn mwReelPlayer_Create(void* work, int32_t work_size) {
  return mwReel_Create(nullptr, work, work_size);
}

MwReelPlayerHn mwReel_Create(const MwReelPlayerConfig* config, void* work, int32_t work_size) {
  if (!mwReel_IsInitialized()) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2010052601M:mwReel_Initialize function must be called before creating a "
                 "player.");
    return nullptr;
  }
  const MwReelPlayerConfig c = config != nullptr ? *config : MwReelPlayerConfig{0, 0};
  const int32_t need = mwReelPlayer_CalculateHandleWorkSize(&c);
  void* allocated = nullptr;
  if (work != nullptr || work_size != 0) {
    if (work == nullptr || work_size < need) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR,
                   "E2010052602M:Illegal paramters are passed in mwReel_Create().");
      return nullptr;
    }
  } else {
    allocated = mwReel_Allocate(need, 8);
    if (allocated == nullptr) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR,
                   "E2010052700M:Could not allocate the work buffer for Reel Player handle with "
                   "user allocator().");
      return nullptr;
    }
    work = allocated;
    work_size = need;
  }
  std::memset(work, 0, static_cast<size_t>(work_size));
  MwHeap* heap = mwHeap_Create(work, static_cast<size_t>(work_size));
  void* memory = heap != nullptr ? mwHeap_AllocateFront(&heap->interface, sizeof(MwReelPlayer),
                                                        "MwReelPlayer", 8)
                                 : nullptr;
  if (memory == nullptr) {
    if (allocated != nullptr) mwReel_Free(allocated);
    return nullptr;
  }
  auto* p = new (memory) MwReelPlayer();
  p->heap = heap;
  p->handle_work = allocated;
  p->fixed_read_buffer_size = c.fixed_read_buffer_size;
  p->shared_sound = c.shared_sound;
  MwHeapInterface* h = &heap->interface;
  p->reader = mwReelFileReader_Create(h);
  // Each output plays on a voice of its own through the MXR, or, when the
  // configuration asks for it, all three share one AuraEx player. Without
  // an audio engine that has the MXR (a library-only engine) the player
  // has no sound outputs and its movies are timed by the system timer.
  const bool sound =
      mwAura_IsInitialized() != 0 && mwAuraVoiceOutput_Get(MW_AURA_VOICE_OUTPUT_MXR) != nullptr;
  p->resource = sound ? mwReelSound_CreateSharedResource(c.shared_sound) : nullptr;
  const bool sound_ok = !sound || c.shared_sound == 0 || p->resource != nullptr;
  if (sound && sound_ok) {
    p->sound = mwReelSound_NewOutput(h, p->resource);
    p->sub_sound = mwReelSound_NewOutput(h, p->resource);
    p->extra_sound = mwReelSound_NewOutput(h, p->resource);
  }
  p->timer = mwReelSystemTimer_Create(h);
  const int32_t movie_size = ReelMovieWorkSize(c);
  void* movie_work = mwHeap_AllocateFront(h, movie_size, "MwMvEasyPlayer", 8);
  int32_t error = 0;
  const int32_t* fixed = c.fixed_read_buffer_size > 0 ? &p->fixed_read_buffer_size : nullptr;
  if (movie_work != nullptr && p->reader != nullptr && p->timer != nullptr && sound_ok &&
      (!sound || (p->sound && p->sub_sound && p->extra_sound)))
    p->movie = MwMvEasyPlayer::Create(movie_work, movie_size, fixed, p->reader, p->timer, p->sound,
                                      &error);
  p->client = static_cast<ReelStreamClient*>(
      mwHeap_AllocateFront(h, sizeof(ReelStreamClient), "MwReelStreamClient", 8));
  if (p->movie == nullptr || p->client == nullptr) {
    ReelDestroyParts(p);
    p->~MwReelPlayer();
    if (allocated != nullptr) mwReel_Free(allocated);
    return nullptr;
  }
  new (p->client) ReelStreamClient();
  p->client->entry.ops = &kReelStreamOps;
  p->client->entry.handle = p->client;
  p->movie->SetBufferingTime(1.0f);
  p->movie->SetFillRatio(MWREEL_BUFFERING_RATIO);
  p->movie->SetStopCallback(ReelOnMovieStopped, p);
  p->movie->SetTimerType(MWMV_TIMER_AUDIO);
  p->streaming_default = 1;
  p->list_link.owner = p;
  p->decode_entry.decode = ReelDecodeStep;
  p->decode_entry.user = p;
  mwReel_AddPlayer(&p->list_link);
  int32_t count = 0, value = -1;
  const int32_t* table = nullptr;
  mwReel_GetDelegates(&count, &table, &value);
  p->movie->SetDecodeWorkers(std::min(count, 7), table, value);
  return p;
}

void mwReelPlayer_Destroy(MwReelPlayerHn p) {
  if (!ReelCheck(p, "E2011021401")) return;
  mwReel_RemovePlayer(&p->list_link);
  if (p->joined) {
    mwReelDecode_Unregister(&p->decode_entry);
    p->joined = 0;
  }
  ReelDestroyParts(p);
  void* allocated = p->handle_work;
  p->~MwReelPlayer();
  if (allocated != nullptr) mwReel_Free(allocated);
}

void mwReelPlayer_SetFile(MwReelPlayerHn p, MwFsBinderHn binder, const char* path) {
  if (!ReelCheck(p, "E2010061703M") || !ReelCheck(path, "E2010061703M")) return;
  mwReelFileReader_SetBinder(p->reader, binder);
  int32_t error = 0;
  p->movie->SetFile(path, &error);
  if (error != 0) {
    p->error.store(1);
    return;
  }
  p->source_kind = 1;
}

void mwReelPlayer_SetData(MwReelPlayerHn p, const void* data, int64_t size) {
  if (!ReelCheck(p, "E2010061800M")) return;
  int32_t error = 0;
  p->movie->SetData(data, size, &error);
  if (error != 0) {
    p->error.store(1);
    return;
  }
  p->source_kind = 2;
}

void mwReelPlayer_SetDataRequestCallback(MwReelPlayerHn p, MwReelDataRequestCallback callback,
                                         void* user) {
  if (!ReelCheck(p, "E2010061801M")) return;
  p->data_request = callback;
  p->data_request_user = callback != nullptr ? user : nullptr;
  p->movie->SetDataRequestCallback(callback != nullptr ? ReelOnDataRequest : nullptr, p);
}

void mwReelPlayer_SetFileStreamingFlag(MwReelPlayerHn p, int32_t flag) {
  if (!ReelCheck(p, "E2012011201M")) return;
  const int32_t s = p->movie->GetStatus();
  if ((s != MWREEL_PLAYER_STATUS_STOP && s != MWREEL_PLAYER_STATUS_PLAYEND) ||
      p->movie->IsStopping()) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2012011202M:Invalid status call. Must call this function during STOP or "
                 "PLAYEND status");
    return;
  }
  p->streaming_set = 1;
  p->streaming_value = flag != 0 ? 1 : 0;
}

void mwReelPlayer_SetNumberOfFramePools(MwReelPlayerHn p, int32_t count) {
  if (!ReelCheck(p, "E2010082950M")) return;
  p->movie->SetNumberOfFramePools(count);
}

void mwReelPlayer_SetMaxPictureDataSize(MwReelPlayerHn p, int32_t bytes) {
  if (!ReelCheck(p, "E2012100400M")) return;
  p->max_picture_size = bytes;
  p->movie->SetMaxPictureDataSize(bytes);
}

void mwReelPlayer_SetMasterTimerType(MwReelPlayerHn p, int32_t type) {
  if (!ReelCheck(p, "E2010062300M")) return;
  mwReelSystemTimer_SetManualMode(p->timer, type == MWREEL_TIMER_MANUAL ? 1 : 0);
  p->movie->SetTimerType(type == 0   ? MWMV_TIMER_NONE
                         : type == 2 ? MWMV_TIMER_AUDIO
                                     : MWMV_TIMER_SYSTEM);
}

void mwReelPlayer_SetManualTimerUnit(MwReelPlayerHn p, int64_t step, int64_t unit) {
  if (!ReelCheck(p, "E2013052701M")) return;
  p->timer->SetManualUnit(step, unit);
}

void mwReelPlayer_AdvanceManualTimer(MwReelPlayerHn p) {
  if (!ReelCheck(p, "E2013052702M")) return;
  if (p->movie->GetStatus() == MWREEL_PLAYER_STATUS_PLAYING) p->timer->Advance();
}

void mwReelPlayer_SetAudioTrack(MwReelPlayerHn p, int32_t track) {
  if (!ReelCheck(p, "E2010072700M")) return;
  p->movie->SetAudioTrack(track);
}

void mwReelPlayer_SetSubAudioTrack(MwReelPlayerHn p, int32_t track) {
  if (!ReelCheck(p, "E2010062101M")) return;
  p->movie->SetSubAudioTrack(track);
}

void mwReelPlayer_SetVolume(MwReelPlayerHn p, float volume) {
  if (!ReelCheck(p, "E2010072704M")) return;
  if (p->sound != nullptr) p->sound->SetVolume(volume);
}

void mwReelPlayer_SetSubAudioVolume(MwReelPlayerHn p, float volume) {
  if (!ReelCheck(p, "E2011122702M")) return;
  if (p->sub_sound != nullptr) p->sub_sound->SetVolume(volume);
}

void mwReelPlayer_DecodeHeader(MwReelPlayerHn p) {
  if (ReelCheck(p, "E2010052605M")) ReelRequest(p, 1);
}

void mwReelPlayer_Prepare(MwReelPlayerHn p) {
  if (ReelCheck(p, "E2010052707M")) ReelRequest(p, 2);
}

void mwReelPlayer_Start(MwReelPlayerHn p) {
  if (ReelCheck(p, "E2010052708M")) ReelRequest(p, 3);
}

void mwReelPlayer_Stop(MwReelPlayerHn p) {
  if (!ReelCheck(p, "E2010052609M")) return;
  int32_t error = 0;
  p->movie->Stop(&error);
  p->prepare_requested = 0;
  p->start_requested = 0;
  p->error.store(0);
}

void mwReelPlayer_StopAndWait(MwReelPlayerHn p) {
  if (!ReelCheck(p, "E2011122703M")) return;
  mwReelPlayer_Stop(p);
  const auto deadline = std::chrono::steady_clock::now() + kReelStopLimit;
  for (;;) {
    const MwReelPlayerStatus s = mwReelPlayer_GetStatus(p);
    if ((s == MWREEL_PLAYER_STATUS_STOP || s == MWREEL_PLAYER_STATUS_PLAYEND) &&
        !p->movie->IsStopping())
      return;
    if (std::chrono::steady_clock::now() >= deadline) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2026121553M:A movie player did not stop in time.");
      p->error.store(1);
      return;
    }
    if (s == MWREEL_PLAYER_STATUS_ERROR) mwReelPlayer_Stop(p);
    if (mwAura_IsInitialized()) mwAura_ExecuteMain();
    mwReelPlayer_Execute(p);
    mwReelPlayer_ExecuteDecode(p);
    mwThread_Sleep(1);
  }
}

void mwReelPlayer_Pause(MwReelPlayerHn p, int32_t pause) {
  if (!ReelCheck(p, "E2010070200M")) return;
  p->pause = pause != 0 ? 1 : 0;
  p->movie->Pause(p->pause);
}

MwReelPlayerStatus mwReelPlayer_GetStatus(MwReelPlayerHn p) {
  if (!ReelCheck(p, "E2010052606M")) return MWREEL_PLAYER_STATUS_ERROR;
  if (p->error.load()) return MWREEL_PLAYER_STATUS_ERROR;
  const int32_t s = p->movie->GetStatus();
  if (s < 0 || s > MWREEL_PLAYER_STATUS_PLAYEND) return MWREEL_PLAYER_STATUS_ERROR;
  return static_cast<MwReelPlayerStatus>(s);
}

int32_t mwReelPlayer_GetMovieInfo(MwReelPlayerHn p, MwReelMovieInfo* out) {
  if (!ReelCheck(p, "E2010052608M") || !ReelCheck(out, "E2010052608M")) return 0;
  std::memset(out, 0, sizeof *out);
  MwMvPlyHn core = p->movie->GetCore();
  const int32_t s = mwMvPly_GetStatus(core);
  if (s == MWMVPLY_STATUS_STOP || s == MWMVPLY_STATUS_DECODING_HEADER || p->movie->IsStopping() ||
      mwMvPly_IsError(core))
    return 0;
  MwMvMovieInfo info{};
  if (p->movie->GetMovieInfoWithOverrides(&info) != 1) return 0;
  out->valid = 1;
  out->avbps = info.avbps;
  out->max_chunk_size = info.max_chunk_size;
  out->min_buffer_size = info.min_buffer_size;
  out->num_video = info.num_video;
  out->video = {info.video.width,
                info.video.height,
                info.video.disp_width,
                info.video.disp_height,
                info.video.framerate,
                info.video.framerate_n,
                info.video.framerate_d,
                info.video.total_frames,
                info.video.mat_width,
                info.video.mat_height,
                info.video.codec,
                info.video.color_space,
                info.video.max_picture_size,
                info.video.avbps};
  out->num_audio = info.num_audio;
  for (int32_t i = 0; i < MWREEL_MAX_AUDIO_TRACKS; ++i) {
    const MwMvAudioInfo& a = info.audio[i];
    out->audio[i] = {a.sampling_rate,         a.num_channels, a.total_samples,
                     a.output_buffer_samples, a.codec,        a.ambisonics};
  }
  out->num_subtitle_channels = info.num_subtitle_channels;
  out->max_subtitle_size = info.max_subtitle_size;
  out->num_alpha = info.num_alpha;
  const uint32_t type =
      info.alpha.alpha_type >= 1 && info.alpha.alpha_type <= 7 ? info.alpha.alpha_type : 0;
  out->alpha = {info.alpha.width,       info.alpha.height,       info.alpha.disp_width,
                info.alpha.disp_height, info.alpha.framerate,    info.alpha.framerate_n,
                info.alpha.framerate_d, info.alpha.total_frames, type,
                info.alpha.codec,       info.alpha.color_space,  info.alpha.max_picture_size,
                info.alpha.avbps};
  out->metadata_needed = info.metadata_needed;
  out->format_version = info.format_version;
  return 1;
}

int32_t mwReelPlayer_GetPlaybackWorkParam(MwReelPlayerHn p, MwReelPlaybackParam* param,
                                          MwReelPlaybackExParam* ex) {
  if (!ReelCheck(p, "E2010052611M") || !ReelCheck(param, "E2010052611M")) return 0;
  std::memset(param, 0, sizeof *param);
  if (ex != nullptr) std::memset(ex, 0, sizeof *ex);
  MwMvPlyHn core = p->movie->GetCore();
  const int32_t s = mwMvPly_GetStatus(core);
  MwMvMovieInfo info{};
  if (s == MWMVPLY_STATUS_STOP || s == MWMVPLY_STATUS_DECODING_HEADER ||
      p->movie->GetMovieInfoWithOverrides(&info) != 1)
    return 0;
  const float seconds = info.buffering_time > 0.0f ? info.buffering_time : 1.0f;
  int64_t read = static_cast<int64_t>(static_cast<float>(info.avbps / 8) * seconds);
  read = std::max<int64_t>(read, info.min_buffer_size);
  param->read_buffer_size =
      info.read_buffer_size != -1 ? info.read_buffer_size : static_cast<int32_t>(read);
  param->num_audio = info.num_audio;
  param->video_present = info.num_video > 0 ? 1 : 0;
  param->width = info.video.width;
  param->height = info.video.height;
  param->num_frame_pools = info.video.num_frame_pool;
  param->codec = info.video.codec;
  param->max_picture_size = std::max(info.video.max_picture_size, p->max_picture_size);
  param->framerate_n = info.video.framerate_n;
  param->framerate_d = info.video.framerate_d;
  auto slot = [](const MwMvAudioInfo& a) {
    return MwReelAudioSlot{a.sampling_rate, a.num_channels, a.output_buffer_samples, a.codec};
  };
  const int32_t main = info.main_audio_track;
  if (main >= 0 && main < MWREEL_MAX_AUDIO_TRACKS && info.audio[main].num_channels > 0) {
    param->main_audio_present = 1;
    param->main_audio = slot(info.audio[main]);
  }
  param->subtitle_present = info.num_subtitle_channels > 0 ? 1 : 0;
  param->max_subtitle_size = info.max_subtitle_size;
  if (ex != nullptr) {
    const int32_t sub = p->movie->GetSubAudioTrackInEffect();
    const int32_t extra = p->movie->GetExtraAudioTrackInEffect();
    if (sub >= 0) {
      ex->sub_audio_present = 1;
      ex->sub_audio = slot(info.audio[sub]);
    }
    if (extra >= 0 && extra != sub) {
      ex->extra_audio_present = 1;
      ex->extra_audio = slot(info.audio[extra]);
    }
    if (info.num_alpha > 0) {
      ex->alpha_present = 1;
      ex->alpha_codec = info.alpha.codec;
      ex->alpha_width = info.alpha.width;
      ex->alpha_height = info.alpha.height;
      ex->alpha_frame_pools = std::max<uint32_t>(1, info.video.num_frame_pool);
      ex->alpha_max_picture_size = std::max(info.alpha.max_picture_size, p->max_picture_size);
    }
  }
  return 1;
}

int32_t mwReelPlayer_CalculatePlaybackWorkSize(MwReelPlayerHn p, const MwReelPlaybackParam* param,
                                               const MwReelPlaybackExParam* ex) {
  if (!ReelCheck(p, "E2010052701M") || !ReelCheck(param, "E2010052701M")) return 7;
  return ReelPlaybackNeed(p, param, ex);
}

void mwReelPlayer_SetPlaybackWork(MwReelPlayerHn p, const MwReelPlaybackParam* param,
                                  const MwReelPlaybackExParam* ex, void* work, int32_t work_size) {
  if (!ReelCheck(p, "E2010052702M") || !ReelCheck(param, "E2010052702M")) return;
  if (ReelStopping(p, false)) {
    p->held_setup = 1;
    p->held_param = *param;
    p->held_ex_present = ex != nullptr ? 1 : 0;
    if (ex != nullptr) p->held_ex = *ex;
    p->held_work = work;
    p->held_work_size = work_size;
    return;
  }
  ReelApplyPlaybackWork(p, param, ex, work, work_size);
}

void mwReelPlayer_FreePlaybackWork(MwReelPlayerHn p) {
  if (!ReelCheck(p, "E2012042501M")) return;
  const int32_t s = p->movie->GetStatus();
  if ((s != MWREEL_PLAYER_STATUS_STOP && s != MWREEL_PLAYER_STATUS_PLAYEND) ||
      p->movie->IsStopping()) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2012011204M:Invalid status call. Must call this function during STOP or "
                 "PLAYEND status");
    return;
  }
  if (p->playback_work != nullptr) ReelFreeLibraryWork(p);
}

void mwReelPlayer_Execute(MwReelPlayerHn p) {
  if (!ReelCheck(p, "E2010052607M")) return;
  if (p->error.load()) return;
  if (p->movie->GetStatus() == MWREEL_PLAYER_STATUS_HEADER_DECODED &&
      (p->prepare_requested || p->start_requested)) {
    ReelPrepareFromHeader(p);
    if (p->error.load()) return;
  }
  p->movie->ExecuteMain();
  if (ReelStreamingValue(p) == 1 && mwReel_OwnsSbuf()) mwSbuf_ExecuteAll();
  ReelClientStep(p);
  if (mwReel_OwnsServer()) mwSvm_ExecuteServer();
}

int32_t mwReelPlayer_ExecuteDecode(MwReelPlayerHn p) {
  if (!ReelCheck(p, "E2010052610M")) return 0;
  mwReelDecode_Lock();
  const int32_t result = p->movie->ExecuteDecode();
  mwReelDecode_Unlock();
  return result;
}

void mwReelPlayer_SyncMasterTimer(MwReelPlayerHn p) {
  if (!ReelCheck(p, "E2010052709M")) return;
  p->movie->SyncMasterTimer();
}

int32_t mwReelPlayer_GetFrameInfo(MwReelPlayerHn p, MwReelFrameInfo* info) {
  if (!ReelCheck(p, "E2010052710M") || !ReelCheck(info, "E2010052710M")) return 0;
  std::memset(info, 0, sizeof *info);
  info->frame_number = -1;
  if (p->movie->GetStatus() != MWREEL_PLAYER_STATUS_PLAYING) {
    info->frame_status = MWREEL_FRAME_PENDING;
    return 0;
  }
  MwMvFrameInfo f{};
  const int32_t r = p->movie->PeekFrame(&f);
  if (r == 1) {
    p->peeked = f;
    ReelFillFrameInfo(f, info);
    return 1;
  }
  info->frame_number = -1;
  info->frame_status = r == 3 ? MWREEL_FRAME_PENDING : MWREEL_FRAME_NONE;
  return 0;
}

int32_t mwReelPlayer_IsFrameOnTime(MwReelPlayerHn p, const MwReelFrameInfo* info) {
  if (!ReelCheck(p, "E2010052711M") || !ReelCheck(info, "E2010052711M")) return 0;
  const int32_t core = mwMvPly_GetStatus(p->movie->GetCore());
  if (core != MWMVPLY_STATUS_PLAYING && core != MWMVPLY_STATUS_PLAYEND_PENDING) return 0;
  MwMvFrameInfo f{};
  f.frame_number = info->frame_number;
  f.time = info->time;
  f.time_unit = static_cast<uint32_t>(info->time_unit);
  return p->movie->IsFrameOnTime(&f);
}

int32_t mwReelPlayer_ReferFrame(MwReelPlayerHn p, MwReelFrameInfo* info) {
  if (!ReelCheck(p, "E2012022802M") || !ReelCheck(info, "E2012022802M")) return 0;
  if (mwReelPlayer_GetFrameInfo(p, info) == 0) return 0;
  if (p->referred.count >= p->queue_entries || p->free_list.head == nullptr) {
    info->frame_number = -1;
    info->frame_status = MWREEL_FRAME_QUEUE_FULL;
    return 0;
  }
  ReelQueueEntry* e = ReelQueuePop(&p->free_list);
  MwMvPlaneTable planes{};
  if (p->movie->GetFrame(&planes, &e->frame, &e->alpha) != 1) {
    ReelQueuePush(&p->free_list, e);
    info->frame_number = -1;
    return 0;
  }
  e->alpha_plane = e->alpha.obtained != 0 ? planes.planes[3].address : nullptr;
  ReelQueuePush(&p->referred, e);
  ReelFillReferredInfo(*e, info);
  return 1;
}

void mwReelPlayer_CopyFrameToBuffers(MwReelPlayerHn p, const MwReelFrameInfo* info,
                                     MwReelTextureBuffers* buffers) {
  if (!ReelCheck(p, "E2010052800M") || !ReelCheck(info, "E2010052800M") ||
      !ReelCheck(buffers, "E2010052800M"))
    return;
  for (ReelQueueEntry* e = p->referred.head; e != nullptr; e = e->next)
    if (e->frame.frame_number == info->frame_number) {
      p->movie->CopyFrame(buffers, &e->frame, &e->alpha);
      return;
    }
  // A frame described but not referred (still the decoder's next frame).
  MwMvFrameInfo next{};
  if (p->movie->PeekFrame(&next) != 1 || next.frame_number != info->frame_number) return;
  // Its alpha frame is not taken yet: the peek's fourth plane is copied
  // here, the picture planes by the movie player.
  MwReelTextureBuffers picture = *buffers;
  picture.alpha = {nullptr, 0, 0};
  p->movie->CopyFrame(&picture, &next, nullptr);
  const MwMvPlane& a = next.planes[3];
  if (next.alpha.valid == 0 || next.num_planes < 4 || a.address == nullptr ||
      buffers->alpha.address == nullptr)
    return;
  const auto w = static_cast<uint32_t>(std::max(a.width, 0));
  const auto h = static_cast<uint32_t>(std::max(a.height, 0));
  const uint32_t pitch = buffers->alpha.pitch;
  if (pitch < w || uint64_t{pitch} * h > buffers->alpha.size) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E09012804M:Yuv buffers is too small.");
    return;
  }
  for (uint32_t row = 0; row < h; ++row)
    std::memcpy(buffers->alpha.address + size_t{row} * pitch,
                a.address + static_cast<size_t>(row) * static_cast<size_t>(a.pitch), w);
}

void mwReelPlayer_DiscardFrame(MwReelPlayerHn p, const MwReelFrameInfo* info) {
  if (!ReelCheck(p, "E2010052712M") || !ReelCheck(info, "E2010052712M")) return;
  for (ReelQueueEntry* e = p->referred.head; e != nullptr; e = e->next) {
    if (e->frame.frame_number != info->frame_number) continue;
    ReelQueueUnlink(&p->referred, e);
    ReelReleaseEntry(p, e);
    ReelLateFrameSkip(p, info);
    return;
  }
  MwMvFrameInfo next{};
  if (p->movie->PeekFrame(&next) != 1 || next.frame_number != info->frame_number) return;
  MwMvFrameInfo taken{};
  MwMvPlaneTable planes{};
  MwMvAlphaFrameInfo alpha{};
  if (p->movie->GetFrame(&planes, &taken, &alpha) != 1) return;
  p->movie->ReleaseFrame(&alpha, &taken);
  ReelLateFrameSkip(p, info);
}

void mwReelPlayer_DiscardOldestFrame(MwReelPlayerHn p) {
  if (p == nullptr || p->referred.head == nullptr) return;
  MwReelFrameInfo info{};
  ReelFillFrameInfo(p->referred.head->frame, &info);
  mwReelPlayer_DiscardFrame(p, &info);
}

int32_t mwReelPlayer_GetNumberOfReferredFrames(MwReelPlayerHn p) {
  if (!ReelCheck(p, "E2012022501M")) return -1;
  return p->referred.count;
}

MwMvEasyPlayer* mwReelPlayer_GetMoviePlayer(MwReelPlayerHn p) {
  if (!ReelCheck(p, "E2012082901M")) return nullptr;
  return p->movie;
}

MwReelSound* mwReelPlayer_GetSoundOutput(MwReelPlayerHn p, int32_t index) {
  if (!ReelCheck(p, "E2012082902M")) return nullptr;
  switch (index) {
    case 0:
      return p->sound;
    case 1:
      return p->sub_sound;
    case 2:
      return p->extra_sound;
    default:
      return nullptr;
  }
}
