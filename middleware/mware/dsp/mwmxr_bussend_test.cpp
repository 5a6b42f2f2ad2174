#include "middleware/mware/dsp/mwmxr_bussend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr float kGuard = 1.0f / 1048576.0f;

class MwMxrBusSendTest : public ::testing::Test {
 protected:
  static constexpr int kBuses = 4;
  void SetUp() override {
    mwMxrBusSend_Init(&table_);
    for (int b = 0; b < kBuses; ++b) {
      storage_[b] = std::make_unique<MwMxrBusBuffer>();
      *storage_[b] = MwMxrBusBuffer{};
      buses_[b] = storage_[b].get();
    }
    buses_[3] = nullptr;  // a bus that does not exist
  }
  // Processes one block of `channels` source channels; channel c holds c + 1
  // everywhere. Returns the source buffers after the call.
  std::vector<std::vector<float>> Process(int32_t channels, int32_t samples) {
    std::vector<std::vector<float>> src(channels, std::vector<float>(MW_MXR_BLOCK_SAMPLES));
    std::vector<float*> buffers;
    for (int32_t c = 0; c < channels; ++c) {
      std::fill(src[c].begin(), src[c].end(), static_cast<float>(c + 1));
      buffers.push_back(src[c].data());
    }
    for (int b = 0; b < 3; ++b) *buses_[b] = MwMxrBusBuffer{};
    mwMxrBusSend_Process(&table_, buses_, kBuses, channels, samples, buffers.data());
    return src;
  }
  // The mixed sample of destination channel j at n, without the guard offset.
  float Mixed(int bus, int j, int n) const {
    float v = buses_[bus]->channels[j][n];
    return std::fabs(v) < 1e-4f ? 0.0f : v;
  }

  MwMxrBusSend table_;
  std::unique_ptr<MwMxrBusBuffer> storage_[kBuses];
  MwMxrBusBuffer* buses_[kBuses];
};

TEST_F(MwMxrBusSendTest, SlotsAreFoundUpdatedAndANinthDestinationIsRefused) {
  EXPECT_EQ(mwMxrBusSend_Count(&table_), 0);
  for (int d = 0; d < 8; ++d) EXPECT_EQ(mwMxrBusSend_Set(&table_, 10 + d, 1, 0.5f), d);
  EXPECT_EQ(mwMxrBusSend_Set(&table_, 30, 1, 0.5f), -1);
  EXPECT_EQ(mwMxrBusSend_Count(&table_), 8);
  // An existing destination keeps its slot and its current level until the
  // next block.
  EXPECT_EQ(mwMxrBusSend_Set(&table_, 13, 2, 0.9f), 3);
  EXPECT_EQ(table_.kind[3], 2);
  EXPECT_EQ(table_.level[3], 0.5f);
  EXPECT_EQ(table_.target_level[3], 0.9f);
  EXPECT_EQ(mwMxrBusSend_SetLevel(&table_, 17, 0.1f), 7);
  EXPECT_EQ(mwMxrBusSend_SetLevel(&table_, 40, 0.1f), -1);
  EXPECT_EQ(mwMxrBusSend_Find(&table_, 15), 5);
  EXPECT_EQ(mwMxrBusSend_Find(&table_, 40), -1);
  EXPECT_EQ(mwMxrBusSend_Set(&table_, -1, 1, 0.5f), -1);
  mwMxrBusSend_Commit(&table_);
  EXPECT_EQ(table_.level[3], 0.9f);
  EXPECT_EQ(table_.changed, 0);
  mwMxrBusSend_ClearDestinations(&table_);
  EXPECT_EQ(mwMxrBusSend_Count(&table_), 0);
}

TEST_F(MwMxrBusSendTest, KindsSetTheGainsFromLevelVolumeAndMatrix) {
  mwMxrBusSend_SetVolume(&table_, 0.5f);
  ASSERT_EQ(mwMxrBusSend_Set(&table_, 0, MW_MXR_SEND_STANDARD, 0.5f), 0);
  ASSERT_EQ(mwMxrBusSend_Set(&table_, 1, MW_MXR_SEND_LEVEL, 0.5f), 1);
  ASSERT_EQ(mwMxrBusSend_Set(&table_, 2, MW_MXR_SEND_CUSTOM, 0.5f), 2);
  const float swap[4] = {0.0f, 1.0f, 1.0f, 0.0f};
  mwMxrBusSend_SetMatrix(&table_, 2, 2, swap);
  Process(2, 64);  // commits the changes
  EXPECT_EQ(table_.identity, 0);
  Process(2, 64);
  struct Case {
    int bus, j;
    float want;
  };
  const Case cases[] = {
      {0, 0, 1 * 0.25f}, {0, 1, 2 * 0.25f},  // standard: level x volume
      {1, 0, 1 * 0.5f},  {1, 1, 2 * 0.5f},   // level only: no volume
      {2, 0, 2 * 0.25f}, {2, 1, 1 * 0.25f},  // custom: the matrix swaps
  };
  for (const Case& c : cases)
    for (int n = 2; n < 64; ++n) ASSERT_FLOAT_EQ(Mixed(c.bus, c.j, n), c.want) << c.bus << c.j;
  for (int b = 0; b < 3; ++b) {
    EXPECT_EQ(buses_[b]->num_channels, 2);
    EXPECT_EQ(buses_[b]->num_samples, 64);
    EXPECT_EQ(Mixed(b, 2, 10), 0.0f);
  }
}

TEST_F(MwMxrBusSendTest, ALevelChangeRampsOneBlockThenHoldsAndBusesGrowTheirCounts) {
  ASSERT_EQ(mwMxrBusSend_Set(&table_, 1, MW_MXR_SEND_STANDARD, 0.5f), 0);
  Process(1, 64);
  mwMxrBusSend_SetLevel(&table_, 1, 1.0f);
  for (int32_t samples : {64, 40}) {  // whole groups, then a tail of 8
    mwMxrBusSend_SetLevel(&table_, 1, samples == 64 ? 1.0f : 0.5f);
    const float from = samples == 64 ? 0.5f : 1.0f;
    const float to = samples == 64 ? 1.0f : 0.5f;
    const auto src = Process(1, samples);
    // The guard offsets ride on the source itself.
    EXPECT_EQ(src[0][0], 1.0f + kGuard);
    EXPECT_EQ(src[0][1], 1.0f - kGuard);
    for (int n = 2; n < samples; ++n)
      ASSERT_NEAR(buses_[1]->channels[0][n], from + (to - from) * n / samples, 1e-5f)
          << samples << " " << n;
    EXPECT_EQ(buses_[1]->num_samples, 64);  // rounded up to 32
    EXPECT_EQ(buses_[1]->num_channels, 2);  // rounded up to even
    EXPECT_EQ(table_.changed, 0);
    Process(1, samples);
    for (int n = 2; n < samples; ++n) ASSERT_FLOAT_EQ(buses_[1]->channels[0][n], to) << n;
  }
  // A send to a bus that does not exist is skipped; a send at level 0 costs
  // nothing and writes nothing.
  ASSERT_EQ(mwMxrBusSend_Set(&table_, 3, MW_MXR_SEND_STANDARD, 1.0f), 1);
  ASSERT_EQ(mwMxrBusSend_Set(&table_, 9, MW_MXR_SEND_STANDARD, 1.0f), 2);
  ASSERT_EQ(mwMxrBusSend_Set(&table_, 2, MW_MXR_SEND_STANDARD, 0.0f), 3);
  Process(1, 32);
  Process(1, 32);
  EXPECT_EQ(buses_[2]->num_samples, 0);
  EXPECT_EQ(buses_[2]->num_channels, 0);
  // No channels: a change is still committed.
  mwMxrBusSend_SetVolume(&table_, 0.25f);
  Process(0, 32);
  EXPECT_EQ(table_.volume, 0.25f);
  EXPECT_EQ(table_.changed, 0);
}

class MwMxrLevelMeterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MwMxrEffectConfig config{0, 48000};
    const MwMxrEffectOperations* ops = mwMxrLevelMeter_GetOperations();
    ASSERT_EQ(ops->work_size(&config), MW_MXR_LEVEL_METER_WORK_SIZE);
    EXPECT_EQ(ops->create(&config, work_ + 1, MW_MXR_LEVEL_METER_WORK_SIZE - 16), nullptr);
    meter_ = static_cast<MwMxrLevelMeter*>(
        ops->create(&config, work_ + 1, MW_MXR_LEVEL_METER_WORK_SIZE));
    ASSERT_NE(meter_, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(meter_) % 16, 0u);
  }
  // One call of 240 samples: channel 0 a square wave of amplitude a.
  void Feed(float a) {
    std::vector<float> in(240);
    for (int n = 0; n < 240; ++n) in[n] = n % 2 == 0 ? a : -a;
    std::vector<float> out(240);
    const float* inputs[1] = {in.data()};
    float* outputs[1] = {out.data()};
    int32_t channels = 0;
    int32_t samples = 256;
    meter_->header.operations->process(meter_, 1, 240, inputs, &channels, &samples, outputs);
    ASSERT_EQ(channels, 1);
    ASSERT_EQ(samples, 240);
    ASSERT_EQ(out, in);  // passed through
  }
  float Value(int i) const { return meter_->header.parameters[i]; }

  alignas(16) unsigned char work_[MW_MXR_LEVEL_METER_WORK_SIZE + 1];
  MwMxrLevelMeter* meter_ = nullptr;
};

TEST_F(MwMxrLevelMeterTest, PublishesEvery2400SamplesAndHoldsPeaksForASecond) {
  EXPECT_EQ(meter_->header.number, 27);
  EXPECT_EQ(meter_->header.num_parameters, 24);
  for (int i = 0; i < 9; ++i) Feed(0.5f);
  EXPECT_EQ(Value(0), 0.0f);  // 2160 samples: nothing published yet
  Feed(0.5f);
  EXPECT_FLOAT_EQ(Value(0), 0.5f);   // RMS
  EXPECT_FLOAT_EQ(Value(8), 0.5f);   // window peak
  EXPECT_FLOAT_EQ(Value(16), 0.5f);  // held peak
  EXPECT_EQ(Value(1), 0.0f);
  // Quieter input: the window peak follows, the held peak stays for 48,000
  // samples from the loud block's start (200 calls), then decays 5% a call.
  for (int call = 10; call < 200; ++call) Feed(0.25f);
  EXPECT_FLOAT_EQ(Value(0), 0.25f);
  EXPECT_FLOAT_EQ(Value(8), 0.25f);
  EXPECT_FLOAT_EQ(meter_->held_peak[0], 0.5f);
  Feed(0.25f);  // call 200: the hold is over
  EXPECT_FLOAT_EQ(meter_->held_peak[0], 0.475f);
  for (int i = 0; i < 9; ++i) Feed(0.0f);
  EXPECT_NEAR(Value(16), 0.5f * std::pow(0.95f, 10.0f), 1e-6f);
  EXPECT_FLOAT_EQ(Value(0), 0.25f * std::sqrt(0.1f));  // one loud call in the window
  for (int i = 0; i < 400; ++i) Feed(0.0f);
  EXPECT_EQ(meter_->held_peak[0], 0.0f);  // below 1e-6 it is cut to 0
  Feed(0.5f);
  meter_->header.operations->reset(meter_);
  EXPECT_EQ(meter_->held_peak[0], 0.0f);
  EXPECT_EQ(meter_->sample_counter, 0);
}

}  // namespace
