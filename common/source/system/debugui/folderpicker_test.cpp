// The folder picker over a real folder tree in a temporary folder, driven
// with keys pushed into the game window's queue, the pad's button record
// and the pointer record.

#include "common/source/system/debugui/folderpicker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/source/system/debugui/imguibackend.h"
#include "common/source/system/debugui/testsupport/debuguitest.h"

namespace Platform {
namespace {

using Entries = std::vector<std::string>;

class FolderPickerTest : public DebugUiTest::Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    char pattern[] = "/tmp/folderpicker-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    for (const char* folder : {"alpha/inner", "beta", ".hidden"}) {
      std::filesystem::create_directories(root_ + "/" + folder);
    }
    std::ofstream(root_ + "/notes.txt") << "not a folder";
  }
  void TearDown() override {
    everyFrame_ = nullptr;
    std::filesystem::remove_all(root_);
    Fixture::TearDown();
  }
  // Every frame updates the picker.
  void Drive(FolderPicker& picker) {
    everyFrame_ = [this, &picker] { result_ = picker.Update(&param_); };
  }
  void PadFrame(uint32_t triggered, uint32_t repeat = 0) {
    Input::ButtonState pad{};
    pad.triggered = triggered;
    pad.repeat = repeat;
    Frame({}, &pad);
  }

  std::string root_;
  FolderPicker::Result result_ = FolderPicker::kRunning;
};

TEST_F(FolderPickerTest, KeysWalkIntoAFolderAndPickIt) {
  ImguiBackend::Acquire();
  FolderPicker picker(root_ + "/");
  Drive(picker);
  EXPECT_EQ(picker.GetFolder(), root_);
  EXPECT_EQ(picker.GetEntries(), (Entries{"..", "alpha", "beta"})) << "folders only, not hidden";
  EXPECT_EQ(picker.GetHighlight(), -1);
  Frame();

  Tap(native::kScancodeDown);
  Tap(native::kScancodeDown);
  EXPECT_EQ(picker.GetHighlight(), 1);
  Tap(native::kScancodeReturn);
  EXPECT_EQ(picker.GetFolder(), root_ + "/alpha");
  EXPECT_EQ(picker.GetEntries(), (Entries{"..", "inner"}));
  Tap(native::kScancodeBackspace);
  EXPECT_EQ(picker.GetFolder(), root_) << "back to the parent";
  Tap(native::kScancodeDown);
  Tap(native::kScancodeDown);
  Tap(native::kScancodeReturn);
  EXPECT_EQ(result_, FolderPicker::kRunning);

  Key(native::kScancodeLeftCtrl, true);
  Tap(native::kScancodeReturn);
  Key(native::kScancodeLeftCtrl, false);
  EXPECT_EQ(result_, FolderPicker::kPicked);
  EXPECT_EQ(picker.GetPickedFolder(), root_ + "/alpha") << "nothing highlighted: the folder shown";
  Tap(native::kScancodeEscape);
  EXPECT_EQ(result_, FolderPicker::kPicked) << "the answer stays";
  ImguiBackend::Release();
}

TEST_F(FolderPickerTest, PadAndPointerWalkPickAndCancel) {
  ImguiBackend::Acquire();
  FolderPicker picker(root_);
  Drive(picker);
  Frame();
  // The pad: down to "alpha", open it, down to "inner", pick it.
  PadFrame(0, Input::kDown);
  PadFrame(0, Input::kDown);
  PadFrame(Input::kConfirm);
  EXPECT_EQ(picker.GetFolder(), root_ + "/alpha");

  // A double click on ".." goes up again.
  Frame();
  float rect[4];
  ASSERT_TRUE(picker.GetEntryRect(0, rect));
  Input::MouseState mouse{};
  mouse.x = (rect[0] + rect[2]) / 2;
  mouse.y = (rect[1] + rect[3]) / 2;
  for (uint32_t held : {0u, 1u, 0u, 1u, 0u}) {
    mouse.held = held;
    Frame({}, nullptr, &mouse);
  }
  EXPECT_EQ(picker.GetFolder(), root_);
  // A single click on "beta" highlights it; the pad's Start picks it.
  ASSERT_TRUE(picker.GetEntryRect(2, rect));
  mouse.x = (rect[0] + rect[2]) / 2;
  mouse.y = (rect[1] + rect[3]) / 2;
  for (uint32_t held : {1u, 0u}) {
    mouse.held = held;
    Frame({}, nullptr, &mouse);
  }
  EXPECT_EQ(picker.GetHighlight(), 2);
  EXPECT_EQ(result_, FolderPicker::kRunning);
  PadFrame(Input::kStart);
  EXPECT_EQ(result_, FolderPicker::kPicked);
  EXPECT_EQ(picker.GetPickedFolder(), root_ + "/beta");

  FolderPicker cancelled(root_);
  Drive(cancelled);
  Frame();
  PadFrame(Input::kCancel);
  EXPECT_EQ(result_, FolderPicker::kCancelled);
  EXPECT_EQ(cancelled.GetPickedFolder(), "");
  ImguiBackend::Release();
}

TEST_F(FolderPickerTest, StartsAtHomeWithoutAFolderAndStopsAtTheRoot) {
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  const std::string expected = std::filesystem::path(home).lexically_normal().string();
  for (const std::string& initial : {std::string(), root_ + "/notes.txt", root_ + "/missing"}) {
    FolderPicker picker(initial);
    EXPECT_EQ(std::filesystem::path(picker.GetFolder()), std::filesystem::path(expected))
        << initial;
  }
  FolderPicker top("/");
  EXPECT_EQ(top.GetFolder(), "/");
  ASSERT_FALSE(top.GetEntries().empty());
  EXPECT_NE(top.GetEntries()[0], "..") << "the root has no parent";
  FolderPicker relative(".");
  EXPECT_EQ(relative.GetFolder(), std::filesystem::current_path().string());
}

// A link back to the folder that holds it, and a tree of long names,
// entered again and again, end on a folder that can be picked: one whose
// path is not too long and that the system reaches; a folder of more
// sub-folders than the picker lists shows its first ones only.
TEST_F(FolderPickerTest, ADeepOrLoopedTreeEndsAndAFolderListsABoundedCount) {
  const std::string loop = root_ + "/beta";
  std::filesystem::create_directory_symlink(loop, loop + "/again");
  const std::string name(200, 'd');
  std::filesystem::create_directories(root_ + "/alpha/inner/" + name + "/" + name + "/" + name +
                                      "/" + name + "/" + name + "/" + name);
  struct Case {
    std::string from;
    std::string child;
  } cases[] = {{loop, "again"}, {root_ + "/alpha/inner", name}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.child.substr(0, 8));
    ImguiBackend::Acquire();
    FolderPicker picker(c.from);
    Drive(picker);
    Frame();
    const auto listsChild = [&] {
      const Entries& e = picker.GetEntries();
      return std::find(e.begin(), e.end(), c.child) != e.end();
    };
    // Down twice: past "..", onto the only sub-folder.
    size_t entered = 0;
    for (; listsChild() && entered <= FolderPicker::kMostPathBytes; ++entered) {
      Tap(native::kScancodeDown);
      Tap(native::kScancodeDown);
      Tap(native::kScancodeReturn);
    }
    EXPECT_FALSE(listsChild()) << "the walk down did not end";
    EXPECT_GE(entered, 4u);
    EXPECT_LE(picker.GetFolder().size(), FolderPicker::kMostPathBytes);
    Key(native::kScancodeLeftCtrl, true);
    Tap(native::kScancodeReturn);
    Key(native::kScancodeLeftCtrl, false);
    EXPECT_EQ(result_, FolderPicker::kPicked);
    EXPECT_EQ(picker.GetPickedFolder(), picker.GetFolder());
    EXPECT_TRUE(std::filesystem::is_directory(picker.GetPickedFolder()));
    everyFrame_ = nullptr;
    ImguiBackend::Release();
  }

  const std::string wide = root_ + "/alpha";
  for (size_t i = 0; i < FolderPicker::kMostEntries; ++i)
    std::filesystem::create_directory(wide + "/" + std::to_string(i));
  FolderPicker crowded(wide);
  EXPECT_EQ(crowded.GetEntries().size(), FolderPicker::kMostEntries + 1) << "\"..\" and the rest";
}

// PickFolder runs frames of its own until the player answers.
TEST_F(FolderPickerTest, PickFolderRunsUntilAnswered) {
  struct Case {
    const char* what;
    std::vector<native::Scancode> keys;
    std::string expected;
  } cases[] = {
      {"ctrl+enter picks the folder shown",
       {native::kScancodeLeftCtrl, native::kScancodeReturn},
       "/alpha"},
      {"escape gives up", {native::kScancodeEscape}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (native::Scancode key : c.keys) Key(key, true);
    PrepareFolderPicker();
    const std::string picked = PickFolder(root_ + "/alpha");
    EXPECT_EQ(picked, c.expected.empty() ? "" : root_ + c.expected);
    EXPECT_FALSE(ImguiBackend::IsAlive()) << "the back end is let go";
    for (native::Scancode key : c.keys) Key(key, false);
    Frame();
  }
}

}  // namespace
}  // namespace Platform
