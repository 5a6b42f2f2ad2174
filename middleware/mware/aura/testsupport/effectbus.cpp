#include "middleware/mware/aura/testsupport/effectbus.h"

#include <cstring>

namespace mwtest {

struct EffectBus::Voice : MwMxrVoiceLink {
  MwMxrBusSend sends{};
  const std::vector<std::vector<float>>* signal = nullptr;
  size_t position = 0;
  size_t length = 0;
};

int32_t EffectBus::Render(MwMxrVoiceLink* link, const MwMxrStep* step) {
  auto* v = static_cast<Voice*>(link);
  if (v->position >= v->length) return 0;
  const int32_t channels = step->channels;
  for (int32_t c = 0; c < channels; ++c)
    for (int32_t i = 0; i < step->samples; ++i) {
      const size_t at = v->position + static_cast<size_t>(i);
      const auto uc = static_cast<size_t>(c);
      step->step_buffers[c][i] =
          uc < v->signal->size() && at < (*v->signal)[uc].size() ? (*v->signal)[uc][at] : 0.0f;
    }
  v->position += static_cast<size_t>(step->samples);
  mwMxrBusSend_Process(&v->sends, step->buses, step->num_buses, channels, step->samples,
                       step->step_buffers);
  return v->position < v->length ? 1 : 0;
}

EffectBus::EffectBus(const char* effect, int32_t channels, int32_t rate, const float* settings)
    : channels_(channels) {
  const MwMxrConfig config{static_cast<uint32_t>(channels), rate, 2, 0};
  const int32_t size = mwMxr_CalculateWorkSize(&config);
  if (size <= 0) return;
  mixer_work_.assign(static_cast<size_t>(size), 0);
  mixer_ = mwMxr_Create(&config, mixer_work_.data(), size);
  if (mixer_ == nullptr) return;
  if (settings != nullptr) memcpy(settings_, settings, sizeof settings_);
  DspBusAttachSetting s{};
  s.mixer = mixer_;
  for (int32_t& b : s.bypass) b = 1;
  s.num_effects = 1;
  s.plugin_types[0] = 1;
  s.names[0] = effect;
  s.bypass[0] = 0;
  s.configs[0] = DspEffectConfig{
      channels, channels, rate, 256, 0, settings != nullptr ? settings_ : nullptr, effect};
  const int32_t work = mwMxrBus_CalculateDspWorkSize(&s);
  if (work <= 0) return;
  effect_work_.assign(static_cast<size_t>(work), 0);
  mwMxrBus_AttachDsps(mwMxr_GetBus(mixer_, 0), &s, effect_work_.data(), work);
}

EffectBus::~EffectBus() {
  if (mixer_ == nullptr) return;
  mwMxrBus_DetachDsps(mwMxr_GetBus(mixer_, 0));
  mwMxr_Destroy(mixer_);
}

DspInstance* EffectBus::Effect() {
  if (mixer_ == nullptr) return nullptr;
  DspInstance* slot = &mwMxr_GetBus(mixer_, 0)->slots[0];
  return slot->operations != nullptr && slot->handle != nullptr ? slot : nullptr;
}

void EffectBus::Set(std::initializer_list<std::pair<int32_t, float>> values) {
  DspInstance* e = Effect();
  if (e == nullptr) return;
  for (const auto& [index, value] : values) e->operations->set_parameter(e->handle, index, value);
  e->operations->apply_parameters(e->handle);
}

std::vector<std::vector<float>> EffectBus::Run(const std::vector<std::vector<float>>& input,
                                               size_t total, int32_t step) {
  std::vector<std::vector<float>> out(static_cast<size_t>(channels_));
  results_.clear();
  if (mixer_ == nullptr) return out;
  Voice voice{};
  mwMxrBusSend_Init(&voice.sends);
  mwMxrBusSend_Set(&voice.sends, 0, MW_MXR_SEND_STANDARD, 1.0f);
  mwMxrBusSend_Commit(&voice.sends);
  voice.render = Render;
  voice.signal = &input;
  for (const auto& channel : input) voice.length = std::max(voice.length, channel.size());
  if (voice.length > 0) mwMxr_AttachVoice(mixer_, &voice);
  std::vector<std::vector<float>> block(static_cast<size_t>(channels_),
                                        std::vector<float>(static_cast<size_t>(step)));
  std::vector<float*> pointers;
  for (auto& b : block) pointers.push_back(b.data());
  for (size_t done = 0; done < total; done += static_cast<size_t>(step)) {
    for (auto& b : block) std::fill(b.begin(), b.end(), 0.0f);
    results_.push_back(mwMxr_Execute(mixer_, channels_, step, pointers.data()));
    for (size_t c = 0; c < block.size(); ++c)
      out[c].insert(out[c].end(), block[c].begin(), block[c].end());
  }
  mwMxr_DetachVoice(&voice);
  for (auto& channel : out) channel.resize(total);
  return out;
}

}  // namespace mwtest
