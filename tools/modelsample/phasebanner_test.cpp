// The sample phase banners play once through and show their phase's band.
#include "tools/modelsample/phasebanner.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/exs/ssaplayerwrapper.h"
#include "engine/image/ddsdecoder.h"
#include "engine/image/imagedecoder.h"

namespace {

TEST(PhaseBanners, EachPlaysOnceWithAnAnimationPerBannerIndex) {
  const int animations[4] = {1, ModelSample::kPhaseBannerAnimations,
                             ModelSample::kPhaseBannerAnimations, 1};
  for (int which = 0; which < 4; ++which) {
    SCOPED_TRACE(ModelSample::kPhaseBannerNames[which]);
    dav::SsaPlayerWrapper player;
    ASSERT_EQ(player.SetData(ModelSample::BuildPhaseBannerExs(which)), Exs::kLoaded);
    EXPECT_EQ(player.GetAnimationCount(), animations[which]);
    EXPECT_EQ(player.GetCellCount(), animations[which]);
    player.SetAnimation(animations[which] - 1);
    player.Update(ModelSample::kPhaseBannerSeconds * 0.5f);
    EXPECT_TRUE(player.playing);
    // The player evaluates, then steps: the frame after the end stops it.
    player.Update(ModelSample::kPhaseBannerSeconds);
    player.Update(0.0f);
    EXPECT_FALSE(player.playing) << "a banner does not loop";
  }
}

TEST(PhaseBanners, TheBandOfEachIndexDecodes) {
  for (int index = 0; index < ModelSample::kPhaseBannerAnimations; ++index) {
    const std::vector<uint8_t> dds = ModelSample::BuildPhaseBandImage(index);
    dav::DdsDecoder decoder(dds.data(), static_cast<uint32_t>(dds.size()));
    dav::DecodedImage decoded;
    ASSERT_TRUE(decoder.ReadImage(&decoded, 0)) << index;
    EXPECT_EQ(decoded.width, 128u);
    EXPECT_EQ(decoded.height, 16u);
  }
}

}  // namespace
