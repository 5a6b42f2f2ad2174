// Typed node lookups on a package loaded from the sample data, and the
// do-nothing nodes failed lookups answer.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/effecttextnode.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "common/source/utility/drawing/layoutanime/nodefactory.h"
#include "common/source/utility/drawing/layoutanime/scriptnode.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/splitnodes.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/testsupport/packagefixture.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/samplelayouts.h"

namespace {

namespace Pb = LayoutAnimakerPb;
using LayoutAnime::LayAniPackage;
using LayoutAnime::LayoutNodeBase;
using native::testing::LogCapture;

constexpr const char* kTitle = LayoutSample::kTitleLayoutName;

class NodeLookupTest : public LayoutTest::PackageTest {
 protected:
  void SetUp() override {
    PackageTest::SetUp();
    manager_.AddLayoutFile(LayoutSample::kSamplePackagePath);
    ASSERT_TRUE(Settle("sample_ui"));
    package_ = manager_.FindPackage("sample_ui");
    ASSERT_NE(package_, nullptr);
    ASSERT_TRUE(package_->IsReady());
  }

  static std::string Missing(const char* tag, const char* layout, const char* node) {
    return std::string("指定のレイアウト・ノードが見つかりません[") + tag + "]。Layout:" + layout +
           " Node:" + node + "\n";
  }

  LayAniPackage* package_ = nullptr;
};

TEST_F(NodeLookupTest, LookupsAnswerNodesOfTheirClassAndPrintTheirTagOtherwise) {
  using Lookup = std::function<LayoutNodeBase*(const char*, const char*)>;
  const LayAniPackage* p = package_;
  const Lookup base = [p](const char* l, const char* n) { return p->GetNodeBase(l, n); };
  const Lookup folder = [p](const char* l, const char* n) { return p->GetNodeFolder(l, n); };
  const Lookup root = [p](const char* l, const char* n) { return p->GetNodeRoot(l, n); };
  const Lookup loop = [p](const char* l, const char* n) { return p->GetNodeLoop(l, n); };
  const Lookup choice = [p](const char* l, const char* n) { return p->GetNodeSwitch(l, n); };
  const Lookup rect = [p](const char* l, const char* n) { return p->GetNodeFillRect(l, n); };
  const Lookup polygon = [p](const char* l, const char* n) { return p->GetNodePolygon(l, n); };
  const Lookup external = [p](const char* l, const char* n) { return p->GetNodeExternal(l, n); };
  const Lookup button = [p](const char* l, const char* n) { return p->GetNodeButton(l, n); };
  const Lookup toggle = [p](const char* l, const char* n) { return p->GetNodeToggleButton(l, n); };
  const Lookup sprite = [p](const char* l, const char* n) { return p->GetNodeSprite(l, n); };
  const Lookup glyph = [p](const char* l, const char* n) { return p->GetNodeController(l, n); };
  const Lookup text = [p](const char* l, const char* n) { return p->GetNodeText(l, n); };
  const Lookup number = [p](const char* l, const char* n) { return p->GetNodeNumber(l, n); };
  const Lookup hMiddle = [p](const char* l, const char* n) {
    return p->GetNodeHMiddleExtend(l, n);
  };
  const Lookup vMiddle = [p](const char* l, const char* n) {
    return p->GetNodeVMiddleExtend(l, n);
  };
  const Lookup middle = [p](const char* l, const char* n) { return p->GetNodeMiddleExtend(l, n); };
  const Lookup effect = [p](const char* l, const char* n) { return p->GetNodeEffectText(l, n); };
  const Lookup script = [p](const char* l, const char* n) { return p->GetNodeScript(l, n); };
  struct Case {
    const Lookup* lookup;
    const char* layout;
    const char* node;
    const char* tag;  // null: found
  };
  const Case cases[] = {
      {&base, kTitle, "logo", nullptr},  // any node
      {&base, kTitle, "nothing", "GetNodeBase"},
      {&folder, kTitle, "ok_button", nullptr},  // a button is a folder
      {&folder, kTitle, "dots", nullptr},       // so is a loop
      {&folder, kTitle, "logo", "GetNodeFolder"},
      {&root, kTitle, kTitle, nullptr},
      {&root, kTitle, "panel", "LayoutNodeRoot"},
      {&loop, kTitle, "dots", nullptr},
      {&loop, kTitle, "mode", "GetNodeLoop"},  // a switch is no loop
      {&choice, kTitle, "mode", nullptr},
      {&rect, kTitle, "backdrop", nullptr},
      {&polygon, kTitle, "marker", nullptr},
      {&polygon, kTitle, "backdrop", "GetNodePolygon"},
      {&external, kTitle, "embedded", nullptr},
      {&loop, "no_such_layout", "dots", "GetNodeLoop"},
      {&external, nullptr, nullptr, "GetNodeExternal"},
      {&button, kTitle, "ok_button", nullptr},
      {&button, kTitle, "sound_toggle", "GetNodeButton"},
      {&toggle, kTitle, "sound_toggle", nullptr},
      {&toggle, kTitle, "ok_button", "GetNodeToggleButton"},
      {&sprite, kTitle, "logo", nullptr},
      {&sprite, kTitle, "score", "GetNodeSprite"},  // a number is no plain sprite
      {&sprite, kTitle, "box", "GetNodeSprite"},
      {&glyph, kTitle, "confirm_glyph", nullptr},
      {&glyph, kTitle, "logo", "GetNodeController"},
      {&text, kTitle, "caption", nullptr},
      {&text, kTitle, "glow_title", "GetNodeText"},  // an effect text is no text
      {&number, kTitle, "score", nullptr},
      {&number, kTitle, "logo", "GetNodeNumber"},
      {&hMiddle, kTitle, "bar", nullptr},
      {&hMiddle, kTitle, "column", "GetNodeHMiddleExtend"},
      {&vMiddle, kTitle, "column", nullptr},
      {&vMiddle, kTitle, "frame", "GetNodeVMiddleExtend"},
      {&middle, kTitle, "frame", nullptr},
      {&middle, kTitle, "bar", "GetNodeMiddleExtend"},
      {&effect, kTitle, "glow_title", nullptr},
      {&effect, kTitle, "caption", "GetNodeEffectText"},  // a plain text has no effect
      {&script, kTitle, "script_text", nullptr},
      {&script, kTitle, "caption", "GetNodeScript"},
  };
  const size_t layouts = package_->GetLayouts().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.node != nullptr ? c.node : "(null)") + " / " +
                 (c.tag != nullptr ? c.tag : "found"));
    LogCapture log;
    LayoutNodeBase* node = (*c.lookup)(c.layout, c.node);
    ASSERT_NE(node, nullptr);
    if (c.tag == nullptr) {
      EXPECT_EQ(node->GetLayout(), package_->FindLayout(c.layout));
      EXPECT_STREQ(node->GetName(), c.node);
      EXPECT_EQ(log.Text(), "");
    } else {
      EXPECT_EQ(node->GetLayout(), nullptr) << "the do-nothing node";
      EXPECT_EQ(node->GetItem(), nullptr);
      EXPECT_EQ(log.Text(), Missing(c.tag, c.layout != nullptr ? c.layout : "",
                                    c.node != nullptr ? c.node : ""));
    }
  }
  EXPECT_EQ(package_->GetLayouts().size(), layouts) << "a missing layout is not added";
}

TEST_F(NodeLookupTest, EveryFailedLookupOfAClassAnswersTheSameDoNothingNode) {
  LogCapture log;
  LayoutAnime::LayoutNodeLoop* first = package_->GetNodeLoop(kTitle, "missing");
  LayoutAnime::LayoutNodeLoop* second = package_->GetNodeLoop("other", "mode");
  EXPECT_EQ(first, second);
  EXPECT_EQ(static_cast<LayoutNodeBase*>(package_->GetNodeFolder(kTitle, "missing")),
            package_->GetNodeBase(kTitle, "missing"));
  EXPECT_NE(static_cast<LayoutNodeBase*>(package_->GetNodeFillRect(kTitle, "missing")),
            static_cast<LayoutNodeBase*>(package_->GetNodePolygon(kTitle, "missing")));

  // What a screen stores in it stays, and it ignores what it cannot hold.
  int calls = 0;
  first->SetItemCallback([&](LayoutAnime::LayoutNodeFolder*) { ++calls; });
  first->SetLoopCount(3, true);
  first->SetVisible(true, true);
  EXPECT_EQ(second->GetLoopCount(), 0);
  EXPECT_FALSE(second->IsVisible());
  second->CallItemCallback();
  EXPECT_EQ(calls, 0) << "a do-nothing loop has no item to fill";
  LayoutAnime::LayoutNodeFillRect* rect = package_->GetNodeFillRect(kTitle, "missing");
  rect->SetSize(10.0f, 10.0f, true);
  EXPECT_EQ(rect->GetSize().width, 0.0f);
  LayoutAnime::NodeRenderContext context;
  EXPECT_EQ(rect->Draw(&context, nullptr), nullptr);

  // Every failed button lookup answers one node, which never calls what a
  // screen stored in it.
  LayoutAnime::LayoutNodeButton* button = package_->GetNodeButton(kTitle, "missing");
  button->SetClickCallback([&](LayoutAnime::LayoutNodeButton*, unsigned) { ++calls; });
  EXPECT_EQ(package_->GetNodeButton(kTitle, "gone"), button);
  button->UpdatePointer({0, 0, 1e6f, 1e6f});
  EXPECT_EQ(calls, 0);
}

// A leaf that records its name when drawn, in the builder's Text row.
std::vector<std::string>& DrawnTexts() {
  static std::vector<std::string> drawn;
  return drawn;
}

class RecordingText : public LayoutAnime::LayoutNodePlain {
 public:
  RecordingText(LayoutAnime::LayAniObject* layout, Pb::BaseItem* item, int32_t type)
      : LayoutNodePlain(layout, item, type) {}
  dav::RenderNode* Draw(LayoutAnime::NodeRenderContext* context,
                        LayoutAnime::LayoutTexture*) override {
    DrawnTexts().push_back(GetName());
    return context->parent;
  }
};

class ExternalDrawTest : public LayoutTest::PackageTest {
 protected:
  void SetUp() override {
    PackageTest::SetUp();
    DrawnTexts().clear();
    ASSERT_TRUE(LayoutAnime::ReplaceNodeClass(
        Pb::Text,
        {LayoutAnime::kNodeText,
         [](LayoutAnime::LayAniObject* layout, Pb::BaseItem* item,
            int32_t type) -> LayoutNodeBase* { return new RecordingText(layout, item, type); }},
        &previous_));
  }
  void TearDown() override {
    PackageTest::TearDown();
    LayoutAnime::ReplaceNodeClass(Pb::Text, previous_);
  }
  LayoutAnime::NodeClass previous_{};
};

TEST_F(ExternalDrawTest, AnExternalNodeDrawsItsPackagesLayoutInTimeWithItsHost) {
  manager_.AddLayoutFile(LayoutSample::kSamplePackagePath);
  ASSERT_TRUE(Settle("sample_ui"));
  LayAniPackage* package = manager_.FindPackage("sample_ui");
  ASSERT_TRUE(package->IsReady());
  LayoutAnime::LayoutNodeExternal* external = package->GetNodeExternal(kTitle, "embedded");
  ASSERT_NE(external->GetPackage(), nullptr);
  LayoutAnime::LayAniObject* grafted = external->GetLayout(nullptr);
  ASSERT_NE(grafted, nullptr);
  EXPECT_EQ(grafted->GetName(), LayoutSample::kEmbedLayoutName);

  int calls = 0;
  external->SetItemCallback([&](LayoutAnime::LayoutNodeFolder* node) {
    EXPECT_EQ(node, external);
    ++calls;
  });
  package->SetFrame(12, kTitle);
  package->FindLayout(kTitle)->Draw(package->GetTextures(), package);
  EXPECT_EQ(calls, 1);
  // The grafted layout's text is drawn as part of the host's tree, at the
  // host's frame, with the value the item hands it.
  EXPECT_EQ(std::count(DrawnTexts().begin(), DrawnTexts().end(), "embed_text"), 1);
  EXPECT_NEAR(grafted->GetCurrentFrame(), 12.0f, 1e-3f);
  EXPECT_EQ(grafted->GetExternalValue(), 7);
}

}  // namespace
