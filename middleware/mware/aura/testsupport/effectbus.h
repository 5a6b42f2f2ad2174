#pragma once
// A mixer whose master bus runs one registered effect in slot 0, fed by a
// test voice: the effect is created through the bus attach path exactly as
// a DSP bus setting creates it, and every step goes through the mixer's
// bus processing (silence flags included).
#include <cstdint>
#include <vector>

#include "middleware/mware/aura/mxr/mwmxr.h"

namespace mwtest {

class EffectBus {
 public:
  // channels (1..8) and rate of the mixer; settings: the effect's settings
  // block (four floats) or null.
  EffectBus(const char* effect, int32_t channels, int32_t rate = 48000,
            const float* settings = nullptr);
  ~EffectBus();
  EffectBus(const EffectBus&) = delete;
  EffectBus& operator=(const EffectBus&) = delete;

  // The effect in slot 0, or null when the attach failed.
  DspInstance* Effect();
  // Sets the parameters given as {index, value} and applies them.
  void Set(std::initializer_list<std::pair<int32_t, float>> values);
  // Plays input (one vector per channel, fewer channels are silent) from
  // the start and runs steps of `step` samples until `total` samples have
  // been produced; the voice stops after its input, so the bus then gets
  // silent input. Returns the master's output per channel (zeros where the
  // master was silent).
  std::vector<std::vector<float>> Run(const std::vector<std::vector<float>>& input, size_t total,
                                      int32_t step = 256);
  // The mixer's result of each step of the last Run (0: silent master).
  const std::vector<int32_t>& StepResults() const { return results_; }
  MwMxrHn Mixer() const { return mixer_; }

 private:
  struct Voice;
  static int32_t Render(MwMxrVoiceLink* link, const MwMxrStep* step);

  int32_t channels_;
  std::vector<uint8_t> mixer_work_;
  std::vector<uint8_t> effect_work_;
  int32_t settings_[4] = {};
  MwMxrHn mixer_ = nullptr;
  std::vector<int32_t> results_;
};

}  // namespace mwtest
