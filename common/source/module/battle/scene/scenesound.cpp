#include "common/source/module/battle/scene/scenesound.h"

#include <cstring>

#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/scenerecord.h"
#include "common/source/module/battle/scene/timeline.h"
#include "common/source/system/sound/sound.h"
#include "native/log.h"

namespace Scene {

namespace {

// The token the pool records for a channel a node plays: the node's own
// address, whichever base asks.
const void* OwnerToken(const SceneNodeContainer* node) { return node; }

bool PoolOwns(int channel, Sound::ChannelKind kind, const SceneNodeContainer* node) {
  if (channel < 0 || channel >= Sound::kChannelCount) return false;
  const Sound::ChannelOwner& owner = Sound::Owners()[static_cast<size_t>(channel)];
  return owner.kind == kind && owner.token == OwnerToken(node);
}

}  // namespace

void SceneWaveHolder::OnStart() {
  Stop();
  channel = -1;
  played = false;
  started = false;
}

dav::RenderNode* SceneWaveHolder::Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) {
  (void)param;
  (void)overrideNodes;
  return nullptr;
}

float SceneWaveHolder::GetVolume() const {
  const SceneEditorPb::PbTimelineInt& volume = node->file_holder().wave_holder().volume();
  return static_cast<float>(EvalInt(volume, static_cast<float>(GetLocalFrame()))) / 100.0f;
}

float SceneWaveHolder::OverrideVolume() const {
  return override_.volumeSet ? override_.volumeFactor : 1.0f;
}

void SceneSe::Advance(float step) {
  (void)step;
  if (played && !IsSwitching() && GetLocalFrame() >= GetDuration()) Stop();
}

dav::RenderNode* SceneSe::Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) {
  (void)param;
  (void)overrideNodes;
  const float factor = OverrideVolume();
  if (GetLocalFrame() >= 0 && !started) {
    Play(factor);
    started = true;
    return nullptr;
  }
  if (played && FollowsVolume() && OwnsChannel()) {
    Sound::Specific::GetSe().SetChannelVolume(channel, GetVolume() * factor);
  }
  return nullptr;
}

std::string SceneSe::GetFileName() const { return GetSeName() + ".hqa"; }

std::string SceneSe::GetSeName() const {
  return node->file_holder().wave_holder().se_node().cue_name();
}

bool SceneSe::Play(float volumeFactor) {
  if (channel >= 0) return false;
  const std::string name = GetFileName();
  native::Log("Play SE : file %s\n", name.c_str());
  Sound::Specific::Se& se = Sound::Specific::GetSe();
  se.PushParams();
  Sound::Specific::Base::Params& p = se.GetParams();
  p.playVolume = GetVolume() * volumeFactor;
  p.fadeTime = -1.0f;
  p.pause = false;
  // A switching effect sounds once, whatever the file says.
  p.loop = !IsSwitching() && node->file_holder().wave_holder().se_node().cue_loop();
  p.ownerTag = 0;
  p.ownerToken = OwnerToken(this);
  channel = se.Play(name.c_str(), nullptr);
  se.PopParams();
  played = true;
  return channel >= 0;
}

void SceneSe::Stop() {
  if (OwnsChannel()) Sound::Specific::GetSe().Stop(channel);
  channel = -1;
}

bool SceneSe::IsPlaying() const {
  return OwnsChannel() && Sound::Specific::GetSe().IsPlaying(channel);
}

bool SceneSe::OwnsChannel() const { return PoolOwns(channel, Sound::ChannelKind::kSe, this); }

std::string SceneSwitchingSe::GetSeName() const {
  const int32_t unit = GetUnitSlot();
  if (unit <= 0) {
    native::Log("DataWarning !!! : SceneSwitchingSe Unit no not set. please edit scene data\n");
    return {};
  }
  const int32_t slot = node->file_holder().wave_holder().se_node().switching_se_node().se_slot();
  const SceneUnitEntry* entry = GetSceneRecord().UnitAtSlot(unit);
  if (entry == nullptr || slot < 0 || slot > 8) return {};
  // Four characters at most, up to the first zero byte.
  const char* text = entry->seNames[slot / 3][slot % 3];
  return std::string(text, strnlen(text, 4));
}

}  // namespace Scene
