// The cursor with the map's resources: the stage's map-weapon effects that
// its aiming looks show, and the lock-on text of the common script archive.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/effect/texteffector.h"
#include "common/source/module/tmap/testsupport/effectpackage.h"
#include "common/source/module/tmap/testsupport/mapresourcefixture.h"
#include "common/source/utility/drawing/effectplayer/effectplayer.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/zipwriter.h"

namespace TMap {
namespace {

class CursorResourceTest : public TMapTest::MapResourceFixture {
 protected:
  void SetUp() override {
    MapResourceFixture::SetUp();
    if (IsSkipped()) return;
    folder_.Write(kMapConstantPath, "GridSize = 10\nMarkerOffsetG = 4\n");
    ASSERT_TRUE(::LoadMapConstants());
  }
  void TearDown() override {
    map_.reset();
    MapResourceFixture::TearDown();
  }
  void MakeMap() {
    MapInfo info;
    info.width = 5;
    info.height = 4;
    info.cells.resize(20);
    map_ = std::make_unique<Map>(std::move(info));
  }
  // A stage's map-weapon effect as the stage makes it: paused, hidden, on
  // no cell; long enough not to end while the test runs.
  EffectPlayer* AddWeaponEffect(const char* name, uint16_t type) {
    folder_.Write(std::string("data/effect/") + name + ".zip",
                  TMapTest::MapEffectPackage(1000, ""));
    auto* effect = new EffectPlayer(name, -1, -1);
    effect->SetTypeId(type);
    effect->flags = static_cast<uint8_t>((effect->flags | EffectPlayer::kFlagStartPaused) &
                                         ~EffectPlayer::kFlagVisible);
    registry_.AddTask(effect, Task::kPriorityLast);
    return effect;
  }
  static bool Shown(const EffectPlayer* effect) {
    return (effect->flags & EffectPlayer::kFlagVisible) != 0 &&
           effect->GetState() != Task::kSuspended && effect->GetEnginePlayer() != nullptr &&
           !effect->GetEnginePlayer()->IsPaused();
  }
  static bool Hidden(const EffectPlayer* effect) {
    return (effect->flags & EffectPlayer::kFlagVisible) == 0 &&
           effect->GetState() == Task::kSuspended && effect->GetEnginePlayer() != nullptr &&
           effect->GetEnginePlayer()->IsPaused();
  }
  TaskParam Param() { return TaskParam{&buttons_, &mouse_, kResourceFrameSeconds, 0}; }

  std::unique_ptr<Map> map_;
};

TEST_F(CursorResourceTest, TheWeaponAimingLooksShowTheStagesEffectsAndTheOthersHideThem) {
  EffectPlayer* aim = AddWeaponEffect("fx_aim", Cursor::kWeaponAimEffectType);
  EffectPlayer* follow = AddWeaponEffect("fx_follow", Cursor::kWeaponFollowEffectType);
  MakeMap();
  Cursor* cursor = map_->GetCursor();

  // Before the effects play a look only stores its mode.
  ASSERT_TRUE(cursor->SetMode(Cursor::kModeWeaponAim));
  EXPECT_EQ(cursor->mode, Cursor::kModeWeaponAim);
  EXPECT_EQ(aim->flags & EffectPlayer::kFlagVisible, 0);
  cursor->SetMode(Cursor::kModeNormal);

  ASSERT_TRUE(RunUntil([&] { return aim->IsPlaying() && follow->IsPlaying(); }));
  map_->SetCursorCell({3, 2});
  // Played a while under the cursor's look 0: the first look starts it
  // from its beginning.
  aim->SetPaused(false);
  RunRegistryFrame(kResourceFrameSeconds, 0);
  aim->SetPaused(true);
  ASSERT_GT(aim->GetPlayTime(), 0.0f);

  cursor->SetMode(Cursor::kModeWeaponAim);
  EXPECT_TRUE(Shown(aim));
  EXPECT_FLOAT_EQ(aim->GetPlayTime(), 0.0f);
  EXPECT_EQ(aim->drawPriority, Cursor::kPriorityMarker);
  int16_t x = -1;
  int16_t y = -1;
  aim->GetCell(&x, &y);
  EXPECT_EQ((CellPos{x, y}), (CellPos{3, 2})) << "on the cursor's cell";
  EXPECT_EQ(follow->flags & EffectPlayer::kFlagVisible, 0) << "the other look's stays hidden";
  cursor->Draw(Param());
  for (const Cursor::Quad& quad : cursor->GetDrawQuads()) {
    EXPECT_EQ(quad.texture, "cursor") << "the first look draws the frame alone";
  }

  // The second look: the first effect goes, the second follows the
  // sliding cursor; the marker takes the skill look.
  cursor->SetMode(Cursor::kModeWeaponFollow);
  EXPECT_TRUE(Hidden(aim));
  EXPECT_TRUE(Shown(follow));
  EXPECT_EQ(cursor->GetMarkerTextureName(), "marker_T");
  cursor->MoveBy(-2, 0, 0.4f, false);
  RunRegistryFrame(kResourceFrameSeconds, 0);
  cursor->Draw(Param());
  ASSERT_GT(cursor->stepOffset.x, 0.0f) << "still sliding";
  follow->GetCell(&x, &y);
  EXPECT_GT(x, 1) << "not at the new cell yet";
  ASSERT_TRUE(RunUntil([&] { return cursor->IsStill(); }));
  cursor->Draw(Param());
  follow->GetCell(&x, &y);
  EXPECT_EQ((CellPos{x, y}), (CellPos{1, 2}));

  // Back to the normal look: both hidden, and they stay as they are.
  cursor->SetMode(Cursor::kModeNormal);
  EXPECT_TRUE(Hidden(aim));
  EXPECT_TRUE(Hidden(follow));
  RunRegistryFrame(kResourceFrameSeconds, 0);
  EXPECT_EQ(registry_.FindTask(Cursor::kWeaponAimEffectType), aim);
  EXPECT_EQ(registry_.FindTask(Cursor::kWeaponFollowEffectType), follow);
}

// The lock-on text comes from "lock.luac" of the common script archive;
// with its image the count draws after it at the text's scale.
TEST_F(CursorResourceTest, TheLockOnCountDrawsAfterTheTextOfTheCommonScript) {
  const struct {
    const char* label;
    const char* script;  // null: the archive lacks it
    bool text;
    const char* diagnostic;
  } cases[] = {
      {"text", "StringTableId = 955\nFontType = 1\n", true, nullptr},
      {"no text named", "FontType = 1\n", false, nullptr},
      {"damaged", "this is not lua", false, "[TMapCursor] lock.luac"},
      {"missing", nullptr, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    LayoutSample::ZipWriter zip;
    zip.Add("other.luac", "x = 1\n");
    if (c.script != nullptr) zip.Add(Cursor::kLockScript, c.script);
    folder_.Write(ResourceManager::kCommonLuaPath, zip.Finish());
    ResourceManager* manager = FindResourceManager(&registry_);
    ASSERT_NE(manager, nullptr);
    auto archive = manager->LoadZip(ResourceManager::kCommonLuaPath, nullptr, 0, false);
    ASSERT_TRUE(RunUntil([&] { return archive->IsReady() || archive->IsFailed(); }));
    ASSERT_TRUE(archive->IsReady());

    native::testing::LogCapture logged;
    MakeMap();
    Cursor* cursor = map_->GetCursor();
    if (c.diagnostic != nullptr) {
      EXPECT_NE(logged.Text().find(c.diagnostic), std::string::npos) << logged.Text();
    } else {
      EXPECT_EQ(logged.Text().find("[TMapCursor]"), std::string::npos) << logged.Text();
    }
    ASSERT_NE(cursor->GetLockText(), nullptr);
    EXPECT_EQ(cursor->GetLockText()->HasText(), c.text);

    map_->SetCursorCell({1, 1});
    cursor->SetMode(Cursor::kModeAttack);
    cursor->lockCount = 1;
    cursor->lockMax = 3;
    cursor->Draw(Param());
    const auto& quads = cursor->GetDrawQuads();
    ASSERT_GE(quads.size(), 3u);
    const Cursor::Quad& last = quads.back();
    EXPECT_EQ(last.texture, "multi_lock");
    EXPECT_FLOAT_EQ(last.scale, c.text ? Cursor::kLockTextScale : 1.0f);
    const Cursor::Quad& text = quads[quads.size() - 4];
    EXPECT_EQ(text.texture == Cursor::kLockScript, c.text);
    if (c.text) {
      EXPECT_FLOAT_EQ(text.position.x, quads[quads.size() - 3].position.x);
      EXPECT_FLOAT_EQ(text.position.z + 30.0f, quads[quads.size() - 3].position.z);
      EXPECT_EQ(text.priority, Cursor::kPriorityLock);
    }
    EXPECT_EQ(cursor->DrewLockText(), c.text);
    map_.reset();
    manager->Remove(archive);
    archive.reset();
  }
}

}  // namespace
}  // namespace TMap
