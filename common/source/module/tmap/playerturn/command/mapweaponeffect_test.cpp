// A map weapon's own effect over the map's resource manager, a camera and
// real packages: held on its first frame until its owner lets it run, on
// its cell's centre, and the camera following its camera part from where
// it stood; a package without the part leaves the camera alone, and one
// that cannot load ends as failed.
#include "common/source/module/tmap/playerturn/command/mapweaponeffect.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/testsupport/effectpackage.h"
#include "common/source/module/tmap/testsupport/listbytes.h"
#include "common/source/module/tmap/testsupport/mapeffectfixture.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/utility/drawing/effectplayer/effectplayer.h"

namespace TMap {
namespace {

class MapWeaponEffectTest : public TMapTest::MapEffectFixture {
 protected:
  // The list's map weapon of a machine without a spec (no firing unit):
  // its effect package `name`.
  void UseWeaponEffect(const char* name) {
    TMapTest::ListBytes weapons;
    weapons.Magic("TMMW").U32(1).Text("").Text(name).U8(0).U8(1).U8(0).U8(0);
    UseEffectList(nullptr, &weapons);
  }
};

TEST_F(MapWeaponEffectTest, HeldUntilReleasedWhileTheCameraFollowsItsPart) {
  const TMapTest::CameraPart part{30.0f, 10.0f};
  folder_.Write("data/effect/mw_part.zip", TMapTest::MapEffectPackage(20, "", &part));
  folder_.Write("data/effect/mw_plain.zip", TMapTest::MapEffectPackage(20, ""));
  const dav::math::Vector3 start{5000.0f, 2000.0f, 6000.0f};
  struct Case {
    const char* what;
    const char* effect;
    float dx, dz;
  } cases[] = {{"a camera part", "mw_part", 30.0f, 10.0f}, {"no camera part", "mw_plain", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(UseWeaponEffect(c.effect));
    camera_->MoveTo(start, true);
    ASSERT_EQ(camera_->GetStoredPosition(), start);
    auto* effect = new MapWeaponEffect(nullptr, {4, 7}, 2);
    effect->flags |= EffectPlayer::kFlagStartPaused;
    registry_.AddTask(effect, 10);
    const EffectHandle handle = effect->GetHandle();
    ASSERT_TRUE(RunUntil([&] { return effect->IsPlaying(); }));
    EXPECT_EQ(effect->GetName(), c.effect);
    EXPECT_EQ(effect->GetBasePosition(), (dav::math::Vector3{450.0f, 20.0f, 750.0f}));
    EXPECT_EQ(effect->GetEnginePlayer()->position, effect->GetBasePosition());
    EXPECT_EQ(effect->GetCameraStart(), start);
    EXPECT_EQ(effect->HasCameraPart(), c.dx != 0.0f);
    // Held: frames go by on its first frame.
    for (int i = 0; i < 5; ++i) RunRegistryFrame(0.1f, 0);
    EXPECT_TRUE(effect->GetEnginePlayer()->IsPaused());
    EXPECT_FLOAT_EQ(effect->GetPlayTime(), 0.0f);
    const dav::math::Vector3 at = camera_->GetStoredPosition();
    EXPECT_NEAR(at.x, start.x + c.dx, 1e-3f);
    EXPECT_FLOAT_EQ(at.y, start.y) << "the height stays";
    EXPECT_NEAR(at.z, start.z + c.dz, 1e-3f);
    // Let go, it plays to its end.
    effect->SetPaused(false);
    ASSERT_TRUE(RunUntil([&] { return handle.IsDone(); }));
    EXPECT_TRUE(handle.IsFinished());
  }
}

TEST_F(MapWeaponEffectTest, AMissingPackageEndsAsFailedWithoutMovingTheCamera) {
  ASSERT_NO_FATAL_FAILURE(UseWeaponEffect("mw_missing"));
  const dav::math::Vector3 start{4000.0f, 2000.0f, 3000.0f};
  camera_->MoveTo(start, true);
  auto* effect = new MapWeaponEffect(nullptr, {1, 1}, 0);
  registry_.AddTask(effect, 10);
  const EffectHandle handle = effect->GetHandle();
  ASSERT_TRUE(RunUntil([&] { return handle.IsDone(); }));
  EXPECT_TRUE(handle.IsFailed());
  EXPECT_EQ(camera_->GetStoredPosition(), start);
}

}  // namespace
}  // namespace TMap
