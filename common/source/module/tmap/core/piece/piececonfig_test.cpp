#include "common/source/module/tmap/core/piece/piececonfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/module/tmap/core/piece/komaplayer.h"
#include "native/testsupport/logcapture.h"

namespace TMap {
namespace {

PieceConfig ReadConfigText(const std::string& text) {
  return ReadPieceConfig(reinterpret_cast<const uint8_t*>(text.data()), text.size(), "config.luac");
}

TEST(PieceConfigTest, EveryKeyIsReadAndWrongTypesAreSkipped) {
  native::testing::LogCapture logged;
  const PieceConfig c = ReadConfigText(R"(
SpaceSE = "space_se"
GroundSE = "ground_se"
WaterSE = 7
isVisibleUseMapWeapon = false
IsStopSe = 5
AdjustPosition = {{1, 2}, {3, 4}, "x", {5}, {6, 7}, {8, 9}, {10, 11}, {12, 13}}
AdjustScale = {{2, 3}}
AdjustRotation = {90, "no", 45}
ShadowAlpha = {255, 0}
ShadowAdjustRotation = "not a list"
EventAdjustPosition = {{1, 1}, nil, {3, 3}}
EventShadowAlpha = {51, 102}
function GetPlaySe()
  return {{11, 0.5, "boost", true}, {12, "bad", "x"}, {11, 1.0, "land"}}
end
function GetLoopPoint() return {{11, 0.25, 0.75}, {12, 1, 2}, "junk"} end
)");
  EXPECT_EQ(logged.Text(), "");
  ASSERT_TRUE(c.loaded);
  EXPECT_EQ(c.layerSounds[0], "space_se");
  EXPECT_EQ(c.layerSounds[1], "");
  EXPECT_EQ(c.layerSounds[2], "ground_se");
  EXPECT_EQ(c.layerSounds[4], "") << "a number is no sound name";
  ASSERT_TRUE(c.visibleUseMapWeapon.has_value());
  EXPECT_FALSE(*c.visibleUseMapWeapon);
  EXPECT_EQ(c.stopSeMask, 5u);

  ASSERT_TRUE(c.adjustPosition[1].has_value());
  EXPECT_EQ((*c.adjustPosition[1])[1], 4.0f);
  EXPECT_FALSE(c.adjustPosition[2].has_value()) << "a text";
  EXPECT_FALSE(c.adjustPosition[3].has_value()) << "a pair without z";
  EXPECT_EQ((*c.adjustPosition[7])[0], 12.0f);
  EXPECT_TRUE(c.adjustScale[0].has_value());
  EXPECT_FALSE(c.adjustScale[1].has_value());
  EXPECT_EQ(c.adjustRotation[0], 90.0f);
  EXPECT_FALSE(c.adjustRotation[1].has_value());
  EXPECT_EQ(c.adjustRotation[2], 45.0f);
  EXPECT_EQ(c.shadowAlpha[1], 0.0f);
  EXPECT_FALSE(c.shadowAdjustRotation[0].has_value());

  ASSERT_EQ(c.eventAdjustPosition.size(), 4u) << "index 0 unused, motions 1..3";
  EXPECT_TRUE(c.eventAdjustPosition[1].has_value());
  EXPECT_FALSE(c.eventAdjustPosition[2].has_value());
  EXPECT_EQ((*c.eventAdjustPosition[3])[0], 3.0f);
  EXPECT_EQ(c.eventShadowAlpha[2], 102.0f);

  ASSERT_EQ(c.cues.size(), 2u) << "the entry with a text time is skipped";
  EXPECT_EQ(c.cues[0].motion, 11);
  EXPECT_EQ(c.cues[0].name, "boost");
  EXPECT_TRUE(c.cues[0].loop);
  EXPECT_EQ(c.cues[1].time, 1.0f);
  EXPECT_FALSE(c.cues[1].loop);
  ASSERT_EQ(c.loopPoints.size(), 2u);
  EXPECT_EQ(c.loopPoints[0].end, 0.75f);
  EXPECT_EQ(c.loopPoints[1].motion, 12);
}

// A configuration that does not run leaves the defaults with one line;
// one that runs but whose functions fail keeps everything else.
TEST(PieceConfigTest, DamagedConfigurationsKeepTheDefaults) {
  const struct {
    const char* name;
    std::string text;
    bool loaded;
    const char* logged;
  } cases[] = {
      {"syntax", "AdjustRotation = {90", false, "[TMapKoma] config.luac: the piece configuration"},
      {"precompiled", std::string("\x1bLua\x52", 5) + "AdjustRotation = {1}", false,
       "precompiled chunk refused"},
      {"runtime", "error('broken')", false, "[TMapKoma]"},
      {"endless", "while true do end", false, "budget"},
      {"failing function", "AdjustRotation = {30}\nfunction GetPlaySe() error('no') end", true,
       "## lua_error"},
      {"function without list", "function GetLoopPoint() return 3 end", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    native::testing::LogCapture logged;
    const PieceConfig config = ReadConfigText(c.text);
    EXPECT_EQ(config.loaded, c.loaded);
    EXPECT_TRUE(config.cues.empty());
    EXPECT_TRUE(config.loopPoints.empty());
    if (*c.logged != '\0') {
      EXPECT_NE(logged.Text().find(c.logged), std::string::npos) << logged.Text();
    } else {
      EXPECT_EQ(logged.Text(), "");
    }
    if (c.loaded && c.text.find("AdjustRotation") != std::string::npos) {
      EXPECT_EQ(config.adjustRotation[0], 30.0f);
    }
  }
  const PieceConfig none = ReadPieceConfig(nullptr, 0, "config.luac");
  EXPECT_FALSE(none.loaded);
}

TEST(PiecePartsTest, PartsFollowTheLayerTheMapTypeAndThePieceKind) {
  const std::vector<std::string> refs = {"@vernier01",      "@smoke",        "@vernier_ma01",
                                         "@hover_ground01", "@vernier_vx_g", "@hover_water01"};
  // Map type flag bits 5 + part.
  constexpr uint16_t kAll = 0x1FE0;
  constexpr uint16_t kHoverOnly = 1u << 7;
  const struct {
    const char* name;
    uint8_t layer;
    uint16_t flags;
    uint8_t kind;
    std::vector<std::string> expected;
  } cases[] = {
      {"ground, every part", 2, kAll, 255, refs},
      {"ground, no parts enabled", 2, 0, 255, {"@smoke"}},
      {"surface turns ground hover into water hover",
       3,
       kHoverOnly,
       255,
       {"@smoke", "@hover_water01"}},
      {"under water: the fixed set whatever the type",
       4,
       0,
       255,
       {"@vernier01", "@smoke", "@vernier_ma01", "@vernier_vx_g", "@hover_water01"}},
      {"under water never shows ground hover",
       4,
       kAll,
       255,
       {"@vernier01", "@smoke", "@vernier_ma01", "@vernier_vx_g", "@hover_water01"}},
      {"piece kind 3 recolours every enabled part",
       2,
       (1u << 5) | (1u << 12),
       3,
       {"@vernier_vx_y", "@smoke", "@vernier_vx_y"}},
      {"piece kind 9 has no colour", 2, 1u << 5, 9, {"@vernier01", "@smoke"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SelectPieceParts(refs, c.layer, c.flags, c.kind), c.expected) << c.name;
  }
  EXPECT_EQ(KomaFacingIndex(0), 0);
  EXPECT_EQ(KomaFacingIndex(1), 3);
  EXPECT_EQ(KomaFacingIndex(2), 1);
  EXPECT_EQ(KomaFacingIndex(3), 2);
}

}  // namespace
}  // namespace TMap
