#include "middleware/mware/reel/mwmv_easyplayer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_thread.h"
#include "middleware/mware/base/mw_workarea.h"
#include "middleware/mware/reel/mwmv_header.h"
#include "middleware/mware/reel/mwmv_memreader.h"

namespace {

const char* const kEasyVersion = "\nMW Movie/PCx86 Ver.4.11.12 Build:Feb 22 2019 16:15:04\n";

// Heap work for reading a memory movie's directory tables.
constexpr size_t kDirectoryTableWorkBytes = 16384;

struct EasyLibrary {
  int32_t use_count = 0;
  std::atomic<int32_t> live_players{0};
  int32_t release_each_movie = 1;
  const char* version = nullptr;
};

EasyLibrary& EasyLib() {
  static EasyLibrary library;
  return library;
}

// Bytes of the player's own heap: the player, the memory reader, heap heads.
size_t EasyHeapSize() {
  return mwHeap_CalculateHeapOverhead() + mwHeap_CalculateBlockOverhead(8) +
         sizeof(MwMvEasyPlayer) + mwMvEasyFileReaderMem_CalculateWorkSize() +
         mwHeap_CalculateOwnedOverhead(8);
}

void EasyClear(int32_t* error) {
  if (error != nullptr) *error = 0;
}

void EasySetError(int32_t* error) {
  if (error != nullptr) *error = -1;
}

double EasyMs(int64_t count, int64_t unit) {
  return unit != 0 ? static_cast<double>(count) * 1000.0 / static_cast<double>(unit) : 0.0;
}

}  // namespace

namespace MwMv {

int32_t Initialize() {
  EasyLibrary& lib = EasyLib();
  if (lib.use_count == 0 && mwMvPly_Initialize() != 1) return 0;
  ++lib.use_count;
  return 1;
}

void Finalize() {
  EasyLibrary& lib = EasyLib();
  if (lib.use_count == 0) return;
  if (--lib.use_count == 0) mwMvPly_Finalize();
}

int32_t IsInitialized() { return EasyLib().use_count > 0 ? 1 : 0; }

void SetReleaseEachMovie(int32_t on) { EasyLib().release_each_movie = on != 0 ? 1 : 0; }
int32_t IsReleaseEachMovie() { return EasyLib().release_each_movie; }

}  // namespace MwMv

// The default frame-time test: a frame is due when the playback time has
// reached its display time, with a margin and a tolerance that keep a frame
// a little early from flickering between due and not due.
int32_t MwMvEasyDefaultFrameTest(MwMvEasyPlayer* p, const MwMvFrameInfo* frame, int64_t time,
                                 int64_t unit, void*) {
  if (p->timer_kind_ == MWMV_TIMER_NONE) return 1;
  const float m = p->timer_kind_ == MWMV_TIMER_SYSTEM ? p->margin_timer_ : p->margin_audio_;
  const float t = p->tolerance_a_ * p->tolerance_b_;
  int64_t f = static_cast<int64_t>(frame->time);
  const int64_t uf = frame->time_unit;
  if (uf <= 0 || unit <= 0) return 1;
  // Fold both times into the same 600-second span so single precision
  // stays exact over long movies.
  const int64_t qf = f / (uf * 600);
  const int64_t qt = time / (unit * 600);
  if (qf >= 2 && qt >= 2) {
    const int64_t k = std::min(qf, qt) - 1;
    f -= k * uf * 600;
    time -= k * unit * 600;
  }
  const float fm = static_cast<float>(f) * 1000.0f / static_cast<float>(uf);
  const float tm = static_cast<float>(time) * 1000.0f / static_cast<float>(unit);
  const float d = tm - fm;
  int32_t due = 0;
  switch (p->sync_state_) {
    case 0:
      due = d >= 0.0f ? 1 : 0;
      if (due && d < m + t) p->sync_state_ = 2;
      break;
    case 2:
      due = d + m + t >= 0.0f ? 1 : 0;
      if (!due && d + m + t > -t) p->sync_state_ = 1;
      break;
    default:
      due = d - t >= 0.0f ? 1 : 0;
      if (due && d - t < t) p->sync_state_ = 2;
      break;
  }
  if (due) {
    if (d > 0.0f)
      ++p->late_count_;
    else
      ++p->on_time_count_;
  }
  return due;
}

int32_t MwMvEasyPlayer::CalculateWorkSize(const int32_t* fixed_read_buffer_size) {
  const int32_t core = mwMvPly_CalculateHandleWorkSize(fixed_read_buffer_size);
  if (core <= 0) return -1;
  return core + static_cast<int32_t>(mwWorkArea_CalculateBlockSize(EasyHeapSize(), 8) +
                                     mwWorkArea_CalculateBlockSize(MW_CS_WORK_SIZE, 8) + 8);
}

MwMvEasyPlayer* MwMvEasyPlayer::Create(void* work, int32_t size,
                                       const int32_t* fixed_read_buffer_size,
                                       MwMvFileReaderInterface* reader,
                                       MwMvSystemTimerInterface* timer, MwMvSoundInterface* sound,
                                       int32_t* error) {
  EasyClear(error);
  if (!MwMv::IsInitialized()) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E09031804M: Need to call MwMv::Initialize() before MwMvEasyPlayer::Create().");
    EasySetError(error);
    return nullptr;
  }
  EasyLib().version = kEasyVersion;
  const int32_t need = CalculateWorkSize(fixed_read_buffer_size);
  if (work == nullptr || need < 0 || size < need) {
    EasySetError(error);
    return nullptr;
  }
  MwWorkArea area;
  mwWorkArea_Init(work, static_cast<size_t>(size), &area);
  void* heap_work = mwWorkArea_Alloc(&area, EasyHeapSize(), 8);
  MwHeap* heap = heap_work != nullptr ? mwHeap_Create(heap_work, EasyHeapSize()) : nullptr;
  void* memory = heap != nullptr ? mwHeap_AllocateFront(&heap->interface, sizeof(MwMvEasyPlayer),
                                                        "MwMvEasyPlayer", 8)
                                 : nullptr;
  if (memory == nullptr) {
    EasySetError(error);
    return nullptr;
  }
  auto* p = new (memory) MwMvEasyPlayer();
  p->heap_ = heap;
  ++EasyLib().live_players;
  p->mem_reader_ = mwMvEasyFileReaderMem_Create(&heap->interface);
  p->cs_work_ = mwWorkArea_Alloc(&area, MW_CS_WORK_SIZE, 8);
  p->cs_ = p->cs_work_ != nullptr ? mwCs_Create(p->cs_work_, MW_CS_WORK_SIZE) : nullptr;
  const int32_t core_size = mwMvPly_CalculateHandleWorkSize(fixed_read_buffer_size);
  void* core_work = mwWorkArea_Alloc(&area, static_cast<size_t>(core_size), 8);
  p->core_ =
      core_work != nullptr ? mwMvPly_Create(core_work, core_size, fixed_read_buffer_size) : nullptr;
  if (p->mem_reader_ == nullptr || p->cs_ == nullptr || p->core_ == nullptr) {
    p->Destroy(nullptr);
    EasySetError(error);
    return nullptr;
  }
  p->file_reader_ = reader;
  p->timer_ = timer;
  p->sound_[0] = sound;
  mwMvPly_SetOutputBufferSamples(p->core_, 8000);
  if (sound != nullptr) mwMvPly_SetOutputSampleFormat(p->core_, sound->IsInt16Output() ? 0 : 1);
  p->SetTimerType(MWMV_TIMER_SYSTEM);
  mwMvPly_SetAudioTrack(p->core_, p->main_track_);
  mwMvPly_SetFillRatio(p->core_, p->fill_ratio_);
  p->frame_test_ = MwMvEasyDefaultFrameTest;
  p->last_frame_.frame_number = -1;
  return p;
}

void MwMvEasyPlayer::Destroy(int32_t* error) {
  EasyClear(error);
  ReleasePlaybackSetup();
  if (decode_busy_.exchange(1) != 0)
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E11021601M:MwMvEasyPlayer::Destroy is called during a call of "
                 "MwMvEasyPlayer::ExecuteDecode.");
  if (mem_reader_ != nullptr) delete mem_reader_;
  mem_reader_ = nullptr;
  MwCs* cs = cs_;
  {
    MwCsLock lock(cs);
    if (core_ != nullptr) mwMvPly_Destroy(core_);
    core_ = nullptr;
  }
  if (cs != nullptr) mwCs_Destroy(cs);
  --EasyLib().live_players;
  MwHeap* heap = heap_;
  this->~MwMvEasyPlayer();
  mwHeap_ReleaseAll(heap);
}

void MwMvEasyPlayer::SetFile(const char* path, int32_t* error) { SetFileRange(path, 0, -1, error); }

void MwMvEasyPlayer::SetFileRange(const char* path, int64_t offset, int64_t size, int32_t* error) {
  EasyClear(error);
  if (file_reader_ == nullptr) {
    Fail("E09031801M:MwMvFileReaderInterface object must be set in Create() to play from file");
    EasySetError(error);
    return;
  }
  // A longer path would open another file than the one asked for.
  if (path == nullptr || std::strlen(path) > static_cast<size_t>(MWMV_EASY_MAX_PATH)) {
    Fail("E2026121550M:Movie file path is missing or longer than 255 characters.");
    data_set_ = 0;
    EasySetError(error);
    return;
  }
  source_kind_ = 1;
  std::strcpy(path_, path);
  range_offset_ = offset < 0 ? 0 : offset;
  range_request_ = size;
  data_set_ = 1;
}

void MwMvEasyPlayer::SetData(const void* data, int64_t size, int32_t* error) {
  EasyClear(error);
  if (data == nullptr || size <= 0 || size > INT64_C(0xFFFFFFFF)) {
    Fail("E2026121551M:Movie data in memory is missing or too large.");
    EasySetError(error);
    return;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (size >= 4 && std::memcmp(bytes, "MWID", 4) == 0) {
    // The movie's own size, when its directory states one, bounds the read.
    // Work for the directory's tables, only while it is read (a static
    // thread-local buffer would cost every thread of the program its size).
    std::vector<uint64_t> table_work(kDirectoryTableWorkBytes / sizeof(uint64_t));
    MwHeap* table_heap = mwHeap_Create(table_work.data(), kDirectoryTableWorkBytes);
    const int64_t stated = table_heap != nullptr
                               ? mwMvHdr_GetDirectoryFileSize(&table_heap->interface, bytes, size)
                               : -1;
    if (stated > 0 && stated < size) size = stated;
  }
  mwmvmfs_MakePath(path_, sizeof path_, data, static_cast<uint32_t>(size));
  source_kind_ = 2;
  range_offset_ = 0;
  range_request_ = -1;
  data_set_ = 1;
}

void MwMvEasyPlayer::SetDataRequestCallback(DataRequestCallback callback, void* user) {
  data_request_ = callback;
  data_request_user_ = callback != nullptr ? user : nullptr;
}

void MwMvEasyPlayer::SetStopCallback(StopCallback callback, void* user) {
  stop_callback_ = callback;
  stop_user_ = user;
}

void MwMvEasyPlayer::SetCuePointCallback(CuePointCallback callback, void* user) {
  cue_callback_ = callback;
  cue_user_ = user;
}

void MwMvEasyPlayer::SetMetaWorkCallbacks(void* (*allocate)(void* user, uint32_t size),
                                          void (*free)(void* user, void* block), void* user) {
  mwMvPly_SetMetaWorkCallbacks(core_, allocate, free, user);
  meta_set_ = allocate != nullptr && free != nullptr ? 1 : 0;
}

void MwMvEasyPlayer::SetFrameTimeCheckCallback(FrameTimeCheckCallback callback, void* user) {
  frame_test_ = callback;
  frame_test_user_ = user;
}

void MwMvEasyPlayer::SetTimerType(int32_t kind) {
  timer_kind_ = kind;
  if (core_ != nullptr) mwMvPly_SetConcatFrameRateCheck(core_, kind != 0 ? 1 : 0);
}

void MwMvEasyPlayer::SetAudioTrack(int32_t track) {
  if (sound_[0] == nullptr) return;
  main_track_ = track;
  mwMvPly_SetAudioTrack(core_, track);
}

void MwMvEasyPlayer::SetFillRatio(float ratio) {
  fill_ratio_ = ratio;
  mwMvPly_SetFillRatio(core_, ratio);
}

void MwMvEasyPlayer::SetDecodeWorkers(int32_t count, const int32_t* affinity, int32_t priority) {
  if (core_ == nullptr) return;
  const int32_t n = std::min(count, 7);
  int32_t priorities[8] = {};
  uint64_t masks[8] = {};
  for (int32_t i = 0; i < n; ++i) {
    priorities[i] = priority;
    // The library's table gives one processor mask word per worker.
    masks[i] = affinity != nullptr ? static_cast<uint32_t>(affinity[i]) : 0;
  }
  MwMvDelegateParameters parameters{};
  mwMvPly_SetDecodeWorkerCount(&parameters, n, masks, priorities);
  mwMvPly_SetDecodeDelegate(core_, &parameters);
}

void MwMvEasyPlayer::SetPlaybackWork(void* work, int32_t size) {
  playback_work_ = work;
  playback_work_size_ = size;
}

namespace {

bool EasyAttachAllowed(MwMvPlyHn core) {
  const int32_t s = mwMvPly_GetStatus(core);
  return s == MWMVPLY_STATUS_STOP || s == MWMVPLY_STATUS_DECODING_HEADER ||
         s == MWMVPLY_STATUS_HEADER_DECODED || s == MWMVPLY_STATUS_PLAYEND;
}

}  // namespace

int32_t MwMvEasyPlayer::AttachSubAudioInterface(MwMvSoundInterface* sound) {
  if (!EasyAttachAllowed(core_)) {
    Fail("E08012501M: Invalid movie handle state to attach a audio interface.");
    return -1;
  }
  if (sound != nullptr && sound == sound_[0]) {
    Fail("E08012502M: Cannot attach the same audio interface for main audio track.");
    return -1;
  }
  sound_[1] = sound;
  return 0;
}

int32_t MwMvEasyPlayer::AttachExtraAudioInterface(MwMvSoundInterface* sound) {
  if (!EasyAttachAllowed(core_)) {
    Fail("E08012501M: Invalid movie handle state to attach a audio interface.");
    return -1;
  }
  if (sound != nullptr && sound == sound_[0]) {
    Fail("E08012502M: Cannot attach the same audio interface for main audio track.");
    return -1;
  }
  sound_[2] = sound;
  return 0;
}

void MwMvEasyPlayer::DetachSubAudioInterface() { sound_[1] = nullptr; }
void MwMvEasyPlayer::DetachExtraAudioInterface() { sound_[2] = nullptr; }

void MwMvEasyPlayer::Pause(int32_t on) {
  pause_ = on;
  if (timer_ != nullptr) timer_->Pause(on);
  for (MwMvSoundInterface* s : sound_)
    if (s != nullptr) s->Pause(on);
}

void MwMvEasyPlayer::Fail(const char* message) {
  if (message != nullptr) mwErr_Notify(MW_ERR_LEVEL_ERROR, message);
  error_ = 1;
  StopOutputs();
}

void MwMvEasyPlayer::StopOutputs() {
  if (outputs_stopped_) return;
  outputs_stopped_ = 1;
  if (timer_ != nullptr) timer_->Stop();
  for (int32_t i = 0; i < 3; ++i)
    if (sound_[i] != nullptr && attached_track_[i] >= 0) sound_[i]->Stop();
}

void MwMvEasyPlayer::ResetRunCounters() {
  header_only_request_ = 0;
  prepare_request_ = 0;
  start_pending_ = 0;
  open_pending_ = 0;
  data_set_ = data_request_ != nullptr ? 0 : 1;
  main_channels_ = 0;
  base_timer_count_ = -1;
  base_before_sound_ = false;
  last_sound_count_ = 0;
  last_sound_unit_ = 1;
  on_time_count_ = late_count_ = 0;
  std::memset(&last_frame_, 0, sizeof last_frame_);
  last_frame_.frame_number = -1;
}

int32_t MwMvEasyPlayer::StartRun() {
  input_terminated_ = 0;
  stopping_ = 0;
  start_pending_ = 0;
  outputs_stopped_ = 0;
  time_count_ = 0;
  time_unit_ = 1;
  base_timer_count_ = -1;
  base_before_sound_ = false;
  sync_state_ = 0;
  if (!data_set_ && data_request_ != nullptr) data_request_(this, data_request_user_);
  if (!data_set_) {
    Fail("E09031805M: Movie data was not set.");
    return 0;
  }
  file_state_ = 1;
  open_pending_ = 1;
  read_position_ = 0;
  range_size_ = -1;
  if (mwMvPly_Start(core_) != 1) {
    error_ = 1;
    return 0;
  }
  last_status_ = GetStatus();
  return 1;
}

void MwMvEasyPlayer::DecodeHeader(int32_t* error) {
  EasyClear(error);
  header_only_request_ = 1;
  if (!StartRun()) EasySetError(error);
}

void MwMvEasyPlayer::Prepare(int32_t* error) {
  EasyClear(error);
  prepare_request_ = 1;
  if (header_only_request_) {
    header_only_request_ = 0;
    return;
  }
  if (!StartRun()) EasySetError(error);
}

void MwMvEasyPlayer::Start(int32_t* error) {
  EasyClear(error);
  if (header_only_request_ || prepare_request_) {
    header_only_request_ = 0;
    prepare_request_ = 0;
    return;
  }
  if (!StartRun()) EasySetError(error);
}

void MwMvEasyPlayer::Stop(int32_t* error) {
  EasyClear(error);
  const int32_t core = mwMvPly_GetStatus(core_);
  if (error_ && (core == MWMVPLY_STATUS_STOP || core == MWMVPLY_STATUS_PLAYEND)) error_ = 0;
  if (core != MWMVPLY_STATUS_STOP) {
    StopOutputs();
    mwMvPly_Stop(core_);
    // From PLAYEND the core stops at once; otherwise the finish sequence
    // completes the stop once the core has stopped.
    stopping_ = mwMvPly_GetStatus(core_) == MWMVPLY_STATUS_STOP ? 0 : 1;
    if (!stopping_) outputs_stopped_ = 0;
  }
  ResetRunCounters();
}

int32_t MwMvEasyPlayer::GetStatus() const {
  if (error_) return MWMV_EASY_STATUS_ERROR;
  switch (mwMvPly_GetStatus(core_)) {
    case MWMVPLY_STATUS_STOP:
      return MWMV_EASY_STATUS_STOP;
    case MWMVPLY_STATUS_DECODING_HEADER:
      return MWMV_EASY_STATUS_DECODING_HEADER;
    case MWMVPLY_STATUS_HEADER_DECODED:
      return MWMV_EASY_STATUS_HEADER_DECODED;
    case MWMVPLY_STATUS_PREPARING:
      return MWMV_EASY_STATUS_PREPARING;
    case MWMVPLY_STATUS_READY:
      return MWMV_EASY_STATUS_READY;
    case MWMVPLY_STATUS_PLAYING:
    case MWMVPLY_STATUS_PLAYEND_PENDING:
      return MWMV_EASY_STATUS_PLAYING;
    case MWMVPLY_STATUS_PLAYEND:
      return MWMV_EASY_STATUS_PLAYEND;
    default:
      return last_status_;
  }
}

void MwMvEasyPlayer::ExecuteMain() {
  if (main_busy_.exchange(1) != 0) return;
  if (!error_) {
    if (mwMvPly_IsError(core_)) {
      Fail("E09031001M: Decoder core error.");
    } else {
      for (int32_t i = 0; i < 3; ++i)
        if (sound_[i] != nullptr && attached_track_[i] >= 0 && sound_[i]->GetStatus() == 2) {
          Fail("E09031002M: Sound Output module error.");
          break;
        }
    }
  }
  if (!error_) {
    FileOpenStep();
    CueStep();
    StatusStep();
    ReadComplete();
    mwMvPly_Update(core_);
    ReadIssue();
    EndOfData();
    FileCloseStep();
    if (!error_ && mwMvPly_GetStatus(core_) == MWMVPLY_STATUS_DECODING_HEADER &&
        mwMvPly_ExecuteHeaderDecode(core_) < 0)
      Fail(nullptr);  // the core reported the cause
    const int32_t s = mwMvPly_GetStatus(core_);
    if (s != MWMVPLY_STATUS_STOPPING && s != MWMVPLY_STATUS_STOPPED) last_status_ = GetStatus();
  } else {
    ReadComplete();
    FileCloseStep();
    const int32_t s = mwMvPly_GetStatus(core_);
    if (s == MWMVPLY_STATUS_PLAYEND_PENDING || s == MWMVPLY_STATUS_STOPPED) FinishSequence();
  }
  main_busy_.store(0);
}

void MwMvEasyPlayer::FileOpenStep() {
  if (!open_pending_) return;
  if (file_state_ == 1) {
    current_kind_ = source_kind_;
    reader_ = current_kind_ == 2 ? mem_reader_ : file_reader_;
    if (reader_ == nullptr) {
      Fail("E09031801M:MwMvFileReaderInterface object must be set in Create() to play from file");
      return;
    }
    file_in_use_ = 1;
    file_state_ = 2;
    reader_->Open(path_);
    return;
  }
  if (file_state_ != 2) return;
  const int32_t status = reader_->GetOpenStatus();
  if (status == MWMV_FILE_STATUS_COMPLETE) {
    if (range_size_ < 0 && !close_issued_) {
      const int64_t file_size = reader_->GetFileSize();
      if (file_size <= 0) {
        Fail("E10090802M: MwMvFileReaderInterface::GetFileSize gave an invalid value");
        return;
      }
      const int64_t size = range_request_ < 0 ? file_size - range_offset_ : range_request_;
      if (size < 0 || range_offset_ + size > file_size) {
        Fail(
            "E10090801M: Given file range overruns the file size. Check the parameters of "
            "SetFileRange() ");
        return;
      }
      range_size_ = size;
      read_position_ = 0;
    }
    reader_->Seek(range_offset_, MWMV_SEEK_SET);
    file_state_ = 3;
    open_pending_ = 0;
    data_set_ = 0;
  } else if (status == MWMV_FILE_STATUS_ERROR) {
    file_state_ = 0;
    read_position_ = 0;
    range_size_ = -1;
    open_pending_ = file_in_use_ = close_issued_ = 0;
    if (!error_) {
      char text[MWMV_EASY_MAX_PATH + 64];
      std::snprintf(text, sizeof text, "E07020601M: File Open Error - %s", path_);
      Fail(text);
    }
  }
}

void MwMvEasyPlayer::ReadIssue() {
  if (file_state_ != 3 || read_running_ || AllDataRead() || error_ || stopping_) return;
  uint32_t capacity = 0, buffered = 0, target = 0;
  mwMvPly_GetInputBufferInfo(core_, &capacity, &buffered, &target);
  if (capacity > 0 && buffered > target) return;
  mwMvPly_GetInputChunk(core_, &lent_);
  if (lent_.data == nullptr || lent_.size == 0) {
    if (lent_.data != nullptr) mwMvPly_PutInputChunk(core_, &lent_, 0);
    lent_ = SjChunk{nullptr, 0};
    return;
  }
  const int64_t left = range_size_ - read_position_;
  const int64_t n = std::min<int64_t>(lent_.size, left);
  read_running_ = 1;
  reader_->Read(lent_.data, n);
}

void MwMvEasyPlayer::ReadComplete() {
  if (!read_running_) return;
  const int32_t status = reader_->GetReadStatus();
  if (status == MWMV_FILE_STATUS_COMPLETE) {
    const int64_t n = std::max<int64_t>(0, std::min<int64_t>(reader_->GetReadSize(), lent_.size));
    read_position_ += n;
    // A file that delivers nothing before its stated end ends there.
    if (n == 0) range_size_ = read_position_;
    mwMvPly_PutInputChunk(core_, &lent_, static_cast<uint32_t>(n));
  } else if (status == MWMV_FILE_STATUS_ERROR) {
    mwMvPly_PutInputChunk(core_, &lent_, 0);
    if (!error_) Fail("E07012301M : File Read Error");
  } else if (!file_in_use_ && file_state_ != 5) {
    mwMvPly_PutInputChunk(core_, &lent_, 0);
  } else {
    return;
  }
  lent_ = SjChunk{nullptr, 0};
  read_running_ = 0;
}

void MwMvEasyPlayer::EndOfData() {
  if (open_pending_ || !AllDataRead() || input_terminated_ || stopping_ || read_running_) return;
  data_set_ = 0;
  if (data_request_ != nullptr) data_request_(this, data_request_user_);
  if (data_set_) {
    open_pending_ = 1;
    file_state_ = 4;
    return;
  }
  mwMvPly_TerminateSupply(core_);
  input_terminated_ = 1;
}

void MwMvEasyPlayer::FileCloseStep() {
  if (file_state_ == 4) {
    if (read_running_) return;
    file_state_ = 5;
    close_issued_ = 1;
    reader_->Close();
    return;
  }
  if (file_state_ != 5) return;
  const int32_t status = reader_->GetCloseStatus();
  if (status != MWMV_FILE_STATUS_COMPLETE && status != MWMV_FILE_STATUS_ERROR) return;
  read_position_ = 0;
  range_size_ = -1;
  file_in_use_ = close_issued_ = 0;
  file_state_ = stopping_ || !open_pending_ ? 0 : 1;
  if (status == MWMV_FILE_STATUS_ERROR)
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E07050101M:File Close Error");
}

void MwMvEasyPlayer::StatusStep() {
  switch (mwMvPly_GetStatus(core_)) {
    case MWMVPLY_STATUS_HEADER_DECODED:
      if (header_only_request_) return;
      // A start through the seek index moves the read position: a read
      // still running lands first.
      if (read_running_ && seek_frame_ > 0 && mwMvPly_GetMetadata(core_) != nullptr) return;
      if (MwMv::IsReleaseEachMovie() || !prepared_) {
        if (prepared_) ReleasePlaybackSetup();
        if (!PlaybackSetup()) return;
      }
      if (error_) return;
      SeekStart();
      mwMvPly_ProceedStatus(core_);
      return;
    case MWMVPLY_STATUS_READY:
      if (prepare_request_) return;
      start_pending_ = 1;
      mwMvPly_ProceedStatus(core_);
      return;
    case MWMVPLY_STATUS_PLAYING: {
      MwMvMovieInfo now{};
      if (mwMvPly_GetMovieInfo(core_, &now) == 1) info_ = now;
      return;
    }
    case MWMVPLY_STATUS_PLAYEND_PENDING:
      if (!stopping_ && GetSyncMode() != 0) {
        const double fps = static_cast<double>(info_.video.framerate) / 1000.0;
        if (info_.num_video > 0 && fps > 0.0 && last_frame_.frame_number >= 0) {
          const float end_ms = static_cast<float>((last_frame_.frame_number + 1) * 1000.0 / fps);
          int64_t t = 0, u = 1;
          GetTime(&t, &u);
          if (static_cast<float>(EasyMs(t, u)) < end_ms) return;
        }
      }
      ended_run_ = 1;
      FinishSequence();
      return;
    case MWMVPLY_STATUS_STOPPED:
      FinishSequence();
      return;
    default:
      return;
  }
}

void MwMvEasyPlayer::FinishSequence() {
  StopOutputs();
  stopping_ = 1;
  error_cause_ = 0;
  if (read_running_) {
    error_cause_ = 10;
    ReadComplete();
    if (read_running_) return;
  }
  if (file_state_ == 2) {
    const int32_t status = reader_->GetOpenStatus();
    if (status == MWMV_FILE_STATUS_BUSY) {
      error_cause_ = 10;
      return;
    }
    file_state_ = status == MWMV_FILE_STATUS_COMPLETE ? 3 : 0;
    if (file_state_ == 0) file_in_use_ = 0;
  }
  if (file_state_ == 1) file_state_ = 0;
  open_pending_ = 0;
  if (file_state_ == 3) file_state_ = 4;
  if (file_state_ == 4 || file_state_ == 5) {
    FileCloseStep();
    FileCloseStep();
    if (file_state_ != 0) {
      error_cause_ = 11;
      return;
    }
  }
  for (int32_t i = 0; i < 3; ++i) {
    if (sound_[i] == nullptr || attached_track_[i] < 0) continue;
    const int32_t s = sound_[i]->GetStatus();
    if (s != 0 && s != 2) {
      error_cause_ = 2 + i;
      return;
    }
  }
  for (int32_t i = 0; i < 3; ++i)
    if (sound_[i] != nullptr && attached_track_[i] >= 0) {
      sound_[i]->SetFloatCallback(nullptr, nullptr);
      sound_[i]->SetInt16Callback(nullptr, nullptr);
    }
  if (decode_busy_.exchange(1) != 0) {
    error_cause_ = 20;
    return;
  }
  stopping_ = 0;
  if (MwMv::IsReleaseEachMovie()) ReleasePlaybackSetup();
  if (ended_run_) ResetRunCounters();
  ended_run_ = 0;
  pause_ = 0;
  mwMvPly_ProceedStatus(core_);
  decode_busy_.store(0);
  error_ = 0;
  outputs_stopped_ = 0;
  last_status_ = GetStatus();
  if (stop_callback_ != nullptr) stop_callback_(this, stop_user_);
}

int32_t MwMvEasyPlayer::GetMovieInfoWithOverrides(MwMvMovieInfo* info) {
  if (mwMvPly_GetMovieInfo(core_, info) != 1) return 0;
  const int32_t live = EasyLib().live_players.load();
  info->buffering_time = buffering_time_ > 0.0f ? buffering_time_ : static_cast<float>(live);
  info->video.num_frame_pool = static_cast<uint32_t>(frame_pools_);
  if (read_buffer_override_ != -1) info->read_buffer_size = read_buffer_override_;
  if (max_picture_override_ > 0) {
    info->video.max_picture_size = std::max(info->video.max_picture_size, max_picture_override_);
    info->alpha.max_picture_size = std::max(info->alpha.max_picture_size, max_picture_override_);
  }
  if (sound_[0] == nullptr) info->main_audio_track = -1;
  return 1;
}

int32_t MwMvEasyPlayer::GetMovieInfo(MwMvMovieInfo* info) {
  if (info == nullptr) return 0;
  return GetMovieInfoWithOverrides(info);
}

namespace {

bool EasyTrackUsable(const MwMvMovieInfo& info, int32_t track, int32_t main) {
  return track >= 0 && track < MW_MV_MAX_AUDIO_TRACKS && info.audio[track].num_channels > 0 &&
         track != main;
}

int32_t EasyOutputChannels(int32_t channels) {
  if (channels == 5) return 6;
  if (channels == 7) return 8;
  return channels;
}

int32_t EasyFloatMain(void* user, int32_t channels, float* const* buffers, int32_t samples) {
  return static_cast<MwMvEasyPlayer*>(user)->FillFloat(0, channels, buffers, samples);
}
int32_t EasyFloatSub(void* user, int32_t channels, float* const* buffers, int32_t samples) {
  return static_cast<MwMvEasyPlayer*>(user)->FillFloat(1, channels, buffers, samples);
}
int32_t EasyFloatExtra(void* user, int32_t channels, float* const* buffers, int32_t samples) {
  return static_cast<MwMvEasyPlayer*>(user)->FillFloat(2, channels, buffers, samples);
}
int32_t EasyInt16Main(void* user, int32_t channels, int16_t* const* buffers, int32_t samples) {
  return static_cast<MwMvEasyPlayer*>(user)->FillInt16(0, channels, buffers, samples);
}
int32_t EasyInt16Sub(void* user, int32_t channels, int16_t* const* buffers, int32_t samples) {
  return static_cast<MwMvEasyPlayer*>(user)->FillInt16(1, channels, buffers, samples);
}
int32_t EasyInt16Extra(void* user, int32_t channels, int16_t* const* buffers, int32_t samples) {
  return static_cast<MwMvEasyPlayer*>(user)->FillInt16(2, channels, buffers, samples);
}

constexpr MwMvSoundInterface::FloatCallback kEasyFloat[3] = {EasyFloatMain, EasyFloatSub,
                                                             EasyFloatExtra};
constexpr MwMvSoundInterface::Int16Callback kEasyInt16[3] = {EasyInt16Main, EasyInt16Sub,
                                                             EasyInt16Extra};

}  // namespace

int32_t MwMvEasyPlayer::GetMainAudioTrackInEffect() {
  MwMvMovieInfo info{};
  if (sound_[0] == nullptr || mwMvPly_GetMovieInfo(core_, &info) != 1) return -1;
  return info.main_audio_track;
}

int32_t MwMvEasyPlayer::GetSubAudioTrackInEffect() {
  MwMvMovieInfo info{};
  if (mwMvPly_GetMovieInfo(core_, &info) != 1) return -1;
  return EasyTrackUsable(info, sub_track_, info.main_audio_track) ? sub_track_ : -1;
}

int32_t MwMvEasyPlayer::GetExtraAudioTrackInEffect() {
  MwMvMovieInfo info{};
  if (mwMvPly_GetMovieInfo(core_, &info) != 1) return -1;
  return EasyTrackUsable(info, extra_track_, info.main_audio_track) ? extra_track_ : -1;
}

int32_t MwMvEasyPlayer::CalculatePlaybackWorkSize(const MwMvMovieInfo* given) {
  MwMvMovieInfo info{};
  if (given != nullptr)
    info = *given;
  else if (GetMovieInfoWithOverrides(&info) != 1)
    return -1;
  const int32_t core = mwMvPly_CalculatePlaybackWorkSize(core_, &info);
  if (core < 0) return -1;
  int64_t total = static_cast<int64_t>(info.max_subtitle_size) + core + 16;
  if (info.main_audio_track < 0 || sound_[0] == nullptr) return static_cast<int32_t>(total + 8);
  return static_cast<int32_t>(total + 32);
}

int32_t MwMvEasyPlayer::PlaybackSetup() {
  if (GetMovieInfoWithOverrides(&info_) != 1 || info_.playable == 0) {
    Fail("E08020501M: This movie is not playable on this platform.");
    return 0;
  }
  MwWorkArea area;
  mwWorkArea_Init(playback_work_, playback_work_ != nullptr ? playback_work_size_ : 0, &area);
  info_.subtitle_channel = -1;
  if (info_.num_subtitle_channels > 0 && info_.max_subtitle_size > 0) {
    subtitle_buffer_ = mwWorkArea_Alloc(&area, info_.max_subtitle_size, 8);
    if (subtitle_buffer_ == nullptr) {
      Fail("E07020101M: Failed allocate subtitle buffer.");
      return 0;
    }
  }
  const int32_t core_size = mwMvPly_CalculatePlaybackWorkSize(core_, &info_);
  void* core_work =
      core_size > 0 ? mwWorkArea_Alloc(&area, static_cast<size_t>(core_size), 8) : nullptr;
  if (core_work == nullptr ||
      mwMvPly_AllocateWorkBufferWithWork(core_, core_work, core_size, &info_) != 1) {
    Fail("E10052101M: Failed mwMvPly_AllocateWorkBufferWithWork().");
    return 0;
  }
  prepared_ = 1;
  const int32_t main = info_.main_audio_track;
  if (main < 0 || sound_[0] == nullptr) return 1;
  main_channels_ = static_cast<int32_t>(info_.audio[main].num_channels);
  output_channels_ = EasyOutputChannels(main_channels_);
  if (sound_[0]->Create(nullptr, output_channels_,
                        static_cast<int32_t>(info_.audio[main].sampling_rate)) != 1) {
    Fail("E07020102M: Failed create SoundOutput.");
    return 0;
  }
  track_channels_[0] = main_channels_;
  attached_track_[0] = main;
  if (sound_[0]->IsInt16Output())
    sound_[0]->SetInt16Callback(kEasyInt16[0], this);
  else
    sound_[0]->SetFloatCallback(kEasyFloat[0], this);
  const int32_t wanted[3] = {main, sub_track_, extra_track_};
  for (int32_t i = 1; i < 3; ++i) {
    if (sound_[i] == nullptr || !EasyTrackUsable(info_, wanted[i], main)) continue;
    if (mwMvPly_AttachAudioTrack(core_, nullptr, wanted[i], i) != 1) {
      Fail("E08012401M: Failed attach SubAudio handle.");
      return 0;
    }
    const MwMvAudioInfo& track = info_.audio[wanted[i]];
    if (sound_[i]->Create(nullptr, static_cast<int32_t>(track.num_channels),
                          static_cast<int32_t>(track.sampling_rate)) != 1) {
      mwMvPly_DetachAudioTrack(core_, i);
      Fail("E08012402M: Failed create SoundOutput.");
      return 0;
    }
    track_channels_[i] = static_cast<int32_t>(track.num_channels);
    attached_track_[i] = wanted[i];
    if (sound_[i]->IsInt16Output())
      sound_[i]->SetInt16Callback(kEasyInt16[i], this);
    else
      sound_[i]->SetFloatCallback(kEasyFloat[i], this);
  }
  return 1;
}

void MwMvEasyPlayer::ReleasePlaybackSetup() {
  if (!prepared_) return;
  subtitle_buffer_ = nullptr;
  for (int32_t i = 0; i < 3; ++i) {
    if (sound_[i] != nullptr && attached_track_[i] >= 0) sound_[i]->Release();
    if (i > 0 && attached_track_[i] >= 0) mwMvPly_DetachAudioTrack(core_, i);
    attached_track_[i] = -1;
  }
  mwMvPly_FreeWorkBuffer(core_);
  prepared_ = 0;
}

void MwMvEasyPlayer::SeekStart() {
  const int32_t f = seek_frame_;
  if (f <= 0) {
    mwMvPly_SetSeekPosition(core_, 0, 0);
    return;
  }
  if (info_.num_video == 0 || static_cast<uint32_t>(f) >= info_.video.total_frames) {
    seek_frame_ = 0;
    mwMvPly_SetSeekPosition(core_, 0, 0);
    return;
  }
  const MwMvMetadata* meta = mwMvPly_GetMetadata(core_);
  // A movie read whole while its header was decoded has its supply ended
  // already: the core holds all its data from the start, and moving the
  // reader would bring nothing more; its frames are decoded and dropped up
  // to the target instead.
  if (meta != nullptr && meta->video_index.rows > 0 && !input_terminated_) {
    // The index readers take a small heap of their own on the stack (the
    // player's heap is carved to its objects); a table too wide for it is
    // not used and the movie decodes from the start.
    alignas(16) uint8_t lookup_work[4096];
    MwHeap* lookup = mwHeap_Create(lookup_work, sizeof lookup_work);
    MwHeapInterface* heap = lookup != nullptr ? &lookup->interface : nullptr;
    uint64_t video_offset = 0, alpha_offset = 0;
    int32_t video_frame = 0, alpha_frame = 0;
    mwMvMeta_SeekByFrame(heap, meta->video_index.table, meta->video_index.size, f, &video_offset,
                         &video_frame);
    uint64_t offset = video_offset;
    if (meta->alpha_index.rows > 0) {
      mwMvMeta_SeekByFrame(heap, meta->alpha_index.table, meta->alpha_index.size, f, &alpha_offset,
                           &alpha_frame);
      // Both streams start at the earlier of their entries: the later one
      // is looked up again at that byte position.
      offset = std::min(video_offset, alpha_offset);
      if (video_offset > offset) {
        mwMvMeta_SeekByOffset(heap, meta->video_index.table, meta->video_index.size, offset,
                              &video_offset, &video_frame);
      } else if (alpha_offset > offset) {
        mwMvMeta_SeekByOffset(heap, meta->alpha_index.table, meta->alpha_index.size, offset,
                              &alpha_offset, &alpha_frame);
      }
    }
    if (video_frame > 0 || alpha_frame > 0) {
      reader_->Seek(range_offset_ + static_cast<int64_t>(offset), MWMV_SEEK_SET);
      read_position_ = static_cast<int64_t>(offset);
    } else {
      video_frame = alpha_frame = 0;
    }
    mwMvPly_SetSeekPosition(core_, f, video_frame);
    mwMvPly_SetAlphaSeekStart(core_, alpha_frame);
    return;
  }
  // Without a seek index every frame before the target is decoded and
  // dropped: the data is read from the start.
  mwMvPly_SetSeekPosition(core_, f, 0);
}

void MwMvEasyPlayer::CueStep() {
  if (cue_callback_ == nullptr || mwMvPly_GetStatus(core_) != MWMVPLY_STATUS_PLAYING) return;
  const MwMvMetadata* meta = mwMvPly_GetMetadata(core_);
  if (meta == nullptr || meta->events == nullptr) return;
  float now = 0.0f;
  if (cue_time_base_ == 1) {
    int64_t t = 0, u = 1;
    GetTime(&t, &u);
    if (t == 0 || u <= 0) return;
    now = static_cast<float>(t) * 1000.0f / static_cast<float>(u);
  } else if (info_.video.framerate_n != 0 && last_frame_.frame_number >= 0) {
    now = static_cast<float>(last_frame_.frame_number + 1) *
          static_cast<float>(info_.video.framerate_d) * 1000.0f /
          static_cast<float>(info_.video.framerate_n);
  }
  if (info_.video.framerate == 0) return;
  const float seek_point = static_cast<float>(seek_frame_) * 1000.0f /
                           static_cast<float>(info_.video.framerate) * 1000.0f;
  const uint32_t count = std::min(meta->num_events, meta->event_capacity);
  for (uint32_t i = 0; i < count; ++i) {
    // The event table is the application's block; the player counts the
    // calls made for each point in it.
    MwMvEventPoint& point = meta->events[i];
    if (point.time_unit == 0) break;
    if (point.fired != 0) continue;
    const float t = static_cast<float>(point.time) * 1000.0f / static_cast<float>(point.time_unit);
    if (t < seek_point) continue;
    if (t > now) break;
    cue_callback_(this, &point, cue_user_);
    ++point.fired;
  }
}

int32_t MwMvEasyPlayer::GetSyncMode() const {
  if (timer_kind_ == MWMV_TIMER_NONE) return 0;
  if (timer_kind_ == MWMV_TIMER_AUDIO && sound_[0] != nullptr) {
    const int32_t s = mwMvPly_GetStatus(core_);
    if (s == MWMVPLY_STATUS_STOP || s == MWMVPLY_STATUS_DECODING_HEADER || attached_track_[0] >= 0)
      return 2;
  }
  return timer_ != nullptr ? 1 : 0;
}

void MwMvEasyPlayer::SyncMasterTimer() {
  if (start_pending_ && !pause_) {
    if (timer_ != nullptr) {
      timer_->Start();
      // The run's clock starts here: a take-over of the clock from the
      // sound counts from this run's timer, never from a reading of the
      // last run's (or of the stopped timer, in another unit).
      timer_->GetTime(&last_timer_count_, &last_timer_unit_);
    }
    for (int32_t i = 0; i < 3; ++i)
      if (sound_[i] != nullptr && attached_track_[i] >= 0) sound_[i]->Start();
    start_pending_ = 0;
  }
  const int32_t status = GetStatus();
  if (status == MWMV_EASY_STATUS_STOP || status == MWMV_EASY_STATUS_PLAYEND ||
      status == MWMV_EASY_STATUS_ERROR || stopping_)
    return;
  int64_t count = 0, unit = 1;
  if (timer_ != nullptr) timer_->GetTime(&count, &unit);
  switch (GetSyncMode()) {
    case 1:
      time_count_ = count;
      time_unit_ = unit;
      break;
    case 2:
      AudioTime(count, unit);
      break;
    default:
      time_count_ = 0;
      time_unit_ = 1;
      break;
  }
  last_timer_count_ = count;
  last_timer_unit_ = unit;
}

void MwMvEasyPlayer::AudioTime(int64_t timer_count, int64_t timer_unit) {
  MwMvSoundInterface* main = sound_[0];
  const int32_t core = mwMvPly_GetStatus(core_);
  if (main == nullptr || attached_track_[0] < 0 || main->GetStatus() == 0) {
    time_count_ = last_sound_count_;
    time_unit_ = last_sound_unit_;
    // A started output that no longer plays (its sound has played out and
    // the playback is gone, or it never got going) cannot move the clock:
    // the pictures would wait for it forever. The clock runs on the timer
    // from the last sound time instead.
    const bool running = core == MWMVPLY_STATUS_PLAYING || core == MWMVPLY_STATUS_PLAYEND_PENDING;
    if (main != nullptr && attached_track_[0] >= 0 && running && !start_pending_ &&
        timer_ != nullptr && timer_unit > 0)
      TimerAfterSound(timer_count, timer_unit);
    return;
  }
  int64_t s = 0, su = 1;
  main->GetTime(&s, &su);
  if (su <= 0) su = 1;
  int32_t running = 1;
  if (core == MWMVPLY_STATUS_PLAYING) {
    // The audio decoders' state belongs to the decode pass.
    MwCsLock lock(cs_);
    running = mwMvPly_IsAudioRunning(core_);
  }
  const bool audio_over =
      (core == MWMVPLY_STATUS_PLAYING && !running) || core == MWMVPLY_STATUS_PLAYEND_PENDING;
  const double seconds = static_cast<double>(s) / static_cast<double>(su);
  const double last =
      static_cast<double>(last_sound_count_) / static_cast<double>(last_sound_unit_);
  if (audio_over && seconds <= last && timer_ != nullptr && timer_unit > 0) {
    // The sound has ended: the clock runs on the timer from here.
    FixTimerBase(timer_count, timer_unit);
    const float run = static_cast<float>(timer_count - base_timer_count_) /
                      static_cast<float>(base_timer_unit_) * static_cast<float>(su);
    time_count_ = s + static_cast<int64_t>(run);
    time_unit_ = su;
  } else {
    time_count_ = s;
    time_unit_ = su;
    // The sound counts at last: a take-over made before it had counted at
    // all (the output not yet going) ends, so that the take-over when the
    // sound ends starts from the sound's last step, not from the run's
    // start. (One fixed after the sound has counted stays, as a sound
    // clock that wavers at its end must not hold the movie back.)
    if (base_before_sound_) base_timer_count_ = -1;
    base_before_sound_ = false;
  }
  last_sound_count_ = s;
  last_sound_unit_ = su;
}

void MwMvEasyPlayer::FixTimerBase(int64_t timer_count, int64_t timer_unit) {
  if (base_timer_count_ >= 0) return;
  // The timer time of the last step the sound still counted, when it is a
  // reading of the same running timer; otherwise the clock takes over now.
  const bool same_run = last_timer_unit_ == timer_unit && last_timer_count_ <= timer_count;
  base_timer_count_ = same_run ? last_timer_count_ : timer_count;
  base_timer_unit_ = timer_unit > 0 ? timer_unit : 1;
  base_before_sound_ = last_sound_count_ == 0;
}

void MwMvEasyPlayer::TimerAfterSound(int64_t timer_count, int64_t timer_unit) {
  FixTimerBase(timer_count, timer_unit);
  const double run =
      static_cast<double>(timer_count - base_timer_count_) / static_cast<double>(base_timer_unit_);
  // Counted in the sound's unit once the sound gave one, else the timer's.
  const int64_t unit = last_sound_unit_ > 1 ? last_sound_unit_ : timer_unit;
  const double last = static_cast<double>(last_sound_count_) /
                      static_cast<double>(std::max<int64_t>(last_sound_unit_, 1));
  time_count_ = static_cast<int64_t>((last + std::max(run, 0.0)) * static_cast<double>(unit));
  time_unit_ = unit;
}

void MwMvEasyPlayer::GetTime(int64_t* time, int64_t* unit) const {
  int64_t count = time_count_;
  const int64_t u = time_unit_ > 0 ? time_unit_ : 1;
  if (seek_frame_ > 0 && mwMvPly_GetStatus(core_) == MWMVPLY_STATUS_PLAYING &&
      info_.video.framerate > 0) {
    float s = static_cast<float>(seek_frame_) * 1000.0f / static_cast<float>(info_.video.framerate);
    if (GetSyncMode() == 2) s += 0.0333667f;
    count += static_cast<int64_t>(static_cast<float>(u) * s);
  }
  if (time != nullptr) *time = count;
  if (unit != nullptr) *unit = u;
}

int32_t MwMvEasyPlayer::IsFrameOnTime(const MwMvFrameInfo* frame) {
  if (frame == nullptr) return 0;
  const int32_t core = mwMvPly_GetStatus(core_);
  if (core < MWMVPLY_STATUS_PLAYING || core > MWMVPLY_STATUS_PLAYEND_PENDING) return 0;
  int64_t t = 0, u = 1;
  GetTime(&t, &u);
  if (frame_test_ != nullptr) return frame_test_(this, frame, t, u, frame_test_user_);
  return EasyMs(static_cast<int64_t>(frame->time), frame->time_unit) <= EasyMs(t, u) ? 1 : 0;
}

int32_t MwMvEasyPlayer::PeekFrame(MwMvFrameInfo* info) {
  if (mwMvPly_PeekFrame(core_, info) == 1) {
    last_frame_ = *info;
    return 1;
  }
  uint32_t capacity = 0, buffered = 0, target = 0;
  mwMvPly_GetInputBufferInfo(core_, &capacity, &buffered, &target);
  if (mwMvPly_GetNumReadyFrames(core_) > 0 || capacity == 0) return 3;
  return buffered > target ? 4 : 2;
}

int32_t MwMvEasyPlayer::GetFrame(MwMvPlaneTable* planes, MwMvFrameInfo* info,
                                 MwMvAlphaFrameInfo* alpha) {
  if (mwMvPly_GetFrame(core_, planes, info) != 1) return 0;
  last_frame_ = *info;
  // The alpha frame of a movie with an alpha stream goes with its frame:
  // left in the core it would hold an alpha pool entry.
  MwMvAlphaFrameInfo unused{};
  MwMvAlphaFrameInfo* taken = alpha != nullptr ? alpha : &unused;
  if (mwMvPly_GetAlphaFrame(core_, planes, taken) != 1) taken->obtained = 0;
  if (alpha == nullptr && unused.obtained != 0) mwMvPly_ReleaseAlphaFrame(core_, &unused);
  return 1;
}

void MwMvEasyPlayer::ReleaseFrame(const MwMvAlphaFrameInfo* alpha, const MwMvFrameInfo* info) {
  if (alpha != nullptr && alpha->obtained != 0) mwMvPly_ReleaseAlphaFrame(core_, alpha);
  mwMvPly_ReleaseFrame(core_, info);
}

int32_t MwMvEasyPlayer::CopyFrame(MwReelTextureBuffers* buffers, const MwMvFrameInfo* info,
                                  const MwMvAlphaFrameInfo* alpha) {
  mwMvPly_CopyFrame(core_, buffers, info,
                    alpha != nullptr && alpha->obtained != 0 ? alpha : nullptr);
  return 1;
}

int32_t MwMvEasyPlayer::SkipPicture() { return mwMvPly_SkipPicture(core_); }

int32_t MwMvEasyPlayer::ExecuteDecode() {
  const int32_t s = GetStatus();
  const int32_t result = s != MWMV_EASY_STATUS_STOP && s != MWMV_EASY_STATUS_PLAYEND ? 1 : 0;
  if (decode_busy_.exchange(1) != 0) return result;
  {
    MwCsLock lock(cs_);
    mwMvPly_Execute(core_);
    mwMvPly_ExecuteVideoDecode(core_);
  }
  decode_busy_.store(0);
  return result;
}

namespace {

// The status in which an output may take samples from the core.
bool EasySamplesAllowed(MwMvPlyHn core) {
  const int32_t s = mwMvPly_GetStatus(core);
  return s != MWMVPLY_STATUS_STOP && s != MWMVPLY_STATUS_DECODING_HEADER &&
         s != MWMVPLY_STATUS_HEADER_DECODED;
}

}  // namespace

template <typename Sample, typename Read>
int32_t MwMvEasyPlayer::FillSamples(int32_t output, int32_t channels, Sample* const* buffers,
                                    int32_t samples, const char* refusal, Read read) {
  if (buffers == nullptr || samples < 0) {
    error_ = 1;
    mwErr_Notify(MW_ERR_LEVEL_ERROR, refusal);
    return 0;
  }
  for (int32_t c = 0; c < channels; ++c) {
    if (buffers[c] == nullptr) {
      error_ = 1;
      mwErr_Notify(MW_ERR_LEVEL_ERROR, refusal);
      return 0;
    }
    std::memset(buffers[c], 0, sizeof(Sample) * static_cast<size_t>(samples));
  }
  const int32_t track = attached_track_[output];
  if (sound_[output] == nullptr || track < 0 || !EasySamplesAllowed(core_)) return 0;
  const int32_t track_channels = track_channels_[output];
  if (track_channels <= 0 || track_channels > 8) return 0;
  // A 5- or 7-channel track plays on 6 or 8 outputs: track channels from
  // the fifth on go one output further, and output 4 stays silent.
  Sample* mapped[8] = {};
  for (int32_t c = 0; c < track_channels; ++c) {
    const int32_t to = output == 0 && channels > track_channels && c >= 4 ? c + 1 : c;
    if (to >= channels) return 0;
    mapped[c] = buffers[to];
  }
  const int32_t available = mwMvPly_GetNumAudioSamples(core_, output, track_channels);
  const int32_t n = std::min(samples, std::max(0, available));
  // An ended track has no samples left (the end itself is the decode
  // pass's state, not read from this thread).
  if (n == 0) return 0;
  MwMvPlyAudioResult result{};
  return read(core_, output, track_channels, mapped, n, &result);
}

int32_t MwMvEasyPlayer::FillFloat(int32_t output, int32_t channels, float* const* buffers,
                                  int32_t samples) {
  return FillSamples(output, channels, buffers, samples,
                     "E090040802M: Cannot write sound data into the app's sound buffer.",
                     mwMvPly_GetAudioSamplesFloat);
}

int32_t MwMvEasyPlayer::FillInt16(int32_t output, int32_t channels, int16_t* const* buffers,
                                  int32_t samples) {
  return FillSamples(output, channels, buffers, samples,
                     "E090040801M: Cannot write sound data into the app's sound buffer.",
                     mwMvPly_GetAudioSamples16);
}
