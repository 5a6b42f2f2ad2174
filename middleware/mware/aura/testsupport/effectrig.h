#pragma once
// Test rigs for the bus effects: one effect created in a work area of its
// own, run on plain channel vectors; and a mixer whose master bus runs a
// chain of effects attached by name, fed by a voice that plays fixed
// channel signals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "middleware/mware/aura/mxr/mwmxr.h"

namespace mwtest {

using Channels = std::vector<std::vector<float>>;

class EffectRig {
 public:
  EffectRig(const DspInterface* ops, DspEffectConfig config) : ops_(ops), config_(config) {
    const int32_t size = ops->calculate_work_size(&config_);
    if (size <= 0) return;
    // One spare byte lets the record's alignment move with the work start.
    work_.assign(static_cast<size_t>(size) + 1, 0xA5);
    handle_ = ops->create(&config_, work_.data() + 1, size);
    if (handle_ != nullptr) ops->reset(handle_);
  }
  ~EffectRig() {
    if (handle_ != nullptr) ops_->destroy(handle_);
  }
  EffectRig(const EffectRig&) = delete;
  EffectRig& operator=(const EffectRig&) = delete;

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

inline DspEffectConfig EffectConfig(int32_t in, int32_t out, int32_t rate = 48000,
                                    const int32_t* settings = nullptr, int32_t count = 0) {
  return DspEffectConfig{in, out, rate, 256, count, settings, nullptr};
}

// A mixer of `channels` at 48 kHz whose master bus runs the named effects;
// a voice plays `signal` (per channel) into the master at level 1.
class EffectBusRig {
 public:
  EffectBusRig(int32_t channels, const std::vector<std::string>& names, Channels signal,
               int32_t rate = 48000)
      : names_(names), signal_(std::move(signal)) {
    const MwMxrConfig config{static_cast<uint32_t>(channels), rate, 2, 0};
    mixer_work_.assign(static_cast<size_t>(mwMxr_CalculateWorkSize(&config)), 0);
    mixer_ = mwMxr_Create(&config, mixer_work_.data(), static_cast<int32_t>(mixer_work_.size()));
    link_.owner = this;
    link_.render = Render;
    mwMxrBusSend_Init(&sends_);
    mwMxrBusSend_Set(&sends_, 0, MW_MXR_SEND_STANDARD, 1.0f);
    mwMxrBusSend_Commit(&sends_);
    mwMxr_AttachVoice(mixer_, &link_);
    DspBusAttachSetting s{};
    s.mixer = mixer_;
    for (int32_t i = 0; i < MW_MXR_MAX_EFFECTS; ++i) s.bypass[i] = 1;
    for (const std::string& name : names_) {
      const int32_t i = s.num_effects++;
      s.plugin_types[i] = 1;
      s.names[i] = name.c_str();
      s.bypass[i] = 0;
      s.configs[i] = DspEffectConfig{channels, channels, rate, 256, 0, nullptr, name.c_str()};
    }
    const int32_t size = mwMxrBus_CalculateDspWorkSize(&s);
    if (size < 0) return;
    dsp_work_.assign(static_cast<size_t>(size), 0);
    attached_ = mwMxrBus_AttachDsps(mwMxr_GetBus(mixer_, 0), &s, dsp_work_.data(), size) == 0;
  }
  ~EffectBusRig() { mwMxr_Destroy(mixer_); }
  EffectBusRig(const EffectBusRig&) = delete;
  EffectBusRig& operator=(const EffectBusRig&) = delete;

  bool attached() const { return attached_; }
  DspInstance* Find(const std::string& name) {
    return mwMxrBus_FindDsp(mwMxr_GetBus(mixer_, 0), name.c_str());
  }
  // Mixing steps of 256 samples over the whole signal; the master's output.
  Channels Run(int32_t channels) {
    const size_t length = signal_.empty() ? 0 : signal_[0].size();
    Channels out(static_cast<size_t>(channels), std::vector<float>(length, 0.0f));
    for (size_t at = 0; at < length; at += 256) {
      float* ptrs[8] = {};
      for (int32_t c = 0; c < channels; ++c) ptrs[c] = out[static_cast<size_t>(c)].data() + at;
      mwMxr_Execute(mixer_, channels, static_cast<int32_t>(std::min<size_t>(256, length - at)),
                    ptrs);
    }
    return out;
  }

 private:
  struct Link : MwMxrVoiceLink {
    EffectBusRig* owner;
  };
  static int32_t Render(MwMxrVoiceLink* l, const MwMxrStep* step) {
    EffectBusRig* r = static_cast<Link*>(l)->owner;
    const int32_t channels = static_cast<int32_t>(r->signal_.size());
    for (int32_t c = 0; c < channels; ++c)
      for (int32_t i = 0; i < step->samples; ++i) {
        const size_t at = r->position_ + static_cast<size_t>(i);
        const std::vector<float>& s = r->signal_[static_cast<size_t>(c)];
        step->step_buffers[c][i] = at < s.size() ? s[at] : 0.0f;
      }
    r->position_ += static_cast<size_t>(step->samples);
    mwMxrBusSend_Process(&r->sends_, step->buses, step->num_buses, channels, step->samples,
                         step->step_buffers);
    return 1;
  }

  std::vector<std::string> names_;
  Channels signal_;
  size_t position_ = 0;
  std::vector<uint8_t> mixer_work_;
  std::vector<uint8_t> dsp_work_;
  MwMxrHn mixer_ = nullptr;
  Link link_{};
  MwMxrBusSend sends_{};
  bool attached_ = false;
};

}  // namespace mwtest
