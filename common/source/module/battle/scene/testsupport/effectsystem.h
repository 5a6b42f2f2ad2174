#pragma once
// The effect system as a test starts it, and the sample effect package a
// scene's effect nodes find.

#include <string>
#include <vector>

#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "engine/effect/effect.h"
#include "tools/effectwriter/sampleeffects.h"
#include "tools/layoutsample/zipwriter.h"

namespace Scene::testing {

// The effect system started with the given sound hooks (none: the default
// ones) for the scope: finalized at its end where it started.
class EffectSystem {
 public:
  explicit EffectSystem(dav::effect::SoundPlayFunc play = nullptr,
                        dav::effect::SoundVolumeFunc volume = nullptr,
                        dav::effect::SoundStopFunc stop = nullptr)
      : started_(dav::effect::Initialize(play, volume, stop, nullptr)) {}
  ~EffectSystem() {
    if (started_) dav::effect::Finalize();
  }
  EffectSystem(const EffectSystem&) = delete;
  EffectSystem& operator=(const EffectSystem&) = delete;

  bool Started() const { return started_; }

 private:
  bool started_;
};

// The sample sparks (whose cue plays from their frame 2 on and never ends
// by itself) as entry 005 of a package where the battle's effect rules find
// 03_12_005_01.
inline void WriteSampleSparks(const ScriptTest::DataFolder& folder) {
  LayoutSample::ZipWriter zip;
  const std::vector<uint8_t> definition = EffectWriter::BuildSampleEffects().front().definition;
  zip.Add("005.fgv", std::string(definition.begin(), definition.end()));
  folder.Write("data/battle/effects/03/03_12_01.zip", zip.Finish());
}

// A switching effect's code of WriteSampleSparks's effect.
inline void SelectSampleSparks(SceneEditorPb::SwitchingEffectNode* s) {
  s->set_effect_group(3);
  s->set_effect_number(12);
  s->set_effect_type(5);
  s->set_effect_variation(1);
}

}  // namespace Scene::testing
