#pragma once
// The running sample stage with the sample new game's campaign: the
// player's first groups, one with a warship, as the new game builds them.
// TearDown empties the pool again and puts the campaign block and the
// system constants back as they were.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/records.h"
#include "common/source/module/flow/newgame.h"
#include "common/source/module/tmap/testsupport/runningmap.h"

namespace TMapTest {

class SampleCampaignMapTest : public RunningMapTest {
 protected:
  void TearDown() override {
    RunningMapTest::TearDown();
    if (Military::Buffers* pool = Military::Buffers::get(0)) pool->clear();
    if (!block_.empty()) std::copy(block_.begin(), block_.end(), Briefing::GetBlock());
    if (constantsLoaded_) Briefing::ResetConstants();
  }
  // The sample new game's campaign, as the new game builds it.
  void ApplySampleNewGame() {
    std::ifstream file(data_.Folder().Absolute(NewGame::kParameterPath), std::ios::binary);
    const std::string chunk((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    ASSERT_FALSE(chunk.empty());
    // The list sizes of the sample's system constants, and the campaign
    // block (made once per process, as the start-up makes it), emptied as
    // the new game empties them.
    ASSERT_TRUE(::BriefingConstants());
    constantsLoaded_ = true;
    allocateBriefingBuffers();
    ASSERT_NE(Briefing::GetBlock(), nullptr);
    block_.assign(Briefing::GetBlock(), Briefing::GetBlock() + Briefing::GetBlockSize());
    Military::Buffers::get(0)->clear();
    resetBriefingBuffers();
    NewGame::NewGameParams params;
    ASSERT_TRUE(
        params.SetNewGameParameter(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size()));
  }

 private:
  std::vector<uint8_t> block_;
  bool constantsLoaded_ = false;
};

}  // namespace TMapTest
