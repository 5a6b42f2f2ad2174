#pragma once
// One bus effect created through its interface from a full configuration
// (the settings count included), reset as a bus attach does, and run on
// plain channel vectors in blocks of any length. Effects by name on a
// mixer bus: testsupport/effect_rig.h.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "middleware/mware/aura/mxr/mwmxr_dsp.h"

namespace mwtest {

using Channels = std::vector<std::vector<float>>;

class ConfiguredEffect {
 public:
  ConfiguredEffect(const DspInterface* ops, DspEffectConfig config) : ops_(ops), config_(config) {
    const int32_t size = ops->calculate_work_size(&config_);
    if (size <= 0) return;
    // One spare byte lets the record's alignment move with the work start.
    work_.assign(static_cast<size_t>(size) + 1, 0xA5);
    handle_ = ops->create(&config_, work_.data() + 1, size);
    if (handle_ != nullptr) ops->reset(handle_);
  }
  ~ConfiguredEffect() {
    if (handle_ != nullptr) ops_->destroy(handle_);
  }
  ConfiguredEffect(const ConfiguredEffect&) = delete;
  ConfiguredEffect& operator=(const ConfiguredEffect&) = delete;

  void* handle() const { return handle_; }
  void Set(int32_t index, float value) { ops_->set_parameter(handle_, index, value); }
  float Get(int32_t index) { return ops_->get_parameter(handle_, index); }
  void Apply() { ops_->apply_parameters(handle_); }

  // Runs input (every channel the same length, at most 8 channels, may be
  // fewer than the effect reads: missing channels are silent) in blocks of
  // block samples; returns out_channels outputs. *silent_blocks counts the
  // blocks that reported silent output (their output stays 0).
  Channels Run(const Channels& input, int32_t block, int32_t out_channels, bool silent = false,
               int32_t* silent_blocks = nullptr) {
    const size_t length = input.empty() ? 0 : input[0].size();
    Channels out(static_cast<size_t>(out_channels), std::vector<float>(length, 0.0f));
    std::vector<std::vector<float>> in_block(8), out_block(8);
    if (silent_blocks != nullptr) *silent_blocks = 0;
    for (size_t at = 0; at < length; at += static_cast<size_t>(block)) {
      const size_t n = std::min(length - at, static_cast<size_t>(block));
      const float* in_ptrs[8];
      float* out_ptrs[8];
      for (size_t c = 0; c < 8; ++c) {
        in_block[c].assign(n, 0.0f);
        if (c < input.size())
          std::copy(input[c].begin() + static_cast<long>(at),
                    input[c].begin() + static_cast<long>(at + n), in_block[c].begin());
        out_block[c].assign(n, 0.0f);
        in_ptrs[c] = in_block[c].data();
        out_ptrs[c] = out_block[c].data();
      }
      int32_t silent_output = 0;
      ops_->process(handle_, in_ptrs, out_ptrs, static_cast<int32_t>(n), silent ? 1 : 0,
                    &silent_output);
      if (silent_output != 0) {
        if (silent_blocks != nullptr) ++*silent_blocks;
        continue;
      }
      for (size_t c = 0; c < static_cast<size_t>(out_channels); ++c)
        std::copy(out_block[c].begin(), out_block[c].end(), out[c].begin() + static_cast<long>(at));
    }
    return out;
  }

 private:
  const DspInterface* ops_;
  DspEffectConfig config_;
  std::vector<uint8_t> work_;
  void* handle_ = nullptr;
};

inline DspEffectConfig ConfiguredEffectConfig(int32_t in, int32_t out, int32_t rate = 48000,
                                              const int32_t* settings = nullptr,
                                              int32_t count = 0) {
  return DspEffectConfig{in, out, rate, 256, count, settings, nullptr};
}

}  // namespace mwtest
