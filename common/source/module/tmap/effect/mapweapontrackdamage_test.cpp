#include "common/source/module/tmap/effect/mapweapontrackdamage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/testsupport/effectpackage.h"
#include "common/source/module/tmap/testsupport/mapeffectfixture.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/utility/drawing/effectplayer/effectplayer.h"

namespace TMap {
namespace {

constexpr float kFrame = 0.1f;

using MapWeaponTrackDamageTest = TMapTest::MapEffectFixture;

// The camera follows the package's camera part, its offset turned for the
// firing unit's facing, from where it stood when the track began; the
// package plays on the cell's centre whatever stands there.
TEST_F(MapWeaponTrackDamageTest, TheCameraFollowsTheCameraPartTurnedToTheFacing) {
  const TMapTest::CameraPart part{30.0f, 10.0f};
  folder_.Write("data/effect/mw_track_camera.zip", TMapTest::MapEffectPackage(40, "", &part));
  folder_.Write("data/effect/mw_plain_camera.zip", TMapTest::MapEffectPackage(40, ""));
  const dav::math::Vector3 start{5000.0f, 2000.0f, 6000.0f};
  struct Case {
    const char* what;
    const char* name;
    int32_t direction;
    float dx, dz;  // where the camera goes from its start
  } cases[] = {
      {"facing up", "mw_track_camera", 0, 30.0f, -10.0f},
      {"facing right", "mw_track_camera", 1, 10.0f, 30.0f},
      {"facing down", "mw_track_camera", 2, 30.0f, 10.0f},
      {"facing left", "mw_track_camera", 3, -10.0f, 30.0f},
      {"no facing", "mw_track_camera", 4, 30.0f, 10.0f},
      {"no camera part", "mw_plain_camera", 1, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    camera_->MoveTo(start, true);
    ASSERT_EQ(camera_->GetStoredPosition(), start) << "inside the clamp";
    auto* track = new MapWeaponTrackDamage(c.name, {4, 7}, c.direction);
    registry_.AddTask(track, 10);
    const EffectHandle handle = track->GetHandle();
    ASSERT_TRUE(RunUntil([&] { return track->IsPlaying(); }));
    EXPECT_EQ(track->HasCameraPart(), c.dx != 0.0f);
    for (int i = 0; i < 4; ++i) RunRegistryFrame(kFrame, 0);
    ASSERT_FALSE(handle.IsDone()) << "still playing";
    EXPECT_EQ(track->GetCameraStart(), start);
    const dav::math::Vector3 at = camera_->GetStoredPosition();
    EXPECT_NEAR(at.x, start.x + c.dx, 1e-3f);
    EXPECT_FLOAT_EQ(at.y, start.y) << "the height stays";
    EXPECT_NEAR(at.z, start.z + c.dz, 1e-3f);
    const dav::math::Vector3& placed = track->GetEnginePlayer()->position;
    EXPECT_EQ(placed, (dav::math::Vector3{450.0f, 0.0f, 750.0f}));
    track->Stop();
    ASSERT_TRUE(RunUntil([&] { return handle.IsDone(); }));
    EXPECT_TRUE(handle.IsFinished());
  }
}

// A package that cannot load ends the track as failed and leaves the
// camera where it was.
TEST_F(MapWeaponTrackDamageTest, AMissingPackageEndsAsFailedWithoutMovingTheCamera) {
  const dav::math::Vector3 start{4000.0f, 2000.0f, 3000.0f};
  camera_->MoveTo(start, true);
  auto* track = new MapWeaponTrackDamage("mw_missing_camera", {1, 1}, 0);
  registry_.AddTask(track, 10);
  const EffectHandle handle = track->GetHandle();
  ASSERT_TRUE(RunUntil([&] { return handle.IsDone(); }));
  EXPECT_TRUE(handle.IsFailed());
  EXPECT_EQ(camera_->GetStoredPosition(), start);
}

}  // namespace
}  // namespace TMap
