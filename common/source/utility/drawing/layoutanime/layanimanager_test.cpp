#include "common/source/utility/drawing/layoutanime/layanimanager.h"

#include <gtest/gtest.h>

namespace {

struct CountingPackage : LayoutAnime::LayAniPackage {
  CountingPackage(const char* name, bool resident, int* updates)
      : LayAniPackage(name, resident), updates(updates) {}
  ~CountingPackage() override { ++destroyed; }
  void Update(float) override { ++*updates; }
  int* updates;
  static inline int destroyed = 0;
};

TEST(LayAniManagerTest, TeardownKeepsResidentPackagesAndReleaseDropsAll) {
  LayoutAnime::LayAniManager manager;
  int updates = 0;
  manager.AddPackage(std::make_unique<CountingPackage>("commonlayout_static", true, &updates));
  manager.AddPackage(std::make_unique<CountingPackage>("btl_ui", false, &updates));
  manager.RegisterTextureName("tex0", 0);

  Input::MouseState mouse{};
  mouse.x = 12.0f;
  manager.Update(1.0f / 60.0f, mouse);
  EXPECT_EQ(updates, 2);
  EXPECT_EQ(LayoutAnime::LayAniManager::GetPointerState().x, 12.0f);

  CountingPackage::destroyed = 0;
  manager.ClearNonResident();
  EXPECT_EQ(CountingPackage::destroyed, 1);
  EXPECT_NE(manager.FindPackage("commonlayout_static"), nullptr);
  EXPECT_EQ(manager.FindPackage("btl_ui"), nullptr);
  EXPECT_EQ(manager.GetTextureNameCount(), 0u);

  manager.Release();
  EXPECT_EQ(CountingPackage::destroyed, 2);
  EXPECT_EQ(manager.GetPackageCount(), 0u);
}

}  // namespace
