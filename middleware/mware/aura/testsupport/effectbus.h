#pragma once
// One registered effect in slot 0 of a mixer's master bus (the effect rig's
// mixer), created through the bus attach path exactly as a DSP bus setting
// creates it; every run plays its input from the start and then stops, so
// that the effect also sees the mixer's silent input and its tail rule.
#include <cstdint>
#include <vector>

#include "middleware/mware/aura/testsupport/effect_rig.h"

namespace mwtest {

class EffectBus {
 public:
  // channels (1..8) and rate of the mixer; settings: the effect's settings
  // block (four floats) or null.
  EffectBus(const char* effect, int32_t channels, int32_t rate = 48000,
            const float* settings = nullptr)
      : name_(effect), rig_(static_cast<uint32_t>(channels), 2, rate) {
    std::vector<int32_t> words;
    if (settings != nullptr)
      words = EffectSettings({settings[0], settings[1], settings[2], settings[3]});
    rig_.Attach(0, {{effect, words}});
  }

  // The effect in slot 0, or null when the attach failed.
  DspInstance* Effect() { return rig_.Find(0, name_); }
  // Sets the parameters given as {index, value} and applies them.
  void Set(std::initializer_list<std::pair<int32_t, float>> values) {
    DspInstance* e = Effect();
    if (e == nullptr) return;
    for (const auto& [index, value] : values) mwDsp_SetParameter(e, index, value);
    mwDsp_ApplyParameters(e);
  }
  // Plays input (one vector per channel, fewer channels are silent) and
  // runs steps of `step` samples until `total` samples have been produced.
  // Returns the master's output per channel (zeros where it was silent).
  std::vector<std::vector<float>> Run(const std::vector<std::vector<float>>& input, size_t total,
                                      int32_t step = 256) {
    rig_.Feed(0, input, true);
    std::vector<std::vector<float>> out;
    const auto steps =
        static_cast<int32_t>((total + static_cast<size_t>(step) - 1) / static_cast<size_t>(step));
    rig_.Run(steps, step, &out);
    for (auto& channel : out) channel.resize(total);
    return out;
  }
  // The mixer's result of each step of the last Run (0: silent master).
  const std::vector<int32_t>& StepResults() const { return rig_.StepResults(); }

 private:
  const char* name_;
  EffectBusRig rig_;
};

}  // namespace mwtest
