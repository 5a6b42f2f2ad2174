#pragma once
// Test rigs for bus effects: one effect created by name from the registry
// and driven block by block, and a mixer whose bus 1 carries a test signal
// through a chain of effects into the master bus.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "middleware/mware/aura/mxr/mwmxr.h"

namespace mwtest {

// Four settings words holding floats.
inline std::vector<int32_t> EffectSettings(std::initializer_list<float> values) {
  std::vector<int32_t> words(4, 0);
  size_t i = 0;
  for (float v : values) memcpy(&words[i++], &v, sizeof v);
  return words;
}

// One effect in its own work area.
class EffectRig {
 public:
  EffectRig(const char* name, int32_t channels, int32_t rate = 48000,
            std::vector<int32_t> settings = {}, int32_t out_channels = 0)
      : settings_(std::move(settings)) {
    config_ = DspEffectConfig{channels, out_channels > 0 ? out_channels : channels,     rate, 256,
                              0,        settings_.empty() ? nullptr : settings_.data(), name};
    const int32_t size = mwDspRegistry_CalculateWorkSize(name, &config_);
    if (size <= 0) return;
    work_.assign(static_cast<size_t>(size), 0);
    instance_ = mwDspRegistry_CreateInstance(name, &config_, work_.data(), size);
  }
  bool ok() const { return instance_.handle != nullptr; }
  DspInstance* instance() { return &instance_; }
  void Set(int32_t index, float value) { mwDsp_SetParameter(&instance_, index, value); }
  float Get(int32_t index) { return mwDsp_GetParameter(&instance_, index); }
  void Apply() { mwDsp_ApplyParameters(&instance_); }
  void Set(std::initializer_list<std::pair<int32_t, float>> values) {
    for (const auto& [index, value] : values) Set(index, value);
    Apply();
  }
  // One block: in holds one vector per input channel (empty: silent input).
  // Returns the silent-output flag; out gets 8 channels of n samples.
  int32_t Process(const std::vector<std::vector<float>>& in, int32_t n,
                  std::vector<std::vector<float>>* out) {
    std::vector<std::vector<float>> inputs(MW_MXR_MAX_CHANNELS,
                                           std::vector<float>(static_cast<size_t>(n), 0.0f));
    for (size_t c = 0; c < in.size(); ++c)
      for (int32_t i = 0; i < n; ++i)
        inputs[c][static_cast<size_t>(i)] = in[c][static_cast<size_t>(i)];
    out->assign(MW_MXR_MAX_CHANNELS, std::vector<float>(static_cast<size_t>(n), 0.0f));
    const float* ip[MW_MXR_MAX_CHANNELS];
    float* op[MW_MXR_MAX_CHANNELS];
    for (int32_t c = 0; c < MW_MXR_MAX_CHANNELS; ++c) {
      ip[c] = inputs[static_cast<size_t>(c)].data();
      op[c] = (*out)[static_cast<size_t>(c)].data();
    }
    int32_t silent = -1;
    mwDsp_Process(&instance_, ip, op, n, in.empty() ? 1 : 0, &silent);
    return silent;
  }
  // Runs the whole signal (one vector per channel) in blocks of n and
  // gives channel `channel` of the output.
  std::vector<float> Stream(const std::vector<std::vector<float>>& signal, int32_t n,
                            int32_t channel = 0) {
    std::vector<float> result;
    const size_t length = signal[0].size();
    for (size_t at = 0; at + static_cast<size_t>(n) <= length; at += static_cast<size_t>(n)) {
      std::vector<std::vector<float>> block;
      for (const auto& s : signal)
        block.emplace_back(s.begin() + static_cast<std::ptrdiff_t>(at),
                           s.begin() + static_cast<std::ptrdiff_t>(at) + n);
      std::vector<std::vector<float>> out;
      Process(block, n, &out);
      result.insert(result.end(), out[static_cast<size_t>(channel)].begin(),
                    out[static_cast<size_t>(channel)].end());
    }
    return result;
  }

 private:
  std::vector<int32_t> settings_;
  DspEffectConfig config_{};
  std::vector<uint8_t> work_;
  DspInstance instance_{nullptr, nullptr, nullptr};
};

// A mixer whose bus 1 receives a signal each step, runs the effects
// attached to it and sends the result to the master bus at level 1.
class EffectBusRig {
 public:
  struct Source;
  struct SourceLink : MwMxrVoiceLink {
    Source* owner = nullptr;
  };
  struct Source {
    SourceLink link{};
    MwMxrBusSend sends{};
    std::vector<std::vector<float>> signal;
    size_t position = 0;
    bool stop_at_end = false;  // leaves the mixer after its last sample
  };

  explicit EffectBusRig(uint32_t channels, int32_t buses = 4, int32_t rate = 48000) {
    const MwMxrConfig config{channels, rate, buses, 0};
    const int32_t size = mwMxr_CalculateWorkSize(&config);
    work_.assign(static_cast<size_t>(size), 0);
    mixer_ = mwMxr_Create(&config, work_.data(), size);
  }
  ~EffectBusRig() {
    for (int32_t b = 0; b < mwMxr_GetNumBuses(mixer_); ++b)
      mwMxrBus_DetachDsps(mwMxr_GetBus(mixer_, b));
    mwMxr_Destroy(mixer_);
  }
  EffectBusRig(const EffectBusRig&) = delete;
  EffectBusRig& operator=(const EffectBusRig&) = delete;

  MwMxrHn mixer() { return mixer_; }
  MwMxrBus* bus(int32_t number) { return mwMxr_GetBus(mixer_, number); }

  // Feeds signal (one vector per channel) into bus `number`, which sends
  // to the master at level 1. With stop_at_end the source leaves after its
  // signal, so that the bus then gets silent input.
  void Feed(int32_t number, std::vector<std::vector<float>> signal, bool stop_at_end = false) {
    auto source = std::make_unique<Source>();
    source->signal = std::move(signal);
    source->stop_at_end = stop_at_end;
    mwMxrBusSend_Init(&source->sends);
    mwMxrBusSend_Set(&source->sends, number, MW_MXR_SEND_CUSTOM, 1.0f);
    mwMxrBusSend_Commit(&source->sends);
    source->link.render = Render;
    source->link.owner = source.get();
    sources_.push_back(std::move(source));
    mwMxr_AttachVoice(mixer_, &sources_.back()->link);
    if (number != 0) {
      mwMxrBus_SetSend(bus(number), 0, 0, 1.0f);
      mwMxrBus_CommitOutput(bus(number));
    }
    mwMxr_UpdateBusOrder(mixer_);
  }

  // Attaches effects (name, settings) to bus `number`; false on failure.
  bool Attach(int32_t number,
              std::initializer_list<std::pair<const char*, std::vector<int32_t>>> effects) {
    DspBusAttachSetting s{};
    s.mixer = mixer_;
    settings_.emplace_back();
    auto& held = settings_.back();
    for (auto& b : s.bypass) b = 1;
    int32_t i = 0;
    for (const auto& [name, words] : effects) {
      held.push_back(words);
      s.plugin_types[i] = 1;
      s.names[i] = name;
      s.bypass[i] = 0;
      const int32_t channels = mwMxr_GetNumOutputChannels(mixer_);
      s.configs[i] =
          DspEffectConfig{channels, channels, mwMxr_GetSamplingRate(mixer_),
                          256,      0,        held.back().empty() ? nullptr : held.back().data(),
                          name};
      ++i;
    }
    s.num_effects = i;
    const int32_t size = mwMxrBus_CalculateDspWorkSize(&s);
    if (size <= 0) return false;
    dsp_work_.emplace_back(static_cast<size_t>(size), 0);
    return mwMxrBus_AttachDsps(bus(number), &s, dsp_work_.back().data(), size) == 0;
  }

  DspInstance* Find(int32_t number, const char* name) {
    return mwMxrBus_FindDsp(bus(number), name);
  }

  // Steps of n samples; appends each output channel; returns the last
  // step's result (0: the master was silent). Each step's result is kept.
  int32_t Run(int32_t steps, int32_t n, std::vector<std::vector<float>>* out) {
    step_results_.clear();
    const int32_t channels = mwMxr_GetNumOutputChannels(mixer_);
    out->resize(static_cast<size_t>(channels));
    int32_t got = 0;
    for (int32_t s = 0; s < steps; ++s) {
      std::vector<std::vector<float>> block(static_cast<size_t>(channels),
                                            std::vector<float>(static_cast<size_t>(n), 0.0f));
      std::vector<float*> pointers;
      for (auto& b : block) pointers.push_back(b.data());
      got = mwMxr_Execute(mixer_, channels, n, pointers.data());
      step_results_.push_back(got);
      for (int32_t c = 0; c < channels; ++c)
        (*out)[static_cast<size_t>(c)].insert((*out)[static_cast<size_t>(c)].end(),
                                              block[static_cast<size_t>(c)].begin(),
                                              block[static_cast<size_t>(c)].end());
    }
    return got;
  }
  // The result of each step of the last Run.
  const std::vector<int32_t>& StepResults() const { return step_results_; }

 private:
  static int32_t Render(MwMxrVoiceLink* l, const MwMxrStep* step) {
    Source* v = static_cast<SourceLink*>(l)->owner;
    const auto channels = static_cast<int32_t>(v->signal.size());
    for (int32_t c = 0; c < channels; ++c)
      for (int32_t i = 0; i < step->samples; ++i) {
        const size_t at = v->position + static_cast<size_t>(i);
        const auto& s = v->signal[static_cast<size_t>(c)];
        step->step_buffers[c][i] = at < s.size() ? s[at] : 0.0f;
      }
    v->position += static_cast<size_t>(step->samples);
    mwMxrBusSend_Process(&v->sends, step->buses, step->num_buses, channels, step->samples,
                         step->step_buffers);
    size_t length = 0;
    for (const auto& s : v->signal) length = std::max(length, s.size());
    return v->stop_at_end && v->position >= length ? 0 : 1;
  }

  std::vector<uint8_t> work_;
  MwMxrHn mixer_ = nullptr;
  std::vector<std::unique_ptr<Source>> sources_;
  std::vector<std::vector<std::vector<int32_t>>> settings_;
  std::vector<std::vector<uint8_t>> dsp_work_;
  std::vector<int32_t> step_results_;
};

}  // namespace mwtest
