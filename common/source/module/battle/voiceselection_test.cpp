#include "common/source/module/battle/voiceselection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/source/system/random/sharedrandom.h"
#include "native/testsupport/logcapture.h"

namespace Btl {
namespace {

constexpr uint32_t kHero = 0x80000000u | 130000100u;  // G1300C00100
constexpr uint32_t kRival = 0x80000000u | 130000200u;
constexpr uint32_t kThird = 0x80000000u | 130000300u;
constexpr uint32_t kUnit = 130000500u;  // G1300U00500

uint32_t Code(const char* text) {
  uint32_t code = 0;
  EXPECT_TRUE(VoiceCode::Parse(text, &code)) << text;
  return code;
}

// A line of a table image; flags default to "a normal line" (bit 0).
struct L {
  const char* code;
  float length = 1.0f;
  uint16_t flags = 1;
  uint16_t useCount = 0;
  uint32_t stageCond = 0;
  uint8_t minTension = 0;
  uint8_t preferA = 0;
  uint32_t unitCond = 0;
};

class VoiceSelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MersenneTwister::Seed(GetSharedRandom(), MersenneTwister::kDefaultSeed);
    ResetLastChosenLine();
    cast_.stageNo = 7;
    cast_.speakers[0] = {kUnit, kHero, 3, 1, 1, 0, 0};
    cast_.speakers[10] = {kUnit, kRival, 0, 0, 1, 0, 0};
  }

  void Build(const std::vector<std::pair<uint32_t, std::vector<L>>>& speakers) {
    image_.assign(VoiceTable::kHeaderSize + 4 * speakers.size(), 0);
    const auto put32 = [this](size_t at, uint32_t v) { std::memcpy(&image_[at], &v, 4); };
    const auto put16 = [this](size_t at, uint16_t v) { std::memcpy(&image_[at], &v, 2); };
    put32(0, VoiceTable::kMagic);
    put32(4, VoiceTable::kVersion);
    put32(8, static_cast<uint32_t>(speakers.size()));
    for (size_t s = 0; s < speakers.size(); ++s) {
      put32(VoiceTable::kHeaderSize + 4 * s, static_cast<uint32_t>(image_.size()));
      const size_t block = image_.size();
      image_.resize(block + 8 + VoiceTable::kLineSize * speakers[s].second.size(), 0);
      put32(block, speakers[s].first);
      put32(block + 4, static_cast<uint32_t>(speakers[s].second.size()));
      for (size_t i = 0; i < speakers[s].second.size(); ++i) {
        const L& l = speakers[s].second[i];
        const size_t at = block + 8 + VoiceTable::kLineSize * i;
        put32(at, Code(l.code));
        std::memcpy(&image_[at + 4], &l.length, 4);
        put32(at + 8, l.stageCond);
        put16(at + 16, l.flags);
        put32(at + 20, l.unitCond);
        image_[at + 40] = l.minTension;
        image_[at + 42] = l.preferA;
        put16(at + 44, l.useCount);
      }
    }
    ASSERT_TRUE(table_.SetData(image_.data(), image_.size()));
  }

  uint32_t Choose(const char* code, int lengthClass = 0, uint32_t army = 0, int flagValue = 1) {
    return ChooseVoiceLine(table_, cast_, 1, army, kHero, Code(code), flagValue, lengthClass);
  }

  std::vector<uint8_t> image_;
  VoiceTable table_;
  VoiceCast cast_;
};

TEST_F(VoiceSelectionTest, LinesAreChosenByLengthFlagsAndCategoryFallbacks) {
  Build({{kHero,
          {{"I0101", 1.0f, 1, 1},
           {"I0102", 1.0f, 1, 1},
           {"A0101", 2.5f},
           {"B0101", 2.5f},
           {"B0102", 3.5f},
           {"B0103", 4.5f},
           {"C0101", 1.0f, 2}}}});
  const struct {
    const char* ask;
    int lengthClass;
    int flagValue;
    const char* line;  // "" for none
  } cases[] = {
      {"I0000", 0, 1, "A0101"},  // every I used: H, which has none, then A
      {"B0000", 1, 1, "B0101"}, {"B0000", 2, 1, "B0102"}, {"B0000", 3, 1, "B0103"},
      {"B0000", 6, 1, ""},      {"C0000", 0, 0, "C0101"}, {"C0000", 0, 1, ""},
      {"B0003", 0, 1, "B0103"},  // the second number alone
      {"W0000", 1, 1, "B0101"},  // no W line: B
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.ask) + " class " + std::to_string(c.lengthClass));
    ResetLastChosenLine();
    const uint32_t got =
        ChooseVoiceLine(table_, cast_, 1, 0, kHero, Code(c.ask), c.flagValue, c.lengthClass);
    EXPECT_EQ(VoiceCode::ToString(got), c.line);
  }
  EXPECT_EQ(ChooseVoiceLine(table_, cast_, 1, 0, kThird, Code("A0000"), 1, 0), 0u)
      << "a voice without lines";
}

TEST_F(VoiceSelectionTest, TheLineChosenLastAndOtherStagesLinesAreAvoided) {
  Build({{kHero, {{"C0101"}, {"C0102"}, {"D0101", 1.0f, 1, 0, 7}, {"D0102"}}}});
  const uint32_t first = Choose("C0000");
  const uint32_t second = Choose("C0000");
  EXPECT_NE(first, second) << "the last chosen line is avoided while another exists";
  EXPECT_EQ(std::set<uint32_t>({first, second}),
            std::set<uint32_t>({Code("C0101"), Code("C0102")}));

  for (int i = 0; i < 4; ++i) EXPECT_EQ(Choose("D0000", 0, 3), Code("D0102")) << "enemy";
  std::set<uint32_t> player;
  for (int i = 0; i < 4; ++i) player.insert(Choose("D0000", 0, 0));
  EXPECT_EQ(player.count(Code("D0101")), 1u) << "a player speaker may say it";
}

TEST_F(VoiceSelectionTest, ConditionsHoldOnTheCast) {
  cast_.speakers[1] = {kUnit, kThird, 0, 0, 0, 1, 1};
  VoiceTable::Record line;
  EXPECT_TRUE(LineConditionsHold(line, cast_, 1));
  EXPECT_FALSE(LineConditionsHold(line, cast_, 0));
  EXPECT_FALSE(LineConditionsHold(line, cast_, 21));
  const struct {
    const char* what;
    VoiceTable::Record line;
    int unitNumber;
    bool holds;
  } cases[] = {
      {"tension above the minimum", {.minTension = 2}, 1, true},
      {"tension not above", {.minTension = 3}, 1, false},
      {"unit", {.unitCond = kUnit}, 1, true},
      {"other unit", {.unitCond = kUnit + 1}, 1, false},
      {"leader's voice for a follower", {.leaderVoiceCond = kHero}, 2, true},
      {"leader's voice for the leader", {.leaderVoiceCond = kHero}, 1, false},
      {"follower's voice for the leader", {.followerVoiceCond = kThird}, 1, true},
      {"either of both", {.leaderVoiceCond = kRival, .followerVoiceCond = kThird}, 1, true},
      {"opponent's voice", {.opponentVoiceCond = kRival}, 1, true},
      {"opponent of the other side", {.opponentVoiceCond = kHero}, 11, true},
      {"wrong opponent", {.opponentVoiceCond = kThird}, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LineConditionsHold(c.line, cast_, c.unitNumber), c.holds);
  }
}

// Three groups of 2.0, 2.0 and 1.0 seconds fill 4..6 s exactly with 0.5 s
// gaps (inclusive bounds); narrower windows fall back to two or one line.
TEST_F(VoiceSelectionTest, RelaysFitTheirLinesIntoTheWindow) {
  const auto group = [](uint32_t voice, int crew, const char* code, float length) {
    VoiceTable::Record line;
    line.code = Code(code);
    line.length = length;
    return SpeakerGroup{voice, 1, crew, {line}, {0}};
  };
  const std::vector<SpeakerGroup> groups = {group(kHero, 0, "A0101", 2.0f),
                                            group(kRival, 1, "A0201", 2.0f),
                                            group(kThird, 2, "A0301", 1.0f)};
  native::testing::LogCapture log;
  std::vector<RelayEntry> relay = BuildRelayVoiceSlate(cast_, groups, 4.0f, 6.0f, 0.5f);
  ASSERT_EQ(relay.size(), 3u);
  EXPECT_EQ(relay[2].crewIndex, 2);
  EXPECT_EQ(log.Text(),
            "@0> >> slate size=3\n"
            "@0> >> [relay_0] G1300C00100: A0101\n"
            "@0> >> [relay_1] G1300C00200: A0201\n"
            "@0> >> [relay_2] G1300C00300: A0301\n");
  relay = BuildRelayVoiceSlate(cast_, groups, 4.0f, 5.0f, 0.5f);
  ASSERT_EQ(relay.size(), 2u);
  relay = BuildRelayVoiceSlate(cast_, groups, 1.0f, 2.0f, 0.5f);
  ASSERT_EQ(relay.size(), 1u);
  EXPECT_TRUE(BuildRelayVoiceSlate(cast_, groups, 9.0f, 10.0f, 0.5f).empty());
  EXPECT_TRUE(BuildRelayVoiceSlate(cast_, {}, 1.0f, 10.0f, 0.5f).empty());
}

TEST_F(VoiceSelectionTest, RelayModesOrderTheCrewAndCombinationsGatherTheirUnits) {
  // Crew lines carry bit c + 1 for their slot.
  Build({{kHero, {{"A0101", 2.0f, 2}}}, {kRival, {{"A0201", 2.0f, 8}, {"D0201", 2.0f, 8}}}});
  const uint32_t crew[6] = {kHero, 0, kRival, 0, 0, 0};
  native::testing::LogCapture log;
  const std::vector<RelayEntry> relay =
      ChooseRelayVoice(table_, cast_, 1, 0, crew, 4.0f, 5.0f, 0.5f, 8, SituationBit('A'));
  EXPECT_EQ(log.Text().substr(0, 60),
            "@0> >> [2] G1300C00200 (1)\n@0> >> [0] G1300C00100 (1)\n@0> >>");
  ASSERT_EQ(relay.size(), 2u);
  EXPECT_EQ(relay[0].crewIndex, 2) << "mode 8 tries slot 2 first";
  EXPECT_EQ(relay[1].voiceId, kHero);

  // 'S' has no line: it falls back to 'D'.
  const std::vector<RelayEntry> fallback =
      ChooseRelayVoice(table_, cast_, 1, 0, crew, 1.0f, 3.0f, 0.5f, 8, SituationBit('S'));
  ASSERT_EQ(fallback.size(), 1u);
  EXPECT_EQ(VoiceCode::ToString(fallback[0].line.code), "D0201");
  EXPECT_TRUE(ChooseRelayVoice(table_, cast_, 1, 0, crew, 1.0f, 3.0f, 0.5f, 3, 1).empty())
      << "an unknown mode has no speakers";

  Build({{kHero, {{"A0101", 2.0f, 1}}}, {kRival, {{"A0201", 2.0f, 1}, {"D0201", 2.0f, 1}}}});
  const std::vector<RelayEntry> combination = ChooseCombinationVoice(
      table_, cast_, {{1, kHero}, {11, kRival}, {2, 0}}, 4.0f, 5.0f, 0.5f, SituationBit('A'));
  ASSERT_EQ(combination.size(), 2u);
  EXPECT_EQ(combination[1].unitNumber, 11);
  EXPECT_EQ(VoiceCode::ToString(combination[1].line.code), "A0201");
}

}  // namespace
}  // namespace Btl
