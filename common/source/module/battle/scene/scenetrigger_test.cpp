// Trigger and chapter nodes played on the scene clock of a real manager.

#include "common/source/module/battle/scene/scenetrigger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/scenemanager.h"
#include "common/source/module/battle/scene/sceneresource.h"
#include "common/source/module/battle/scene/sceneutil.h"
#include "common/source/module/battle/scene/testsupport/drawsuite.h"
#include "common/source/module/battle/scene/testsupport/scenebuilder.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "engine/renderer/drawmanager.h"
#include "native/testsupport/logcapture.h"

namespace Scene {
namespace {

using testing::AddNode;
using testing::MakeRoot;
using testing::SetUpScene;

constexpr float kFrame = 1.0f / 30.0f;

std::vector<int> g_uiKinds;
std::vector<std::string> g_calls;

void RecordUi(int kind) { g_uiKinds.push_back(kind); }
void RecordEnd() { g_calls.push_back("end"); }
int RecordResult() {
  g_calls.push_back("result");
  return 0;
}

void Listen(SceneResource& resource) {
  g_uiKinds.clear();
  g_calls.clear();
  resource.SetUiTriggerCallback(&RecordUi);
  resource.SetEndCallback(&RecordEnd);
  resource.SetResultCallback(&RecordResult);
}

// A UI trigger of a raw kind value, also one the file format's enumeration
// does not name (kept among the unknown fields, as a file would hold it).
void SetUiKind(SceneEditorPb::BaseNode* trigger, uint32_t kind) {
  SceneEditorPb::UITriggerNode* message = trigger->mutable_ui_trigger_node();
  if (SceneEditorPb::UiTriggerKind_IsValid(static_cast<int>(kind))) {
    message->set_ui_trigger_kind(static_cast<SceneEditorPb::UiTriggerKind>(kind));
    return;
  }
  std::string bytes = "\xC0\x3E";  // field 1000, varint
  for (; kind >= 0x80; kind >>= 7) bytes += static_cast<char>((kind & 0x7F) | 0x80);
  bytes += static_cast<char>(kind);
  message->mutable_unknown_fields()->append(bytes);
}

TEST(SceneChapterTest, ChaptersEndTheSceneOnceAndTheResultChapterAsksForTheResultFirst) {
  struct Case {
    const char* what;
    std::vector<int> kinds;  // chapters, each starting at its entry of `starts`
    std::vector<int> starts;
    int endsAtFrame;  // the frame whose advance first reports, -1 never
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"end chapter", {83}, {4}, 4, {"end"}},
      {"result chapter", {84}, {6}, 6, {"result", "end"}},
      {"two end chapters: the first ends", {83, 83}, {7, 3}, 3, {"end"}},
      {"a chapter after the scene's last frame", {83}, {40}, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SceneEditorPb::SceneManager scene;
    SceneEditorPb::BaseNode* root = MakeRoot(scene, 20);
    for (size_t i = 0; i < c.kinds.size(); ++i) {
      AddNode(root, c.kinds[i], "chapter" + std::to_string(i), c.starts[i], 5);
    }
    auto played = SetUpScene(scene);
    ASSERT_NE(played, nullptr);
    EXPECT_NE(dynamic_cast<SceneEndChapter*>(played->manager->FindNodeByName("chapter0")), nullptr);
    Listen(played->resource);
    int reported = -1;
    for (int frame = 0; frame <= 25; ++frame) {
      played->manager->Advance(kFrame);
      if (reported < 0 && !g_calls.empty()) reported = frame;
    }
    EXPECT_EQ(reported, c.endsAtFrame);
    EXPECT_EQ(g_calls, c.calls);
    // A restart clears the chapters and the manager's latches.
    g_calls.clear();
    played->manager->Start();
    for (int frame = 0; frame <= 25; ++frame) played->manager->Advance(kFrame);
    EXPECT_EQ(g_calls, c.calls);
  }
}

TEST(SceneChapterTest, AChapterReachedWhileAVoicePlaysEndsTheSceneOnlyOnceItIsSilent) {
  ScriptTest::DataFolder folder;  // the sound system's channels
  SceneEditorPb::SceneManager scene;
  AddNode(MakeRoot(scene, 30), 84, "result", 2, 5);
  auto played = SetUpScene(scene);
  ASSERT_NE(played, nullptr);
  Listen(played->resource);
  Sound::Specific::Voice& voice = Sound::Specific::GetVoice();
  const int channel = voice.PlayFile("data/sound/voice/line.hqa");
  ASSERT_GE(channel, 0);
  EXPECT_TRUE(IsAnyVoicePlaying());
  for (int frame = 0; frame < 10; ++frame) played->manager->Advance(kFrame);
  // The result is asked for at once; the end waits for the voice.
  EXPECT_EQ(g_calls, std::vector<std::string>{"result"});
  voice.StopAll();
  EXPECT_FALSE(IsAnyVoicePlaying());
  played->manager->Advance(kFrame);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"result", "end"}));
  Sound::Finalize();
}

TEST(SceneChapterTest, StopTriggersAreBuiltAsMarkersTheManagerFinds) {
  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* root = MakeRoot(scene, 30);
  AddNode(root, 90, "in", 5);
  AddNode(root, 91, "out", 12);
  auto played = SetUpScene(scene);
  ASSERT_NE(played, nullptr);
  EXPECT_NE(dynamic_cast<SceneStopInTrigger*>(played->manager->FindNodeByName("in")), nullptr);
  EXPECT_NE(dynamic_cast<SceneStopOutTrigger*>(played->manager->FindNodeByName("out")), nullptr);
  EXPECT_EQ(played->manager->FindNodeByName("out")->GetAbsoluteStartFrame(), 12);
}

// UI triggers fire from the draw traversal: a window and the draw manager
// give the scene its layers.
class SceneUiTriggerTest : public testing::DrawSuiteTest {
 protected:
  static void SetUpTestSuite() { OpenDisplay(320, 180, "battle scene triggers"); }
  static void TearDownTestSuite() { CloseDisplay(); }
};

TEST_F(SceneUiTriggerTest, ATriggerCallsTheListenerOncePerPlayWithItsRawKind) {
  native::testing::LogCapture log;
  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* root = MakeRoot(scene, 30);
  SetUiKind(AddNode(root, 86, "slide out", 3, 5), 5);
  SceneEditorPb::BaseNode* odd = AddNode(root, 86, "odd", 6, 5);
  SetUiKind(odd, 7);
  AddNode(odd, 3, "child");
  SetUiKind(AddNode(root, 86, "late", 40, 5), 2);  // after the last frame
  auto played = SetUpScene(scene);
  ASSERT_NE(played, nullptr);
  Listen(played->resource);
  played->resource.SetUiTriggerCallback(nullptr);
  auto playFrames = [&](int count) {
    for (int i = 0; i < count; ++i) {
      played->manager->Advance(kFrame);
      played->manager->Draw();
    }
  };
  // Without a listener nothing fires and nothing is printed; the triggers
  // try again once one listens.
  playFrames(4);
  EXPECT_TRUE(g_uiKinds.empty());
  played->resource.SetUiTriggerCallback(&RecordUi);
  playFrames(36);
  EXPECT_EQ(g_uiKinds, (std::vector<int>{5, 7}));
  EXPECT_EQ(log.Messages(), (std::vector<std::string>{"UI trigger will call : SlideOut\n",
                                                      "UI trigger will call : Unknown\n"}));
  // A child under a trigger is never drawn.
  EXPECT_EQ(played->manager->FindNodeByName("child")->GetRenderNode(), nullptr);
  g_uiKinds.clear();
  played->manager->Start();
  playFrames(36);
  EXPECT_EQ(g_uiKinds, (std::vector<int>{5, 7}));
}

}  // namespace
}  // namespace Scene
