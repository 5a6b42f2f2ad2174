#include "common/source/module/flow/samplemodelview.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/source/system/file/file.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/mwcore/mwcore.h"
#include "engine/scenegraph/scene.h"

namespace {

// The view loads the sample files the build wrote beside the program, and
// shows nothing where there are none.
TEST(SampleModelViewTest, LoadsTheBundledModelWhenItIsThere) {
  const std::filesystem::path start = std::filesystem::current_path();
  {
    SampleModelView view;
    view.Start();
    EXPECT_FALSE(view.HasModel()) << "no data folder here";
    view.Draw();
    view.End();
  }
  // Beside the program, with the file layer running as in the game.
  std::filesystem::current_path(start / ".." / "bin");
  Memory::Manager::Initialize();
  ASSERT_TRUE(MwCore::Initialize());
  File::Manager::Start();
  SampleModelView view;
  view.Start();
  File::Manager::Stop();
  MwCore::Finalize();
  Memory::Manager::Finalize();
  std::filesystem::current_path(start);
  ASSERT_TRUE(view.HasModel());
  view.Draw();  // no graphics: nothing to draw into
  view.End();
  dav::Scene::UpdateAll(0.0f);
}

}  // namespace
