#pragma once
// A voice output for headless tests. It plugs into an output slot through
// the same 38-operation interface as the device output and the mixers, and
// records what reaches each of its voices: the format, every level matrix
// and frequency it is given, the calls it gets, the decoded samples of every
// block it takes (copied per input channel) and those samples mixed through
// the level matrix in force when the block arrived (per output channel).
// A taken block is used up at once and handed back to its owner.
//
// Knobs let a test make the output fail: its initialisation, a format, a
// voice's health, or the number of blocks it takes per server step.
//
// Up to four captures exist at a time (each has its own operation table);
// a capture must outlive its registration in a slot.
#include <cstdint>
#include <deque>
#include <vector>

#include "middleware/mware/aura/lowlevel/mwaura_voice.h"

namespace mwtest {

struct CapturedVoice {
  MwAuraVoiceConfig config{};
  bool destroyed = false;
  bool started = false;
  bool paused = false;
  bool end_of_data = false;
  int32_t start_calls = 0;
  int32_t stop_calls = 0;
  int32_t format_channels = 0;
  int32_t sampling_rate = 0;
  std::vector<float> frequencies;  // every set_frequency, in order
  int32_t matrix_calls = 0;
  int32_t matrix_in = 0;
  int32_t matrix_out = 0;
  float matrix[MW_AURA_VOICE_MAX_CHANNELS][MW_AURA_VOICE_SPEAKERS] = {};
  int32_t blocks = 0;
  int32_t first_blocks = 0;                // taken through put_first_block
  std::vector<std::vector<float>> input;   // per input channel
  std::vector<std::vector<float>> output;  // per output channel (8)
  // Forwarded feature operations, as (operation number, kind or bus, index
  // or type, value).
  struct Call {
    int32_t operation;
    int32_t a;
    int32_t b;
    float value;
  };
  std::vector<Call> calls;

  // Knobs.
  bool fail = false;             // update reports failure
  int32_t blocks_per_step = -1;  // blocks taken per server step; -1 all
  int32_t taken_this_step = 0;

  int64_t played() const { return input.empty() ? 0 : static_cast<int64_t>(input[0].size()); }
};

class CaptureVoiceOutput {
 public:
  explicit CaptureVoiceOutput(int32_t speaker_layout = 1);
  ~CaptureVoiceOutput();
  CaptureVoiceOutput(const CaptureVoiceOutput&) = delete;
  CaptureVoiceOutput& operator=(const CaptureVoiceOutput&) = delete;

  const MwAuraVoiceOutputInterface* Interface() const;

  // Knobs.
  void set_speaker_layout(int32_t layout) { layout_ = layout; }
  void set_initialize_result(int32_t result) { initialize_result_ = result; }
  void set_refuse_format(bool refuse) { refuse_format_ = refuse; }
  void set_work_size(int32_t size) { work_size_ = size; }

  // What the output saw.
  bool initialized() const { return initialized_; }
  int32_t initialize_calls() const { return initialize_calls_; }
  int32_t finalize_calls() const { return finalize_calls_; }
  const MwAuraVoiceOutputConfig& initialize_config() const { return init_config_; }
  int32_t begin_calls() const { return begin_calls_; }
  int32_t end_calls() const { return end_calls_; }
  // Server-step calls of all captures in order: +slot index at begin, -index
  // at end (index = the capture's table number + 1).
  static std::vector<int32_t>& StepTrace();
  int32_t trace_id() const { return index_ + 1; }

  int32_t voice_count() const { return static_cast<int32_t>(voices_.size()); }
  CapturedVoice& voice(int32_t i) { return voices_[static_cast<size_t>(i)]; }
  // The record of an output voice instance (mwAuraVoice_GetOutputVoice).
  CapturedVoice* Find(void* instance);

  // Operation bodies (called through the table).
  int32_t OpInitialize(const void* config, void* work, int32_t work_size);
  void OpFinalize();
  void OpBegin();
  void OpEnd();
  int32_t OpVoiceWorkSize(const MwAuraVoiceConfig* config) const;
  void* OpCreate(const MwAuraVoiceConfig* config, void* work, int32_t work_size);
  int32_t OpSetFormat(void* instance, int32_t channels, int32_t rate);
  MwAuraBlock* OpPut(void* instance, MwAuraBlock* block, bool first);
  int32_t layout() const { return layout_; }

 private:
  int32_t index_ = -1;
  int32_t layout_;
  int32_t initialize_result_ = 1;
  bool refuse_format_ = false;
  int32_t work_size_ = 64;
  bool initialized_ = false;
  int32_t initialize_calls_ = 0;
  int32_t finalize_calls_ = 0;
  MwAuraVoiceOutputConfig init_config_{};
  int32_t begin_calls_ = 0;
  int32_t end_calls_ = 0;
  std::deque<CapturedVoice> voices_;
};

}  // namespace mwtest
