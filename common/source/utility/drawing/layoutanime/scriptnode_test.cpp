#include "common/source/utility/drawing/layoutanime/scriptnode.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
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
  static ScriptString Make(const char* text, std::vector<uint8_t> variables = {}, int font = 2) {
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
  EXPECT_EQ(s.GetVariables(), (std::vector<uint8_t>{7, 11}));
  TMap::GetScriptStringHooks().scriptVariable = [](int n) { return n * 100 + 5; };
  ScriptString hooked = Make("$i3");
  TMap::GetScriptStringHooks().scriptVariable = nullptr;
  EXPECT_EQ(hooked.GetLaidOutText(), "\xEF\xBC\x93\xEF\xBC\x90\xEF\xBC\x95");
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
}

TEST_F(ScriptTextTest, WrapColumnsBreakLinesAndKeepTheVariablesFound) {
  ScriptString s = Make("ABCDEFGH$i0");
  EXPECT_EQ(s.GetLineCount(), 1);
  const float whole = s.GetLineWidth(0);
  s.SetWrapColumns(4);
  EXPECT_EQ(s.GetLineCount(), 3);
  EXPECT_LT(s.GetLineWidth(0), whole);
  EXPECT_EQ(s.GetVariables(), (std::vector<uint8_t>{10}));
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

}  // namespace
}  // namespace LayoutAnime
