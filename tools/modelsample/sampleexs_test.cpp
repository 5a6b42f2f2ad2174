// The sample EXS animation the build wrote plays, publishes its locator
// and names an image that is in the data folder.

#include "tools/modelsample/sampleexs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/exs/ssaplayerwrapper.h"
#include "engine/image/ddsdecoder.h"
#include "engine/image/imagedecoder.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SampleExs, TheBuiltFilesPlayAndNameTheirImage) {
  const std::string root = "../bin/";
  std::vector<uint8_t> block = ReadFile(root + ModelSample::kExsPath);
  ASSERT_FALSE(block.empty());
  EXPECT_EQ(block, ModelSample::BuildSampleExs());
  // The tracking map weapon's camera package is in the game's data as the
  // map's tests build it.
  const std::vector<uint8_t> tracking = ReadFile(root + ModelSample::kTrackingEffectPath);
  EXPECT_EQ(std::string(tracking.begin(), tracking.end()),
            ModelSample::BuildTrackingEffectPackage());
  // The sample pilot's cut-in lip package is in the game's data.
  const std::vector<uint8_t> lip = ReadFile(root + ModelSample::kCharaCutinLipPath);
  EXPECT_EQ(std::string(lip.begin(), lip.end()), ModelSample::BuildCharaCutinLipPackage());
  dav::SsaPlayerWrapper player;
  ASSERT_EQ(player.SetData(std::move(block)), Exs::kLoaded);
  ASSERT_EQ(player.GetCellCount(), 1);
  const std::string image = dav::SsaPlayerWrapper::CellImagePath(root + ModelSample::kExsFolder,
                                                                 player.GetCellName(0), false);
  const std::vector<uint8_t> dds = ReadFile(image);
  dav::DdsDecoder decoder(dds.data(), static_cast<uint32_t>(dds.size()));
  dav::DecodedImage decoded;
  ASSERT_TRUE(decoder.ReadImage(&decoded, 0)) << image;
  EXPECT_EQ(decoded.width, static_cast<uint32_t>(ModelSample::kExsCellSize));

  player.loop = 1;
  player.SetAnimationById(1);
  EXPECT_EQ(player.currentAnimation, 0);
  player.Update(0.5f);
  EXPECT_NE(player.GetLocator("tip"), nullptr);
  const Exs::PartState* spark = &player.GetAnimationSet()->GetPartStates(0)[1];
  EXPECT_FALSE(spark->hidden);
  EXPECT_EQ(spark->texture, nullptr) << "no image loaded without a device";
  player.Update(3.0f);
  EXPECT_TRUE(player.playing) << "loops";
}

}  // namespace
