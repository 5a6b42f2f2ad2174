#include "common/source/module/groupdispatch/chipservice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "common/source/utility/drawing/layoutanime/testsupport/packagefixture.h"
#include "engine/renderer/renderer.h"
#include "native/testsupport/logcapture.h"
#include "native/window.h"
#include "tools/layoutsample/samplelayouts.h"
#include "tools/layoutsample/zipwriter.h"

namespace GroupDispatch {
namespace {

uint32_t Grey(int, int) { return 0x808080FFu; }

// The data folder with the file and decompression threads and a render
// device, so that the service's dictionaries really load.
class ChipServiceTest : public LayoutTest::PackageTest {
 protected:
  void SetUp() override {
    PackageTest::SetUp();
    if (HasFatalFailure()) return;
    window_ = native::NativeWindow::Create(64, 48, "chip service test", nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(dav::Renderer::Create(window_));
    LayoutSample::ZipWriter zip;
    zip.Add("gd0012_l", LayoutSample::RawTexture(16, 8, Grey));
    WriteFile("data/images/group_dispatch/mission_l/gd0012_l.txd", zip.Finish());
  }
  void TearDown() override {
    dav::Renderer::Destroy();
    if (window_ != nullptr) native::NativeWindow::Destroy(window_);
    PackageTest::TearDown();
  }
  // Steps the service until it is ready (at most a few seconds).
  static bool Settle(ChipService& service) {
    for (int i = 0; i < 3000 && !service.IsReady(); ++i) {
      service.Update(0.1f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    service.Update(0.1f);
    return service.IsReady();
  }
  native::NativeWindow* window_ = nullptr;
};

TEST_F(ChipServiceTest, PicturesLoadOnRequestWhileAUserHoldsTheService) {
  ChipService service;
  EXPECT_TRUE(service.IsReady()) << "no registry";
  EXPECT_EQ(service.GetMissionImageLarge(12).texture, nullptr);
  EXPECT_EQ(service.GetRegistry(), nullptr) << "nobody holds it: nothing registered";

  service.Acquire();
  service.Acquire();
  ASSERT_NE(service.GetRegistry(), nullptr);
  EXPECT_TRUE(service.IsReady()) << "nothing registered";
  EXPECT_EQ(service.GetMissionImageSmall(10000).texture, nullptr);
  EXPECT_EQ(service.GetMissionImageSmall(-1).texture, nullptr);
  EXPECT_EQ(service.GetRegistry()->GetDictionaryCount(), 0u) << "no file for those numbers";

  // The first request registers the dictionary and answers empty; once it
  // has loaded the same request answers the picture.
  EXPECT_EQ(service.GetMissionImageLarge(12).texture, nullptr);
  EXPECT_EQ(service.GetMissionImageLarge(12).texture, nullptr);
  EXPECT_EQ(service.GetRegistry()->GetDictionaryCount(), 1u) << "asking again registers once";
  EXPECT_TRUE(service.GetRegistry()->HasDictionary("gd0012_l"));
  ASSERT_TRUE(Settle(service));
  const Chip chip = service.GetMissionImageLarge(12);
  ASSERT_NE(chip.texture, nullptr);
  EXPECT_GT(chip.alpha, 0.0f);

  // A missing picture settles as failed and stays empty.
  {
    native::testing::LogCapture quiet;
    EXPECT_EQ(service.GetMissionImageSmall(9999).texture, nullptr);
    EXPECT_TRUE(service.GetRegistry()->HasDictionary("gd9999_s"));
    EXPECT_EQ(service.GetWarshipLevelUpImage(Database::SpecId{}).texture, nullptr);
    EXPECT_EQ(service.GetUnitStatusImage(static_cast<const Military::Machine*>(nullptr)).texture,
              nullptr);
    // A news picture's name that would leave its folder is never a path.
    for (const char* name : {"../mission_l/gd0012_l", "sub/news01", "..", ""})
      EXPECT_EQ(service.GetWhatsNewImage(name).texture, nullptr) << name;
    EXPECT_EQ(service.GetRegistry()->GetDictionaryCount(), 2u)
        << "null arguments and unsafe names ask for nothing";
    ASSERT_TRUE(Settle(service));
    EXPECT_EQ(service.GetMissionImageSmall(9999).texture, nullptr);
  }

  // One user leaves: the pictures stay. The last one leaves: they go, and
  // the next holder loads again.
  service.Release();
  EXPECT_NE(service.GetMissionImageLarge(12).texture, nullptr);
  service.Release();
  EXPECT_EQ(service.GetRegistry(), nullptr);
  EXPECT_EQ(service.GetMissionImageLarge(12).texture, nullptr);
  service.Release();  // unpaired: nothing happens
  EXPECT_EQ(service.GetUseCount(), 0);
  service.Acquire();
  EXPECT_EQ(service.GetMissionImageLarge(12).texture, nullptr) << "registered anew";
  ASSERT_TRUE(Settle(service));
  EXPECT_NE(service.GetMissionImageLarge(12).texture, nullptr);
  service.Release();
}

TEST(ChipServiceIconTest, NullArgumentsGiveEmptyChips) {
  ChipService service;
  EXPECT_EQ(service.GetPilotIcon(nullptr).texture, nullptr);
  EXPECT_EQ(service.GetMachineIcon(static_cast<const Military::Member*>(nullptr)).texture, nullptr);
  EXPECT_EQ(service.GetCharacterIcon(nullptr).texture, nullptr);
  EXPECT_EQ(service.GetOptionPartIcon(std::nullopt).texture, nullptr);
  EXPECT_EQ(service.GetIcon(Database::SpecId{}).texture, nullptr);
  EXPECT_EQ(&GetChipService(), &GetChipService());
}

}  // namespace
}  // namespace GroupDispatch
