#pragma once
// Test support for the unit status screen: the game-state fixture's
// master data and pools, the four resident layouts of the sample data
// registered and ready, and the screen's sounds as real effects of the
// resident bank.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "common/source/system/sound/testsupport/playedeffects.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "tools/layoutsample/samplelayouts.h"

namespace StatusTest {

using Names = std::vector<std::string>;

using GameStateTest::kCarrier;
using GameStateTest::kHuge;
using GameStateTest::kLarge;
using GameStateTest::kUnit;
using GameStateTest::kUnitLeader;

// The game-state fixture's machines with the extra action on kUnit, its
// conversions of kinds 2, 5, 8 and 16, and development targets for kUnit
// and kLarge (kHuge has none).
inline std::string StatusMachines() {
  std::string bytes = GameStateTest::Machines();
  bytes[32 + 100] = static_cast<char>(bytes[32 + 100] | 1);  // kUnit: extra action
  return bytes;
}
inline std::string StatusConversions() {
  const struct {
    Database::SpecId to;
    uint32_t kind;
  } records[] = {{kLarge, 2}, {kHuge, 5}, {kUnitLeader, 8}, {kCarrier, 16}};
  DatabaseTest::Image t = DatabaseTest::TableHeader(Database::kMachineConversionList, 12 + 20 * 4);
  t.S32(8, 4);
  for (size_t i = 0; i < 4; ++i) {
    const size_t at = 12 + 20 * i;
    t.Id(at, kUnit).Id(at + 8, records[i].to).U32(at + 16, records[i].kind);
  }
  return t.Bytes();
}
inline std::string StatusDevelop() {
  DatabaseTest::Image t =
      DatabaseTest::TableHeader(Database::kMachineDevelopList, 12 + 16 * 2 + 24);
  t.S32(8, 2);
  // kUnit leads to kLarge, kLarge to kUnit; entries after the records.
  t.Id(12, kUnit).S32(20, 32).U8(26, 1).Id(44, kLarge);
  t.Id(28, kLarge).S32(36, 28).U8(42, 1).Id(56, kUnit);
  return t.Bytes();
}

class StatusFixture : public GameStateTest::GameStateFixture {
 protected:
  void SetUp() override {
    GameStateFixture::SetUp();
    if (HasFatalFailure()) return;
    GameState::releasePools();
    Database::ReleaseResidentData();
    DatabaseTest::WriteResidentFiles(folder_,
                                     {{Database::kMachineSpecList, StatusMachines()},
                                      {Database::kMachineConversionList, StatusConversions()},
                                      {Database::kMachineDevelopList, StatusDevelop()},
                                      {Database::kCharacterSpecList, GameStateTest::Characters()},
                                      {Database::kCharacterGrowthList, GameStateTest::Growth()},
                                      {Database::kSaqList, GameStateTest::SkillAcquisition()},
                                      {Database::kAbilitySpecList, GameStateTest::Abilities()},
                                      {Database::kCalcTable, GameStateTest::Formulas()}});
    ASSERT_TRUE(Database::loadResidentData());
    ASSERT_TRUE(GameState::initPools());
    std::vector<std::pair<std::string, std::string>> sounds;
    for (const char* name :
         {"sa00010.hqa", "sa00040.hqa", "sa00070.hqa", "sa00110.hqa", "sa00130.hqa", "sa00140.hqa"})
      sounds.emplace_back(name, std::string("HQA-") + name);
    folder_.Write("data/sound/se/system.pkd", SoundTest::BuildPkd(sounds));
    Sound::LoadSystemBank();
    LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
    manager.ResetTextureCache();
    Register(LayoutSample::kStatusBaseLayoutName, LayoutSample::BuildStatusBasePackage());
    Register(LayoutSample::kDetailedStatusLayoutName, LayoutSample::BuildDetailedStatusPackage());
    Register(LayoutSample::kCharacterDetailedStatusLayoutName,
             LayoutSample::BuildCharacterDetailedStatusPackage());
    Register(LayoutSample::kRightDetailedStatusLayoutName,
             LayoutSample::BuildRightDetailedStatusPackage());
  }
  void TearDown() override {
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    Sound::Finalize();
    GameStateFixture::TearDown();
  }

  void Register(const char* name, const std::string& zip) {
    LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
    manager.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(), name);
    for (int frame = 0; frame < 10 && !manager.IsPackageReady(name); ++frame)
      manager.UpdateNoInput(0.0f);
    ASSERT_TRUE(manager.IsPackageReady(name)) << name;
  }
  static LayoutAnime::LayAniPackage* Package(const char* name) {
    return LayoutAnime::GetGlobalManager().FindPackage(name);
  }
  // The effects played since the last call.
  static Names Sounds() { return SoundTest::TakePlayedEffects(); }
};

}  // namespace StatusTest
