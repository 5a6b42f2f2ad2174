// Piece players over real piece packages (zips read by the decompression
// threads) and the program's sound players. The audio engine is not up
// here: a started effect plays silently on its channel until it is
// stopped, which is what these tests read.

#include "common/source/module/tmap/core/piece/komaplayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/tmap/core/piece/komainstance.h"
#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/testsupport/effectpackage.h"
#include "common/source/module/tmap/testsupport/taskregistryfixture.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "engine/image/testsupport/imagebytes.h"
#include "engine/layer/layer.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "engine/scenegraph/renderobject.h"
#include "engine/scenegraph/scene.h"
#include "native/window.h"
#include "tools/layoutsample/zipwriter.h"

namespace TMap {
namespace {

constexpr float kFrame = 0.1f;
// The root's flag while the stage script's event skip runs.
constexpr uint16_t kEventSkipRunning = 0x0004;

// Animation blocks of four animations (one per facing) whose body has no
// cell track and whose locators are named.
using TMapTest::PieceAnimation;

class KomaPlayerTest : public TMapTest::TaskRegistryFixture {
 protected:
  void SetUp() override {
    TaskRegistryFixture::SetUp();
    for (const Sound::Channel& channel : Sound::Channels())
      ASSERT_EQ(channel.player, nullptr) << "the pool plays silently in these tests";
    std::vector<std::pair<std::string, std::string>> sounds;
    for (const char* name : {"space.hqa", "ground.hqa", "cue.hqa", "zero.hqa", "other.hqa"})
      sounds.emplace_back(name, std::string("HQA-") + name);
    folder_.Write("data/sound/se/system.pkd", SoundTest::BuildPkd(sounds));
    Sound::LoadSystemBank();
    DecompressionPool::Start();
  }
  void TearDown() override {
    players_.clear();
    TaskRegistryFixture::TearDown();
    zips_.clear();
    DecompressionPool::Stop();
    Sound::Specific::GetSe().StopAll();
    for (int frame = 0; frame < 100; ++frame) Sound::Update(0.1f);
    Sound::Finalize();
  }

  // A piece package of the entries, opened and read.
  Zip::Handle* Package(const std::vector<std::pair<std::string, std::string>>& entries) {
    LayoutSample::ZipWriter writer;
    for (const auto& [name, bytes] : entries) writer.Add(name, bytes);
    auto zip = std::make_unique<Zipped>();
    zip->image = writer.Finish();
    EXPECT_TRUE(zip->handle.open(zip->image.data(), zip->image.size()));
    zip->handle.load(-1);
    zip->handle.isAnyBusy(true);
    zips_.push_back(std::move(zip));
    return &zips_.back()->handle;
  }
  KomaPlayer* Keep(KomaPlayer* player) {
    players_.emplace_back(player);
    return player;
  }
  // Effects playing (not stopping) by name.
  static std::vector<std::string> Playing() {
    std::vector<std::string> names;
    for (int i = 0; i < Sound::kChannelCount; ++i) {
      if (Sound::Owners()[i].kind == Sound::ChannelKind::kSe && !Sound::Channels()[i].IsIdle() &&
          !Sound::Channels()[i].IsStopping()) {
        names.emplace_back(Sound::Owners()[i].name);
      }
    }
    return names;
  }
  // Stops every effect and lets the channels go idle.
  static void Silence() {
    Sound::Specific::GetSe().StopAll();
    for (int frame = 0; frame < 100; ++frame) Sound::Update(0.1f);
  }
  TaskParam Frame() { return TaskParam{&buttons_, &mouse_, kFrame, 0}; }

  struct Zipped {
    std::string image;
    Zip::Handle handle;
  };
  ScriptTest::DataFolder folder_;
  std::vector<std::unique_ptr<Zipped>> zips_;
  std::vector<std::unique_ptr<KomaPlayer>> players_;
  Unit unit_;
};

constexpr const char* kLayerConfig =
    "SpaceSE = 'space'\nGroundSE = 'ground'\nSkySE = 7\nIsStopSe = 0\n";

// The layer sound of the piece's layer plays once, on its first playing
// frame, when the player was asked to play it and no event skip runs.
TEST_F(KomaPlayerTest, TheLayerSoundPlaysOnceOnTheFirstPlayingFrame) {
  Zip::Handle* zip = Package({{"img0", "x"}, {"config.luac", kLayerConfig}});
  const struct {
    bool playLayerSound;
    uint8_t layer;
    bool eventSkip;
    const char* sound;  // null: none
  } cases[] = {
      {true, 2, false, "ground.hqa"}, {true, 0, false, "space.hqa"},
      {false, 2, false, nullptr},     {true, 1, false, nullptr},  // not a text
      {true, 5, false, nullptr},      {true, 2, true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.layer) << c.playLayerSound << c.eventSkip);
    KomaPlayer* player =
        Keep(new KomaPlayer(zip, nullptr, true, &unit_, 2, c.layer, false, c.playLayerSound));
    EXPECT_TRUE(Playing().empty()) << "nothing before the first frame";
    if (c.eventSkip) registry_.SetFlags(kEventSkipRunning);
    player->Update(Frame());
    registry_.ClearFlags(kEventSkipRunning);
    EXPECT_EQ(Playing(),
              c.sound != nullptr ? std::vector<std::string>{c.sound} : std::vector<std::string>{});
    Silence();
    player->Update(Frame());
    EXPECT_TRUE(Playing().empty()) << "once only";
    EXPECT_NE(player->playerFlags & KomaPlayer::kFlagLayerSoundDone, 0);
  }
  // A turn plays the sound of the layer the unit stands on.
  KomaPlayer* player = Keep(new KomaPlayer(zip, nullptr, true, &unit_, 2, 2, false, false));
  unit_.terrainLayer = 0;
  player->StartTurn(2, 3, false);
  EXPECT_EQ(Playing(), std::vector<std::string>{"space.hqa"});
}

// A motion player's cues of its own motion play when the animation passes
// them (a motion 0 as well); the cue sounds stop when the animation ends.
TEST_F(KomaPlayerTest, MotionCuesPlayWhenTheAnimationPassesThemAndStopAtTheEnd) {
  const std::string config =
      "function GetPlaySe()\n"
      "  return {{1, 0.45, 'cue', true}, {2, 0.05, 'other'}, {0, 0.25, 'zero'}}\n"
      "end\n";
  const struct {
    int32_t motion;
    const char* sound;
    float at;
  } cases[] = {{1, "cue.hqa", 0.45f}, {0, "zero.hqa", 0.25f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.motion);
    Zip::Handle* zip =
        Package({{"img0", "x"}, {"piece.exs", PieceAnimation(10, {})}, {"config.luac", config}});
    KomaPlayer* player = Keep(new KomaPlayer(zip, nullptr, false, &unit_, c.motion));
    ASSERT_EQ(player->GetPlayState(), KomaPlayer::kPlaying);
    int channel = -1;
    for (int frame = 0; frame < 30 && player->GetPlayState() == KomaPlayer::kPlaying; ++frame) {
      player->Update(Frame());
      const float now = player->GetInstance()->GetTime();
      const std::vector<std::string> playing = Playing();
      if (now < c.at) {
        EXPECT_TRUE(playing.empty()) << "at " << now;
      } else if (player->GetPlayState() == KomaPlayer::kPlaying) {
        EXPECT_EQ(playing, std::vector<std::string>{c.sound}) << "at " << now;
        for (int i = 0; i < Sound::kChannelCount; ++i) {
          if (std::string(Sound::Owners()[i].name) == c.sound) channel = i;
        }
      }
    }
    ASSERT_EQ(player->GetPlayState(), KomaPlayer::kPlayEnded) << "a one-second animation";
    ASSERT_GE(channel, 0);
    EXPECT_EQ(Sound::Channels()[static_cast<size_t>(channel)].loop.load(), c.motion == 1)
        << "the cue's loop switch";
    player->Update(Frame());
    EXPECT_EQ(player->GetState(), Task::kEnded);
    EXPECT_TRUE(Playing().empty()) << "the cue sounds stop with the animation";
    Silence();
  }
}

// Loop ranges keep a motion player inside them however long it plays.
TEST_F(KomaPlayerTest, AMotionPlayerStaysInItsLoopRange) {
  Zip::Handle* zip =
      Package({{"piece.exs", PieceAnimation(20, {})},
               {"config.luac", "function GetLoopPoint() return {{3, 0.5, 1.0}, {4, 0, 2}} end\n"}});
  KomaPlayer* player = Keep(new KomaPlayer(zip, nullptr, false, &unit_, 3));
  ASSERT_EQ(player->GetLoopPoints(), (std::vector<std::pair<float, float>>{{0.5f, 1.0f}}));
  float latest = 0.0f;
  for (int frame = 0; frame < 60; ++frame) {
    player->Update(Frame());
    latest = player->GetInstance()->GetTime();
    if (frame > 10) {
      EXPECT_GE(latest, 0.5f - 1e-4f) << frame;
      EXPECT_LE(latest, 1.0f + kFrame + 1e-4f) << frame;
    }
  }
  EXPECT_EQ(player->GetPlayState(), KomaPlayer::kPlaying) << "six seconds of a two-second motion";
}

// The effect packages a player loads: a piece player the parts its map
// enables (none without a map type) and every other reference; a motion
// player every package its animation names; a second piece none.
TEST_F(KomaPlayerTest, PlayersChooseTheEffectPackagesTheyLoad) {
  Zip::Handle* zip = Package(
      {{"img0", "x"}, {"piece.exs", PieceAnimation(10, {"@vernier01", "@smoke", "body2"})}});
  const std::vector<std::string> all{"@vernier01", "@smoke"};
  const std::vector<std::string> smoke{"@smoke"};
  const std::vector<std::string> none;
  EXPECT_EQ(KomaPlayer(zip, nullptr, true, &unit_, 2, 2, false, false).GetPartNames(), smoke);
  EXPECT_EQ(KomaPlayer(zip, nullptr, true, &unit_, 2, 4, false, false).GetPartNames(), all)
      << "under water the verniers are always on";
  EXPECT_EQ(KomaPlayer(zip, nullptr, true, &unit_, 2, 2, true, false).GetPartNames(), none);
  EXPECT_EQ(KomaPlayer(zip, nullptr, true, &unit_, 2, 5, false, false).GetPartNames(), none);
  KomaPlayer motion(zip, nullptr, false, &unit_, 1);
  EXPECT_EQ(motion.GetPartNames(), all);
  EXPECT_EQ(motion.GetPlayState(), KomaPlayer::kPlayRequestParts);
}

// A GL device for the drawing tests.
class KomaPlayerDrawTest : public KomaPlayerTest {
 protected:
  void SetUp() override {
    KomaPlayerTest::SetUp();
    window_ = std::make_unique<dav::Window>(160, 90, "koma");
    ASSERT_NE(window_->GetHandle(), nullptr);
    window_->Show();
    if (!dav::DrawManager::Initialize(window_->GetHandle(), {160.0f, 90.0f})) {
      dav::DrawManager::Finalize();
      GTEST_SKIP() << "no graphics device";
    }
    for (uint32_t i = 0; i < 4; ++i) {
      const std::vector<uint8_t> dds = dav::testing::MakeDds(
          "DXT1", 8 * (i + 1), 8, 1, std::vector<uint8_t>(2 * (i + 1) * 2 * 8));
      images_.push_back({"img" + std::to_string(i), CreateTexture(dds.data(), dds.size())});
      ASSERT_NE(images_.back().texture, nullptr);
    }
  }
  void TearDown() override {
    players_.clear();
    images_.clear();
    if (dav::DrawManager::IsInitialized()) dav::DrawManager::Finalize();
    window_.reset();
    while (!native::PumpEvents()) {
    }
    KomaPlayerTest::TearDown();
  }
  // The secondary keys of what one Draw put into the map layer.
  std::vector<int32_t> DrawnKeys(KomaPlayer* player, uint8_t flags) {
    player->Draw(TaskParam{&buttons_, &mouse_, kFrame, flags});
    std::vector<int32_t> keys;
    for (const dav::RenderObject* object :
         dav::DrawManager::Get3dLayers().defaultLayer->scene->renderList) {
      keys.push_back(object->secondaryKey);
    }
    dav::DrawManager::DrawAndEndFrame();
    return keys;
  }

  std::unique_ptr<dav::Window> window_;
  KomaPlayer::TextureList images_;
};

// A still piece facing down shows its image; the high mark adds one copy
// above it and the top mark eight below it, none while the event fade
// covers the map.
TEST_F(KomaPlayerDrawTest, MarksAreCopiesOfThePieceAndTheEventFadeHidesThem) {
  KomaPlayer* player = Keep(new KomaPlayer(nullptr, &images_, true, nullptr, 2, 2, true, false));
  EXPECT_EQ(player->GetStillTexture(), images_[1].texture.get()) << "facing 2 is image 1";
  const struct {
    uint8_t marks;
    uint8_t flags;
    size_t above, below;
  } cases[] = {
      {0, 0, 0, 0},
      {KomaPlayer::kFlagHighMark, 0, 1, 0},
      {KomaPlayer::kFlagTopMark, 0, 0, 8},
      {KomaPlayer::kFlagHighMark | KomaPlayer::kFlagTopMark, 0, 1, 8},
      {KomaPlayer::kFlagHighMark | KomaPlayer::kFlagTopMark, TaskParam::kFlagCovered, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.marks) << " " << int(c.flags));
    player->playerFlags = static_cast<uint8_t>(
        (player->playerFlags & ~(KomaPlayer::kFlagHighMark | KomaPlayer::kFlagTopMark)) | c.marks);
    const std::vector<int32_t> keys = DrawnKeys(player, c.flags);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), 0), 1) << "the piece (a preview has no shadow)";
    EXPECT_EQ(static_cast<size_t>(std::count(keys.begin(), keys.end(), 1)), c.above);
    EXPECT_EQ(static_cast<size_t>(std::count(keys.begin(), keys.end(), -1)), c.below);
    EXPECT_EQ(keys.size(), 1 + c.above + c.below);
  }
}

// Turned through its unit, the piece swings away and fades out, takes the
// new facing's image, and swings back while fading in; a dimmed piece is
// darker unless the event fade covers the map.
TEST_F(KomaPlayerDrawTest, ATurningPieceSwingsAndFadesWithItsShow) {
  unit_.direction = 0;
  unit_.mainPiece.reset(new KomaPlayer(nullptr, &images_, true, &unit_, 0, 2, true, false));
  KomaPlayer* player = unit_.mainPiece.get();
  const dav::Sprite3d& sprite = *player->GetStillSprite();
  unit_.PlayTurn(0, 1, false);
  // Frames of 1/8 s: the show's angle and colour factor (as its own test
  // has them) reach the drawn piece.
  const struct {
    float angle, factor;
    const dav::Texture* image;
  } frames[] = {{14.0625f, 0.6875f, images_[0].texture.get()},
                {42.1875f, 0.0625f, images_[0].texture.get()},
                {-33.75f, 0.25f, images_[3].texture.get()},
                {-5.625f, 0.875f, images_[3].texture.get()}};
  RunRegistryFrame(0.125f, 0);
  for (size_t i = 0; i < std::size(frames); ++i) {
    SCOPED_TRACE(i);
    RunRegistryFrame(0.125f, 0);
    if (i == 1 || i == 3) RunRegistryFrame(0.125f, 0);
    player->Update(Frame());
    DrawnKeys(player, 0);
    const float yaw = frames[i].angle * 3.14159265f / -180.0f;
    EXPECT_NEAR(sprite.rotation.y, std::sin(yaw * 0.5f), 1e-4f);
    EXPECT_NEAR(sprite.renderObject.material.alpha, frames[i].factor, 1e-4f);
    EXPECT_EQ(player->GetStillTexture(), frames[i].image);
  }
  RunRegistryFrame(0.125f, 0);
  player->Update(Frame());
  DrawnKeys(player, 0);
  EXPECT_EQ(player->poseFlags & KomaPlayer::kPoseTurning, 0) << "the show is over";
  EXPECT_NEAR(sprite.rotation.y, 0.0f, 1e-6f);
  EXPECT_EQ(sprite.renderObject.material.alpha, 1.0f);

  player->playerFlags |= KomaPlayer::kFlagDimmed;
  DrawnKeys(player, 0);
  EXPECT_NEAR(sprite.renderObject.material.ambient.r, 128.0f / 255.0f, 1e-5f);
  DrawnKeys(player, TaskParam::kFlagCovered);
  EXPECT_EQ(sprite.renderObject.material.ambient.r, 1.0f);
  unit_.mainPiece.reset();
}

}  // namespace
}  // namespace TMap
