// The item dialog on a window with the sample layout and the language's
// fonts: its message with the count and the stock before and after show
// as readable text.

#include "common/source/module/groupdispatch/groupdispatchdialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/source/system/file/zip.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/commondatamanager.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "common/source/utility/drawing/layoutanime/testsupport/textscreenfixture.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace GroupDispatch {
namespace {

using TaskTest::kFrame;

class ItemDialogOnScreenTest : public LayoutTest::TextScreenTest {
 protected:
  void SetUp() override {
    LayoutTest::TextScreenTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    WriteFile("data/language/japanese/messagestring.tbl",
              LanguageTest::BuildTable({{GroupDispatchItemDialog::kMessageId, "Use %s items?"},
                                        {108594, "Held"},
                                        {108595, "After use"}}));
    ASSERT_TRUE(Language::LoadTable("messagestring"));
    // The layouts' message ids read the table just written.
    CommonDataManager::Release();
    CommonDataManager::Initialize();
    Memory::Manager::Initialize();
    DecompressionPool::Start();
    started_ = true;
    dialog_ = std::make_unique<GroupDispatchItemDialog>();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (dialog_->UpdateLoading(kFrame)) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(dialog_->IsReady());
  }
  void TearDown() override {
    dialog_.reset();
    if (started_) {
      DecompressionPool::Stop();
      Memory::Manager::Finalize();
    }
    LayoutTest::TextScreenTest::TearDown();
  }
  // One drawn frame; the texts drawn, by node.
  std::map<std::string, LayoutAnime::DrawnText> Draw(const std::function<void()>& inspect = {}) {
    std::map<std::string, LayoutAnime::DrawnText> drawn;
    LayoutAnime::SetTextDrawObserver(
        [&drawn](const LayoutAnime::DrawnText& t) { drawn[t.node] = t; });
    Input::ButtonState buttons{};
    Input::MouseState mouse{};
    TaskUpdateParam param;
    param.buttons = &buttons;
    param.mouse = &mouse;
    param.deltaTime = 0.2f;  // a long frame ends the fade
    dialog_->Update(param);
    LayoutTest::Screen::Frame([&] { dialog_->Draw(); }, inspect);
    LayoutAnime::SetTextDrawObserver(nullptr);
    return drawn;
  }

  bool started_ = false;
  std::unique_ptr<GroupDispatchItemDialog> dialog_;
};

TEST_F(ItemDialogOnScreenTest, TheMessageAndTheCountsAreReadable) {
  dialog_->SetItemCount(3);
  dialog_->SetCountBefore(5);
  dialog_->SetCountAfter(2);
  ASSERT_TRUE(dialog_->Open());
  std::map<std::string, LayoutAnime::DrawnText> drawn;
  for (int i = 0; i < 3; ++i) drawn = Draw();
  ASSERT_TRUE(dialog_->IsOpened());
  const std::map<std::string, std::string> expected = {{"dialog_message", "Use ３ items?"},
                                                       {"before_number_of_items_text", "５"},
                                                       {"after_number_of_items_text", "２"},
                                                       {"before_label", "Held"},
                                                       {"after_label", "After use"}};
  for (const auto& [node, text] : expected) {
    SCOPED_TRACE(node);
    ASSERT_EQ(drawn.count(node), 1u);
    EXPECT_EQ(drawn[node].text, text);
    // The window shows a 400 x 240 part of the design screen: the dialog
    // is moved so that the label's box lies in its middle, and the box's
    // pixels are read. Text stands out from the commonest colour there.
    const LayoutAnime::DrawnText& box = drawn[node];
    const float dx = 200.0f - (box.left + box.right) * 0.5f;
    const float dy = 120.0f - (box.top + box.bottom) * 0.5f;
    dialog_->SetPosition({dx, dy});
    std::vector<std::array<int, 3>> pixels;
    Draw([&] {
      for (int y = static_cast<int>(box.top + dy); y < static_cast<int>(box.bottom + dy); ++y)
        for (int x = static_cast<int>(box.left + dx); x < static_cast<int>(box.right + dx); ++x)
          if (x >= 0 && y >= 0 && x < LayoutTest::Screen::kWidth && y < LayoutTest::Screen::kHeight)
            pixels.push_back(LayoutTest::Screen::Pixel(x, y));
    });
    dialog_->SetPosition({0.0f, 0.0f});
    ASSERT_FALSE(pixels.empty());
    std::map<std::array<int, 3>, int> counts;
    for (const auto& p : pixels) ++counts[p];
    const std::array<int, 3> common =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
          return a.second < b.second;
        })->first;
    const auto standsOut = std::count_if(pixels.begin(), pixels.end(), [&](const auto& p) {
      for (int c = 0; c < 3; ++c)
        if (std::abs(p[c] - common[c]) > 60) return true;
      return false;
    });
    EXPECT_GE(standsOut, std::max<int64_t>(8, static_cast<int64_t>(pixels.size()) / 50))
        << "of " << pixels.size() << " pixels";
  }
}

}  // namespace
}  // namespace GroupDispatch
