#pragma once
// Easy movie player: one core movie player made into a complete player. It
// reads the movie through a file reader (or the memory reader it makes
// itself) straight into the core's input buffer, sets up the playback work
// and the sound outputs from the movie's information, moves the core
// through its statuses as the application asks (decode the header only,
// prepare, start), keeps the playback clock from a system timer or from the
// main sound output, decides whether a frame is due, starts at a seek
// frame, joins the next movie seamlessly when the data-request callback
// supplies one, and turns every error into one error status.
//
// Threads: everything runs on the application's main thread except
// ExecuteDecode (the decode thread) and the sample callbacks (the sound
// outputs' threads). Two busy flags taken by atomic exchange keep a second
// main step or decode pass from starting while one runs: the second one is
// skipped, not waited for.
#include <atomic>
#include <cstdint>

#include "middleware/mware/base/mw_cs.h"
#include "middleware/mware/base/mw_heap.h"
#include "middleware/mware/base/mw_heapobject.h"
#include "middleware/mware/reel/mwmv_filereader.h"
#include "middleware/mware/reel/mwmvply.h"

// One audio output of a movie player. The player calls it from the main
// thread; the output calls the sample callback on its own thread.
class MwMvSoundInterface {
 public:
  // (user, channels, one buffer per channel, samples) -> samples written.
  using FloatCallback = int32_t (*)(void* user, int32_t channels, float* const* buffers,
                                    int32_t samples);
  using Int16Callback = int32_t (*)(void* user, int32_t channels, int16_t* const* buffers,
                                    int32_t samples);
  MwMvSoundInterface() = default;
  MwMvSoundInterface(const MwMvSoundInterface&) = delete;
  MwMvSoundInterface& operator=(const MwMvSoundInterface&) = delete;

  virtual int32_t Create(MwHeapInterface* heap, int32_t channels, int32_t rate) = 0;
  virtual void Release() = 0;
  virtual int32_t IsInt16Output() = 0;
  virtual void SetFloatCallback(FloatCallback callback, void* user) = 0;
  virtual void SetInt16Callback(Int16Callback callback, void* user) = 0;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  // 0 idle, 1 playing, 2 error.
  virtual int32_t GetStatus() = 0;
  virtual void Pause(int32_t on) = 0;
  virtual void GetTime(int64_t* time, int64_t* unit) = 0;
  virtual ~MwMvSoundInterface() = default;
};

// Statuses the application sees (the Reel player's values 0 to 7).
enum : int32_t {
  MWMV_EASY_STATUS_STOP = 0,
  MWMV_EASY_STATUS_DECODING_HEADER = 1,
  MWMV_EASY_STATUS_HEADER_DECODED = 2,
  MWMV_EASY_STATUS_PREPARING = 3,
  MWMV_EASY_STATUS_READY = 4,
  MWMV_EASY_STATUS_PLAYING = 5,
  MWMV_EASY_STATUS_PLAYEND = 6,
  MWMV_EASY_STATUS_ERROR = 7,
};

// Timer kinds.
enum : int32_t {
  MWMV_TIMER_NONE = 0,
  MWMV_TIMER_SYSTEM = 1,
  MWMV_TIMER_AUDIO = 2,
};

// Longest path (characters) a movie file may have.
inline constexpr int32_t MWMV_EASY_MAX_PATH = 255;

namespace MwMv {
// Use-counted start and end of the movie library (the first start starts
// the core player library; the last end ends it).
int32_t Initialize();
void Finalize();
int32_t IsInitialized();
// Release switch: on, every stop and play end releases the playback work
// and sound set-up and the next movie sets them up again; off, they stay.
// The library start sets it on.
void SetReleaseEachMovie(int32_t on);
int32_t IsReleaseEachMovie();
}  // namespace MwMv

class MwMvEasyPlayer {
 public:
  using DataRequestCallback = void (*)(MwMvEasyPlayer* player, void* user);
  using StopCallback = void (*)(MwMvEasyPlayer* player, void* user);
  // A cue point of the movie's cue table whose time has come.
  using CuePointCallback = void (*)(MwMvEasyPlayer* player, const MwMvEventPoint* point,
                                    void* user);
  // (player, frame, playback time, its unit, user) -> 1 on time.
  using FrameTimeCheckCallback = int32_t (*)(MwMvEasyPlayer* player, const MwMvFrameInfo* frame,
                                             int64_t time, int64_t unit, void* user);

  static int32_t CalculateWorkSize(const int32_t* fixed_read_buffer_size);
  // Null with *error -1 (before MwMv::Initialize:
  // "E09031804M: Need to call MwMv::Initialize() before MwMvEasyPlayer::Create().").
  static MwMvEasyPlayer* Create(void* work, int32_t size, const int32_t* fixed_read_buffer_size,
                                MwMvFileReaderInterface* reader, MwMvSystemTimerInterface* timer,
                                MwMvSoundInterface* sound, int32_t* error);
  void Destroy(int32_t* error);

  // Source.
  void SetFile(const char* path, int32_t* error);
  void SetFileRange(const char* path, int64_t offset, int64_t size, int32_t* error);
  void SetData(const void* data, int64_t size, int32_t* error);
  void SetDataRequestCallback(DataRequestCallback callback, void* user);
  int32_t HasDataRequestCallback() const { return data_request_ != nullptr ? 1 : 0; }
  void SetStopCallback(StopCallback callback, void* user);
  // Cue points are reported while playing, each once, in table order as
  // the clock passes them (points before a seek start are passed over);
  // they need the metadata blocks below.
  void SetCuePointCallback(CuePointCallback callback, void* user);
  // 1 (default): cue times against the playback time; otherwise against
  // the end of the last frame taken.
  void SetCueTimeBase(int32_t base) { cue_time_base_ = base; }
  // The application's blocks for a movie's metadata (seek indexes, cue
  // points); without them seeks decode from the start and no cue point is
  // reported.
  void SetMetaWorkCallbacks(void* (*allocate)(void* user, uint32_t size),
                            void (*free)(void* user, void* block), void* user);
  int32_t HasMetaWorkCallbacks() const { return meta_set_; }
  int32_t HasCuePointCallback() const { return cue_callback_ != nullptr ? 1 : 0; }
  void SetFrameTimeCheckCallback(FrameTimeCheckCallback callback, void* user);
  void SetTimerType(int32_t kind);
  int32_t GetTimerType() const { return timer_kind_; }

  // Settings.
  void SetAudioTrack(int32_t track);
  void SetSubAudioTrack(int32_t track) { sub_track_ = track; }
  int32_t AttachSubAudioInterface(MwMvSoundInterface* sound);
  int32_t AttachExtraAudioInterface(MwMvSoundInterface* sound);
  void DetachSubAudioInterface();
  void DetachExtraAudioInterface();
  void Pause(int32_t on);
  void SetBufferingTime(float seconds) { buffering_time_ = seconds; }
  void SetNumberOfFramePools(int32_t count) { frame_pools_ = count < 1 ? 1 : count; }
  void SetFillRatio(float ratio);
  void SetReadBufferSize(int32_t bytes) { read_buffer_override_ = bytes; }
  void SetMaxPictureDataSize(int32_t bytes) { max_picture_override_ = bytes; }
  void SetSeekFrame(int32_t frame) { seek_frame_ = frame < 0 ? 0 : frame; }
  // Slice workers for the core's video decoders: count (at most 7 are
  // used), one processor mask word per worker and one priority for all;
  // a count of 0 or less: none.
  void SetDecodeWorkers(int32_t count, const int32_t* affinity, int32_t priority);
  void SetPlaybackWork(void* work, int32_t size);

  // Control.
  void DecodeHeader(int32_t* error);
  void Prepare(int32_t* error);
  void Start(int32_t* error);
  void Stop(int32_t* error);
  void ExecuteMain();
  int32_t ExecuteDecode();
  void SyncMasterTimer();
  int32_t GetStatus() const;
  int32_t IsStopping() const { return stopping_; }

  // Information.
  int32_t GetMovieInfo(MwMvMovieInfo* info);
  int32_t GetMovieInfoWithOverrides(MwMvMovieInfo* info);
  int32_t CalculatePlaybackWorkSize(const MwMvMovieInfo* info);
  int32_t IsWorkSufficient(const MwMvMovieInfo*) const { return 0; }
  int32_t IsPrepared() const { return prepared_; }
  int32_t GetSubAudioTrackInEffect();
  int32_t GetExtraAudioTrackInEffect();
  int32_t GetMainAudioTrackInEffect();
  int32_t GetSyncMode() const;
  void GetTime(int64_t* time, int64_t* unit) const;
  MwMvPlyHn GetCore() const { return core_; }
  MwMvFileReaderInterface* GetReader() const { return reader_; }
  int32_t IsInputTerminated() const { return input_terminated_; }
  // Releases the playback set-up (sound outputs, core work).
  void ReleasePlaybackSetup();

  // Frames.
  int32_t PeekFrame(MwMvFrameInfo* info);
  // Takes the frame, then (with an alpha stream) its alpha frame, whose
  // plane becomes the table's fourth entry (alpha->obtained 0: none). A
  // null alpha record gives an alpha frame back at once.
  int32_t GetFrame(MwMvPlaneTable* planes, MwMvFrameInfo* info, MwMvAlphaFrameInfo* alpha);
  // Gives back the alpha frame (when obtained) and the frame.
  void ReleaseFrame(const MwMvAlphaFrameInfo* alpha, const MwMvFrameInfo* info);
  // Copies a taken frame and its alpha frame (when obtained) into the
  // caller's buffers.
  int32_t CopyFrame(MwReelTextureBuffers* buffers, const MwMvFrameInfo* info,
                    const MwMvAlphaFrameInfo* alpha);
  int32_t IsFrameOnTime(const MwMvFrameInfo* info);
  int32_t SkipPicture();
  // Frame-time test statistics: frames on time, frames late, largest
  // lateness (ms).
  int32_t GetOnTimeCount() const { return on_time_count_; }
  int32_t GetLateCount() const { return late_count_; }

  // Sample callbacks of the outputs (output 0 main, 1 sub, 2 extra).
  int32_t FillFloat(int32_t output, int32_t channels, float* const* buffers, int32_t samples);
  int32_t FillInt16(int32_t output, int32_t channels, int16_t* const* buffers, int32_t samples);
  // Both sample forms: the buffers cleared, the track's channels mapped
  // onto the outputs and what the core holds read by `read`.
  template <typename Sample, typename Read>
  int32_t FillSamples(int32_t output, int32_t channels, Sample* const* buffers, int32_t samples,
                      const char* refusal, Read read);

 private:
  MwMvEasyPlayer() = default;
  friend int32_t MwMvEasyDefaultFrameTest(MwMvEasyPlayer*, const MwMvFrameInfo*, int64_t, int64_t,
                                          void*);
  void Fail(const char* message);
  void StopOutputs();
  int32_t StartRun();
  void ResetRunCounters();
  void FileOpenStep();
  void ReadComplete();
  void ReadIssue();
  void EndOfData();
  void FileCloseStep();
  void StatusStep();
  void FinishSequence();
  int32_t PlaybackSetup();
  void CueStep();
  void SeekStart();
  void AudioTime(int64_t timer_count, int64_t timer_unit);
  void TimerAfterSound(int64_t timer_count, int64_t timer_unit);
  // Fixes where a take-over of the clock by the timer starts (once per
  // take-over).
  void FixTimerBase(int64_t timer_count, int64_t timer_unit);
  bool AllDataRead() const { return range_size_ >= 0 && read_position_ >= range_size_; }

  MwMvPlyHn core_ = nullptr;
  MwHeap* heap_ = nullptr;
  MwCs* cs_ = nullptr;
  void* cs_work_ = nullptr;
  std::atomic<int32_t> decode_busy_{0};
  std::atomic<int32_t> main_busy_{0};
  MwMvMovieInfo info_{};
  MwMvFrameInfo last_frame_{};
  int32_t prepared_ = 0;

  MwMvFileReaderInterface* file_reader_ = nullptr;
  MwMvFileReaderInterface* mem_reader_ = nullptr;
  MwMvFileReaderInterface* reader_ = nullptr;
  MwMvSoundInterface* sound_[3] = {nullptr, nullptr, nullptr};
  MwMvSystemTimerInterface* timer_ = nullptr;
  int32_t timer_kind_ = MWMV_TIMER_SYSTEM;

  int32_t header_only_request_ = 0;
  int32_t prepare_request_ = 0;
  int32_t start_pending_ = 0;
  int32_t pause_ = 0;
  std::atomic<int32_t> last_status_{MWMV_EASY_STATUS_STOP};  // read by the decode pass
  int32_t frame_pools_ = 1;
  int32_t read_buffer_override_ = -1;
  int32_t max_picture_override_ = 0;
  float buffering_time_ = 0.0f;
  float fill_ratio_ = 0.8f;

  int32_t main_track_ = 100;
  int32_t sub_track_ = -1;
  int32_t extra_track_ = -1;
  // Written before an output's callback is installed, read by the callback.
  int32_t attached_track_[3] = {-1, -1, -1};
  int32_t track_channels_[3] = {0, 0, 0};
  int32_t main_channels_ = 0;
  int32_t output_channels_ = 0;
  void* subtitle_buffer_ = nullptr;

  int32_t source_kind_ = 0;   // asked for: 1 file, 2 memory
  int32_t current_kind_ = 0;  // of the current movie
  char path_[MWMV_EASY_MAX_PATH + 1] = {};
  int64_t range_offset_ = 0;
  int64_t range_request_ = -1;
  int32_t data_set_ = 0;
  int32_t input_terminated_ = 0;

  int32_t file_state_ = 0;  // 0 idle 1 open requested 2 opening 3 open 4 close requested 5 closing
  int32_t open_pending_ = 0;
  int32_t file_in_use_ = 0;
  int32_t close_issued_ = 0;
  int64_t read_position_ = 0;
  int64_t range_size_ = -1;
  SjChunk lent_{nullptr, 0};
  int32_t read_running_ = 0;

  int64_t time_count_ = 0;
  int64_t time_unit_ = 1;
  int64_t last_timer_count_ = 0;
  int64_t last_timer_unit_ = 1;
  int64_t base_timer_count_ = -1;
  int64_t base_timer_unit_ = 1;
  // The take-over's base was fixed before the sound had counted.
  bool base_before_sound_ = false;
  int64_t last_sound_count_ = 0;
  int64_t last_sound_unit_ = 1;

  int32_t seek_frame_ = 0;
  int32_t cue_time_base_ = 1;
  int32_t meta_set_ = 0;
  CuePointCallback cue_callback_ = nullptr;
  void* cue_user_ = nullptr;

  DataRequestCallback data_request_ = nullptr;
  void* data_request_user_ = nullptr;
  StopCallback stop_callback_ = nullptr;
  void* stop_user_ = nullptr;
  FrameTimeCheckCallback frame_test_ = nullptr;
  void* frame_test_user_ = nullptr;

  int32_t sync_state_ = 0;
  float margin_timer_ = 1.0f;
  float margin_audio_ = 5.4f;
  float tolerance_a_ = 1.0f;
  float tolerance_b_ = 1.0f;
  int32_t on_time_count_ = 0;
  int32_t late_count_ = 0;

  void* playback_work_ = nullptr;
  int32_t playback_work_size_ = 0;
  std::atomic<int32_t> error_{0};  // also set by the sample callbacks
  int32_t stopping_ = 0;
  int32_t outputs_stopped_ = 0;
  int32_t error_cause_ = 0;
  int32_t ended_run_ = 0;  // the finish sequence follows a play end
};
