#include "common/source/module/flow/sampleexsview.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/source/module/flow/testsupport/sampledatafolder.h"
#include "engine/exs/exswriter.h"
#include "native/testsupport/logcapture.h"

namespace {

// A block of one part whose first sixteen animations are empty and whose
// last lists 32,767 entries; the sixteen offsets then all name the last
// animation's record, so the block's animations count over half a million
// entries among them while it holds room for a fifth of that.
std::vector<uint8_t> SharedRecordBlock() {
  Exs::FileDescription f;
  f.parts = {{"part", 0, -1}};
  f.animations.assign(16, Exs::AnimationDescription{});
  Exs::AnimationDescription big;
  big.entries.assign(32767, Exs::EntryDescription{});
  f.animations.push_back(big);
  std::vector<uint8_t> block = Exs::Encode(f);
  // After the 24-byte header: the part's offset, then the animations'.
  constexpr size_t kAnimationOffsets = 28;
  const size_t last = kAnimationOffsets + 4 * 16;
  for (size_t a = 0; a < 16; ++a) {
    for (size_t b = 0; b < 4; ++b) block[kAnimationOffsets + 4 * a + b] = block[last + b];
  }
  return block;
}

// A damaged or hostile part animation in the data folder is reported once
// and skipped; the bundled one plays.
TEST(SampleExsViewTest, AHostileBlockIsReportedOnceAndSkipped) {
  const std::vector<uint8_t> sample = testsupport::ReadBuiltSample(SampleExsView::kExsPath);
  ASSERT_GT(sample.size(), 16u);
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    bool plays;
  } cases[] = {
      {"the bundled block", sample, true},
      {"cut in half", std::vector<uint8_t>(sample.begin(), sample.begin() + sample.size() / 2),
       false},
      {"animations sharing one record of 32,767 entries", SharedRecordBlock(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::SampleDataFolder folder;
    folder.Write(SampleExsView::kExsPath, c.block);
    SampleExsView view;
    std::vector<std::string> messages;
    ASSERT_TRUE(folder.Run([&] {
      native::testing::LogCapture log;
      view.Start();
      messages = log.Messages();
    }));
    EXPECT_EQ(view.IsPlaying(), c.plays);
    view.End();
    if (c.plays) continue;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(SampleExsView::kExsPath), std::string::npos) << messages[0];
  }
}

}  // namespace
