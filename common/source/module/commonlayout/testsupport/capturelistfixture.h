#pragma once
// A campaign for the captured-units panel and the screens built on it: a
// capture list of five entries at most (and a start capital of 500), the
// campaign block made and emptied around each test, and the panel's
// layouts written or registered on request.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/commonlayout/capturelist.h"
#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "tools/layoutsample/samplelayouts.h"

namespace CaptureListSupport {

class CampaignFixture : public GameStateTest::GameStateFixture {
 protected:
  void SetUp() override {
    GameStateFixture::SetUp();
    folder_.Write(Briefing::kSystemConstantsPath, "Capture_ListMax = 5 StartCapital = 500");
    ASSERT_TRUE(BriefingConstants());
    allocateBriefingBuffers();
    resetBriefingBuffers();
  }
  void TearDown() override {
    resetBriefingBuffers();
    GameStateFixture::TearDown();
  }
  // The external packages the panel's layout refers to, in the data folder.
  void WriteExternals() {
    for (const char* external : LayoutSample::kCaptureListExternals)
      folder_.Write(std::string("data/layout/external/") + external + ".zip",
                    LayoutSample::BuildExternalPackage(external));
    for (const char* external : LayoutSample::kCommandExternals)
      folder_.Write(std::string("data/layout/external/") + external + ".zip",
                    LayoutSample::BuildExternalPackage(external));
  }
  // Registers each package as resident (its bytes kept for the test) and
  // steps the layout manager until it is ready.
  void RegisterResident(std::vector<std::pair<const char*, std::string>> packages) {
    LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
    for (auto& [name, zip] : packages) {
      const std::string& kept = zips_.emplace_back(std::move(zip));
      manager.AddResidentLayout(reinterpret_cast<const uint8_t*>(kept.data()), kept.size(), name);
      for (int frame = 0; frame < 10 && !manager.IsPackageReady(name); ++frame)
        manager.UpdateNoInput(0.0f);
      ASSERT_TRUE(manager.IsPackageReady(name)) << name;
    }
  }
  // The panel's own package with its command menu and dialog.
  static std::vector<std::pair<const char*, std::string>> PanelPackages() {
    return {{CommonLayout::CaptureList::kPackageName, LayoutSample::BuildCaptureListPackage()},
            {"command", LayoutSample::BuildCommandPackage("command")},
            {CommonLayout::CommonDialog::kPackageName, LayoutSample::BuildDialogPackage()}};
  }

 private:
  std::deque<std::string> zips_;  // a deque: registered bytes never move
};

}  // namespace CaptureListSupport
