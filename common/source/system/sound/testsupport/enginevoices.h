#pragma once
// Test support: the audio engine's voice layer for the sound pool's tests.
// With the middleware up (ScriptTest::DataFolder starts it), the engine has
// players but no voices until the voice layer runs; this puts the capture
// voice output in as the default output, starts the voice layer with the
// game's 34 players and installs its server step, and takes all of it down
// again. The game's players render through the MXR slot (renderer type 2);
// a second capture stands in for the MXR there. Server passes run only when
// the test calls mwAura_ExecuteMain.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "middleware/mware/aura/lowlevel/mwaura_lib.h"
#include "middleware/mware/aura/lowlevel/mwaura_voice.h"
#include "middleware/mware/aura/testsupport/capturevoice.h"

namespace SoundTest {

class EngineVoices {
 public:
  EngineVoices() {
    mwAuraVoiceOutput_SetDefault(capture_.Interface());
    const MwAuraVoiceLibraryConfig config{60, 34, 0};
    const int32_t size = mwAuraVoice_CalculateLibraryWorkSize(&config);
    EXPECT_GT(size, 0);
    if (size <= 0) return;
    work_.assign(static_cast<size_t>(size), 0);
    EXPECT_EQ(mwAuraVoice_Initialize(&config, work_.data(), size), MW_RESULT_OK);
    mwAuraVoiceOutput_Register(MW_AURA_VOICE_OUTPUT_MXR, mxr_.Interface());
    const int32_t mxrSize = mwAuraVoiceOutput_CalculateWorkSize(MW_AURA_VOICE_OUTPUT_MXR, nullptr);
    mxrWork_.assign(static_cast<size_t>(std::max(mxrSize, 1)), 0);
    EXPECT_EQ(mwAuraVoiceOutput_Initialize(MW_AURA_VOICE_OUTPUT_MXR, nullptr, mxrWork_.data(),
                                           static_cast<int32_t>(mxrWork_.size())),
              1);
    mwAura_SetServerStage(MW_AURA_STAGE_VOICES, mwAuraVoice_ExecuteServer);
  }
  ~EngineVoices() {
    mwAura_SetServerStage(MW_AURA_STAGE_VOICES, nullptr);
    mwAuraVoice_Finalize();
    mwAuraVoiceOutput_Finalize(MW_AURA_VOICE_OUTPUT_MXR);
    for (int32_t s = 1; s <= MW_AURA_VOICE_OUTPUT_SLOTS; ++s)
      mwAuraVoiceOutput_Register(s, nullptr);
    mwAuraVoiceOutput_SetDefault(nullptr);
  }
  EngineVoices(const EngineVoices&) = delete;
  EngineVoices& operator=(const EngineVoices&) = delete;

  // What the game's players (in the MXR slot) handed their voices.
  mwtest::CaptureVoiceOutput& Capture() { return mxr_; }

 private:
  mwtest::CaptureVoiceOutput capture_{1};
  mwtest::CaptureVoiceOutput mxr_{1};
  std::vector<uint8_t> work_;
  std::vector<uint8_t> mxrWork_;
};

}  // namespace SoundTest
