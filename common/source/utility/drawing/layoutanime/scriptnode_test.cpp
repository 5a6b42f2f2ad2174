#include "common/source/utility/drawing/layoutanime/scriptnode.h"

#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "common/source/utility/drawing/layoutanime/scriptstring.h"
#include "common/source/utility/drawing/layoutanime/testsupport/textscreenfixture.h"
#include "native/testsupport/logcapture.h"

namespace LayoutAnime {
namespace {

using LayoutTest::Screen;
using TMap::ScriptString;
namespace Pb = LayoutAnimakerPb;

class ScriptTextTest : public LayoutTest::TextScreenTest {
 protected:
  static ScriptString Make(const char* text, std::vector<int32_t> variables = {}, int font = 2) {
    return ScriptString(text, font, 0, 0, 400, 240, 0, 0, true, false, false, variables);
  }
  static bool Bright(const std::array<int, 3>& p) { return p[0] + p[1] + p[2] > 450; }
};

TEST_F(ScriptTextTest, EscapesExpandIntoRunsBytesAndLines) {
  struct Case {
    const char* text;
    std::string laidOut;
    int runs;
    int lines;
  };
  const Case cases[] = {
      {"A$$B", "A$B", 1, 1},      {"A\nB", "A B", 2, 2},
      {"A$cFF0000Z", "AZ", 2, 1}, {"$cFF0000$o00FF00Z", "Z", 1, 1},  // the empty run is dropped
      {"A$b01B", "AB", 3, 1},                                        // text, icon, text
      {"A$dB", "AB", 2, 1},       {"$s100A$eB", "AB", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ScriptString s = Make(c.text);
    EXPECT_EQ(s.GetLaidOutText(), c.laidOut);
    EXPECT_EQ(static_cast<int>(s.GetRuns().size()), c.runs);
    EXPECT_EQ(s.GetLineCount(), c.lines);
    EXPECT_EQ(s.GetRevealTimes().size(), c.laidOut.size());
  }
  ScriptString colored = Make("A$c11223380B");
  EXPECT_FLOAT_EQ(colored.GetRuns()[1].color[0], float(0x11) / 255);
  EXPECT_FLOAT_EQ(colored.GetRuns()[1].color[3], float(0x80) / 255);
  EXPECT_FALSE(Make("A$eB").HasEndMark());
  EXPECT_TRUE(Make("AB").HasEndMark());
  ScriptString icon = Make("A$b01B");
  EXPECT_EQ(icon.GetRuns()[1].icon, 1);
  EXPECT_EQ(icon.GetRuns()[1].iconId, 1);
  EXPECT_FLOAT_EQ(icon.GetRuns()[1].rect[2] - icon.GetRuns()[1].rect[0], 44.0f * 1.2f)
      << "font 2 draws icons at 1.2";
  ScriptString slow = Make("$s100AB");
  EXPECT_EQ(slow.GetRevealTimes(), (std::vector<int32_t>{0, 100}));
}

TEST_F(ScriptTextTest, VariablesComeFromTheListThenFromTheGameAndPrintAsFullWidthDigits) {
  ScriptString s = Make("$i0:$i1", {7});
  // Japanese prints full-width digits; the second value is index + 10
  // without a running script.
  EXPECT_EQ(s.GetLaidOutText(), "\xEF\xBC\x97:\xEF\xBC\x91\xEF\xBC\x91");
  EXPECT_EQ(s.GetVariables(), (std::vector<int32_t>{7, 11}));
  TMap::GetScriptStringHooks().scriptVariable = [](int n) { return n * 100 + 5; };
  ScriptString hooked = Make("$i3");
  TMap::GetScriptStringHooks().scriptVariable = nullptr;
  EXPECT_EQ(hooked.GetLaidOutText(), "\xEF\xBC\x93\xEF\xBC\x90\xEF\xBC\x95");
}

TEST_F(ScriptTextTest, CharactersOfOneToFourBytesTakeOneDelayAndOneOrTwoColumns) {
  struct Case {
    const char* text;
    int wrap;
    std::string laidOut;
    std::vector<int32_t> times;
  };
  const Case cases[] = {
      // A four-byte character is one character: one reveal time for its
      // bytes, two columns.
      {"A\xF0\x9F\x98\x80"
       "B",
       0,
       "A\xF0\x9F\x98\x80"
       "B",
       {0, 35, 35, 35, 35, 70}},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
       3,
       "\xF0\x9F\x98\x80\xF0\x9F\x98\x80 ",
       {0, 0, 0, 0, 35, 35, 35, 35, 70}},
      {"\xC3\xA9\xE3\x81\x82", 0, "\xC3\xA9\xE3\x81\x82", {0, 0, 35, 35, 35}},
      // A character cut off by the end of the text is left out.
      {"A\xF0\x9F", 0, "A", {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.laidOut);
    ScriptString s = Make(c.text);
    if (c.wrap > 0) s.SetWrapColumns(c.wrap);
    EXPECT_EQ(s.GetLaidOutText(), c.laidOut);
    EXPECT_EQ(s.GetRevealTimes(), c.times);
  }
}

TEST_F(ScriptTextTest, LongTextsAndExpandedGlyphStringsStayInsideTheTextAndEndOnACharacter) {
  std::string wide;
  for (int i = 0; i < 400; ++i) wide += "\xE3\x81\x82";  // 1200 bytes
  std::string glyphs;
  for (int i = 0; i < 250; ++i) glyphs += "$b92";  // each expands to 11 bytes
  std::string emoji = "A";
  for (int i = 0; i < 300; ++i) emoji += "\xF0\x9F\x98\x80";
  for (const std::string& text : {wide, glyphs, emoji}) {
    native::testing::LogCapture log;
    ScriptString s = Make(text.c_str());
    const std::string& out = s.GetLaidOutText();
    EXPECT_LT(out.size(), 1024u);
    EXPECT_EQ(s.GetRevealTimes().size(), out.size());
    ASSERT_FALSE(out.empty());
    // The last character is whole.
    size_t lead = out.size() - 1;
    while (lead > 0 && (static_cast<uint8_t>(out[lead]) & 0xC0) == 0x80) --lead;
    EXPECT_EQ(lead + static_cast<size_t>(TMap::Utf8Length(static_cast<uint8_t>(out[lead]))),
              out.size());
  }
}

TEST_F(ScriptTextTest, AScriptVariableKeepsItsWholeValueAcrossARelayout) {
  TMap::GetScriptStringHooks().scriptVariable = [](int) { return 300; };
  ScriptString s = Make("$i1");
  TMap::GetScriptStringHooks().scriptVariable = [](int) { return 5; };  // asked once only
  const std::string threeHundred = "\xEF\xBC\x93\xEF\xBC\x90\xEF\xBC\x90";
  EXPECT_EQ(s.GetLaidOutText(), threeHundred);
  s.SetWrapColumns(40);
  TMap::GetScriptStringHooks().scriptVariable = nullptr;
  EXPECT_EQ(s.GetLaidOutText(), threeHundred);
  EXPECT_EQ(s.GetVariables(), (std::vector<int32_t>{300}));
}

TEST_F(ScriptTextTest, CollectedVariablesFollowEachDollarIAndItsOneDigit) {
  TMap::GetScriptStringHooks().scriptVariable = [](int n) { return n * 2; };
  EXPECT_EQ(TMap::CollectScriptVariables("$i1 x $i23 $$i4 $i $iA $i9"),
            (std::vector<int32_t>{2, 4, 18}));
  TMap::GetScriptStringHooks().scriptVariable = nullptr;
  EXPECT_EQ(TMap::CollectScriptVariables("$i1$i2"), (std::vector<int32_t>{-1, -1}));
  EXPECT_TRUE(TMap::CollectScriptVariables(nullptr).empty());
}

TEST_F(ScriptTextTest, APageStartsWithAnEllipsisOnlyForOneToThreeOfThem) {
  const std::string e = "\xE2\x80\xA6";
  const std::pair<std::string, bool> cases[] = {
      {e, true},
      {e + e + "A", true},
      {e + e + e, true},
      {e + e + e + "AB", true},
      {e + e + e + e, false},
      {"A" + e, false},
      {"", false},
  };
  for (const auto& [text, starts] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Make(text.c_str()).StartsWithEllipsis(), starts);
  }
}

TEST_F(ScriptTextTest, WrongEscapesFontsAndLengthsAreReportedAndTheTextStillLaysOut) {
  struct Case {
    const char* text;
    int font;
    const char* message;
    std::string laidOut;
  };
  const std::string longText(1100, 'a');
  const Case cases[] = {
      {"A$qB", 2, "$の後に対応していない文字(q)", "AqB"},
      {"$c12345zA", 2, "6桁もしくは8桁ではありません", "zA"},
      {"AB", 9, "fontID 9は存在しません", "AB"},
      {"$b55A", 2, "定義されていないTextureId(55)", "A"},
      {longText.c_str(), 2, "最大値を超えています。(1100 byte)", std::string(1023, 'a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    native::testing::LogCapture log;
    ScriptString s = Make(c.text, {}, c.font);
    EXPECT_NE(log.Text().find(c.message), std::string::npos) << log.Text();
    EXPECT_EQ(s.GetLaidOutText(), c.laidOut);
  }
  // Five digits are read as the eight-digit value 000ABCDE.
  native::testing::LogCapture log;
  ScriptString five = Make("A$cABCDEZ");
  ASSERT_EQ(five.GetRuns().size(), 2u);
  const float expected[4] = {0.0f, float(0x0A) / 255, float(0xBC) / 255, float(0xDE) / 255};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(five.GetRuns()[1].color[i], expected[i]) << i;
}

// Each character shows once the reveal clock passes its time; the player's
// message speed (option byte 23) scales the clock, fast-forward triples it
// and the fastest speed shows everything at once. A run of ellipses is
// typed five times slower, and "$d" brings a "$s" delay back.
TEST_F(ScriptTextTest, TheRevealUncoversCharactersByTheirTimesAtThePlayersSpeed) {
  const std::string e = "\xE2\x80\xA6";
  EXPECT_EQ(Make((e + e + "A").c_str()).GetRevealTimes(),
            (std::vector<int32_t>{0, 0, 0, 175, 175, 175, 350}));
  EXPECT_EQ(Make("$s100A$dBC").GetRevealTimes(), (std::vector<int32_t>{0, 100, 135}));

  struct Case {
    uint8_t speed;
    bool fast;
    int32_t visible;  // of "ABCD" (0, 35, 70, 105 ms) after 50 ms
  };
  const Case cases[] = {{0, false, 1}, {1, false, 2}, {2, false, 3}, {1, true, 4}, {3, false, 4}};
  static uint8_t speed = 1;
  TMap::GetScriptStringHooks().optionByte = [](int index) -> uint8_t {
    return index == 23 ? speed : 0;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.speed) + (c.fast ? " fast" : ""));
    speed = c.speed;
    ScriptString s("ABCD", 2, 0, 0, 400, 240, 0, 0, false, false, false, {});
    EXPECT_EQ(s.visibleCount, 0);
    s.UpdateReveal(0.05f, c.fast);
    EXPECT_EQ(s.visibleCount, c.visible);
  }
  TMap::GetScriptStringHooks().optionByte = nullptr;

  ScriptString s("ABCD", 2, 0, 0, 400, 240, 0, 0, false, false, false, {});
  s.UpdateReveal(0.05f, false);
  EXPECT_FALSE(s.RevealAll()) << "the rest was hidden";
  EXPECT_EQ(s.visibleCount, 4);
  EXPECT_TRUE(s.RevealAll());
  EXPECT_EQ(s.visibleCount, 4);
}

TEST_F(ScriptTextTest, WrapColumnsBreakLinesAndKeepTheVariablesFound) {
  ScriptString s = Make("ABCDEFGH$i0");
  EXPECT_EQ(s.GetLineCount(), 1);
  const float whole = s.GetLineWidth(0);
  s.SetWrapColumns(4);
  EXPECT_EQ(s.GetLineCount(), 3);
  EXPECT_LT(s.GetLineWidth(0), whole);
  EXPECT_EQ(s.GetVariables(), (std::vector<int32_t>{10}));
  s.SetWrapColumns(0);  // ignored
  EXPECT_EQ(s.GetLineCount(), 3);
}

TEST_F(ScriptTextTest, ANodeShowsItsMessageWithAGlyphAtTheTopLeftOfItsAreaUnlessCentred) {
  // Alignments 2 and 2 mean left and top; 1 and 1 centre.
  Pb::TextParameter* left = AddText(Pb::Script, "left", 20, 20, 360, 90);
  left->set_text("AB$b01");
  left->set_align_x(Pb::ALIGN_RIGHT);
  left->set_align_y(Pb::ALIGN_BOTTOM);
  Pb::TextParameter* centred = AddText(Pb::Script, "centred", 20, 130, 360, 90);
  centred->set_text("AB");
  centred->set_align_x(Pb::ALIGN_HMIDDLE);
  centred->set_align_y(Pb::ALIGN_VMIDDLE);
  Build();
  auto* node = AsNodeOfClass<LayoutNodeScript>(layout_->FindNode("left"));
  ASSERT_NE(node, nullptr);
  EXPECT_GT(node->GetLineWidth(0), 44.0f) << "two letters and a glyph";
  int leftTop = 0, leftRest = 0, centre = 0, centredLeft = 0;
  DrawFrame();
  DrawFrame([&] {
    leftTop = Count(20, 20, 140, 80, [](auto p) { return Bright(p); });
    leftRest = Count(240, 20, 380, 110, [](auto p) { return Bright(p); });
    centre = Count(160, 140, 240, 210, [](auto p) { return Bright(p); });
    centredLeft = Count(20, 130, 120, 220, [](auto p) { return Bright(p); });
  });
  EXPECT_GT(leftTop, 50);
  EXPECT_EQ(leftRest, 0);
  EXPECT_GT(centre, 50);
  EXPECT_EQ(centredLeft, 0);

  // A wrap of 0 shows the whole message on one line; past 1 column the
  // line breaks after the character that went over (the glyph moves down).
  node->visibleLength = 0;
  const float one = node->GetLineWidth(0);
  node->visibleLength = 1;
  EXPECT_LT(node->GetLineWidth(0), one);
}

// Every frame shows the node's text as its inputs are that frame: a
// change of the text, the variables or the wrap shows the frame it is
// made, a frame with nothing changed shows the same, and a value the
// text asks of the running game (a condition limit) shows as the game
// answers it that frame.
TEST_F(ScriptTextTest, EachFrameShowsTheTextOfItsInputsAndTheGamesAnswers) {
  AddText(Pb::Script, "n", 20, 20, 360, 200)->set_text("AB$i0");
  Build();
  auto* node = AsNodeOfClass<LayoutNodeScript>(layout_->FindNode("n"));
  ASSERT_NE(node, nullptr);
  std::vector<DrawnText> drawn;
  SetScriptTextDrawObserver([&drawn](const DrawnText& text) {
    if (text.node == "n") drawn.push_back(text);
  });
  // The game's answers: a condition limit and the script variables.
  static int answer = 0;
  TMap::GetScriptStringHooks().conditionLimits = [](int, int* first, int* second) {
    *first = answer;
    *second = 0;
    return true;
  };
  TMap::GetScriptStringHooks().scriptVariable = [](int) { return answer; };
  struct Restore {
    ~Restore() {
      TMap::GetScriptStringHooks().conditionLimits = nullptr;
      TMap::GetScriptStringHooks().scriptVariable = nullptr;
      SetScriptTextDrawObserver(nullptr);
    }
  } restore;
  struct Step {
    const char* text;
    std::vector<int32_t> variables;
    int32_t wrap;
    int answer;
  };
  const Step steps[] = {
      {"AB$i0", {7}, 0, 0}, {"AB$i0", {7}, 0, 0}, {"AB$i0", {8}, 0, 0},    {"CD$i0", {8}, 0, 0},
      {"ABCDEF", {}, 0, 0}, {"ABCDEF", {}, 2, 0}, {"ABCDEF", {}, 0, 0},    {"T$t1", {}, 0, 3},
      {"T$t1", {}, 0, 4},   {"T$t1", {}, 0, 4},   {"AB$i0$i1", {7}, 0, 5}, {"AB$i0$i1", {7}, 0, 6},
  };
  float unwrappedHeight = 0.0f;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const Step& step = steps[i];
    SCOPED_TRACE(testing::Message() << "step " << i);
    node->ApplyText(step.text);
    node->variables = step.variables;
    node->visibleLength = step.wrap;
    answer = step.answer;
    drawn.clear();
    DrawFrame();
    ASSERT_EQ(drawn.size(), 1u);
    ScriptString expected = Make(step.text, step.variables);
    if (step.wrap > 0) expected.SetWrapColumns(step.wrap);
    EXPECT_EQ(drawn[0].text, expected.GetLaidOutText());
    const float height = drawn[0].bottom - drawn[0].top;
    if (i == 4) {
      unwrappedHeight = height;
    } else if (i == 5) {
      EXPECT_GT(height, unwrappedHeight) << "more lines";
    } else if (i == 6) {
      EXPECT_EQ(height, unwrappedHeight);
    }
  }
}

}  // namespace
}  // namespace LayoutAnime
