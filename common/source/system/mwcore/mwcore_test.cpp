#include "common/source/system/mwcore/mwcore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/source/system/memory/memory.h"
#include "common/source/system/platform/platform_window.h"
#include "engine/platform/filesystem/testsupport/tempfolder.h"
#include "middleware/mware/aura/auraex/mwauraex.h"
#include "middleware/mware/aura/auraex/mwauraex_param.h"
#include "middleware/mware/aura/auraex/mwauraex_player.h"
#include "middleware/mware/aura/lowlevel/mwaura_device_output.h"
#include "middleware/mware/aura/lowlevel/mwaura_lib.h"
#include "middleware/mware/aura/lowlevel/mwaura_player.h"
#include "middleware/mware/aura/lowlevel/mwaura_pseudo_output.h"
#include "middleware/mware/aura/lowlevel/mwaura_sbuf.h"
#include "middleware/mware/aura/lowlevel/mwaura_stmsched.h"
#include "middleware/mware/aura/lowlevel/mwaura_voice.h"
#include "middleware/mware/aura/mwaura.h"
#include "middleware/mware/aura/mxr/mwmxr_renderer.h"
#include "middleware/mware/aura/sound/mwauraex_playback.h"
#include "middleware/mware/aura/sound/mwaurasound_vvoice.h"
#include "middleware/mware/aura/testsupport/signals.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_server.h"
#include "middleware/mware/fs/mwfs.h"
#include "middleware/mware/reel/mwreel.h"
#include "middleware/mware/reel/mwreel_player.h"
#include "middleware/mware/reel/mwreel_sound.h"
#include "native/testsupport/logcapture.h"
#include "tools/hqaenc/hqaenc.h"

namespace {

TEST(MwCoreTest, StartsEveryLibraryInOrderStepsAndFinalisesAgain) {
  Memory::Manager::Initialize();
  native::testing::LogCapture logged;
  ASSERT_TRUE(MwCore::Initialize(MwCore::AudioEngine::kLibraryOnly));
  std::string out = logged.Text();

  size_t aura = out.find(">> aura_ex work size=");
  size_t sbuf = out.find(">> sbuf work size=");
  size_t mvstream = out.find(">> mvstream work size=");
  ASSERT_NE(aura, std::string::npos) << out;
  ASSERT_NE(sbuf, std::string::npos) << out;
  ASSERT_NE(mvstream, std::string::npos) << out;
  EXPECT_LT(aura, sbuf);
  EXPECT_LT(sbuf, mvstream);

  EXPECT_NE(MwCore::Fs::GetBinder(), nullptr);
  EXPECT_EQ(MwCore::Fs::GetRootPath(), "./");
  EXPECT_TRUE(mwFs_IsInitialized());
  EXPECT_TRUE(mwAura_IsInitialized());
  EXPECT_TRUE(mwReel_IsInitialized());
  EXPECT_GE(MwCore::Aura::GetStreamingManagerId(), 0);

  // A middleware error during play is printed and play goes on.
  logged.Clear();
  mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2024000000:something failed");
  MwCore::ExecuteServer();
  out = logged.Text();
  EXPECT_EQ(out.rfind("## MWCORE error: ", 0), 0u) << out;
  EXPECT_NE(out.find("something failed"), std::string::npos) << out;

  MwCore::Finalize();
  EXPECT_EQ(MwCore::Fs::GetBinder(), nullptr);
  EXPECT_FALSE(mwFs_IsInitialized());
  EXPECT_FALSE(mwAura_IsInitialized());
  EXPECT_FALSE(mwReel_IsInitialized());
  EXPECT_EQ(MwCore::Aura::GetStreamingManagerId(), -1);
  // Shutdown after a failed or absent start-up does nothing harmful.
  MwCore::Finalize();
  MwCore::ExecuteServer();
  Memory::Manager::Finalize();
}

}  // namespace

namespace {

// Sets an environment variable for the lifetime of the object and puts the
// old value (or its absence) back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The game's start-up with the whole audio engine in a temporary folder
// whose "config.ini" holds the given "[Audio]" section; everything is taken
// down and put back however the test ends.
class WholeEngine {
 public:
  explicit WholeEngine(const std::string& audio_section) {
    previous_settings_ = Platform::GetWindowSettingsPath();
    folder_.WriteFile("config.ini", audio_section);
    Platform::SetWindowSettingsPath(folder_ / "config.ini");
    Memory::Manager::Initialize();
    started_ = MwCore::Initialize(MwCore::AudioEngine::kFull);
  }
  ~WholeEngine() {
    if (player_ != nullptr) mwAuraPlayer_Destroy(player_);
    MwCore::Finalize();
    Memory::Manager::Finalize();
    Platform::SetWindowSettingsPath(previous_settings_);
  }
  WholeEngine(const WholeEngine&) = delete;
  WholeEngine& operator=(const WholeEngine&) = delete;

  bool started() const { return started_; }

  // Plays a file as the game's music channels do (a streaming player, the
  // data's own loop limited to `loops` more passes), bounded like
  // PlayToEnd; *streams is the most streams the game's S-BUF manager held
  // meanwhile.
  int32_t PlayFileToEnd(const std::string& path, int32_t loops, int32_t* streams) {
    const MwAuraPlayerConfig config{2, 48000, 1, 2, 0};
    player_ = mwAuraPlayer_CreateStandardPlayer(&config, nullptr, 0);
    if (player_ == nullptr) return -1;
    mwAuraPlayer_LimitLoopCount(player_, loops);
    mwAuraPlayer_SetFile(player_, nullptr, path.c_str());
    mwAuraPlayer_Start(player_);
    *streams = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int32_t status = mwAuraPlayer_GetStatus(player_);
    while (std::chrono::steady_clock::now() < until) {
      status = mwAuraPlayer_GetStatus(player_);
      if (status == MW_AURA_PLAYER_STATUS_PLAYEND || status == MW_AURA_PLAYER_STATUS_ERROR) break;
      *streams =
          std::max(*streams, mwAuraSbuf_GetStreamCount(MwCore::Aura::GetStreamingManagerId()));
      MwCore::ExecuteServer();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
  }
  const dav::filesystem::test::TempFolder& folder() const { return folder_; }

  // Plays an HQA image on a player made as the game's sound channels make
  // theirs (stereo at most, 48 kHz, MXR voices) and waits, bounded, until
  // it has played to its end. The server thread does all the stepping.
  int32_t PlayToEnd(const std::vector<uint8_t>& hqa) {
    const MwAuraPlayerConfig config{2, 48000, 0, 2, 0};
    player_ = mwAuraPlayer_CreateStandardPlayer(&config, nullptr, 0);
    if (player_ == nullptr) return -1;
    mwAuraPlayer_SetData(player_, hqa.data(), static_cast<int32_t>(hqa.size()));
    mwAuraPlayer_Start(player_);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int32_t status = mwAuraPlayer_GetStatus(player_);
    while (std::chrono::steady_clock::now() < until) {
      status = mwAuraPlayer_GetStatus(player_);
      if (status == MW_AURA_PLAYER_STATUS_PLAYEND || status == MW_AURA_PLAYER_STATUS_ERROR) break;
      MwCore::ExecuteServer();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
  }

 private:
  dav::filesystem::test::TempFolder folder_;
  std::string previous_settings_;
  bool started_ = false;
  MwAuraPlayer* player_ = nullptr;
};

// A mono tone of the given length at 48 kHz, HQA encoded.
std::vector<uint8_t> ToneHqa(double hz, double amplitude, double seconds) {
  const size_t n = static_cast<size_t>(seconds * 48000.0);
  std::vector<std::vector<float>> channel(1, std::vector<float>(n));
  for (size_t i = 0; i < n; ++i)
    channel[0][i] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * i / 48000.0));
  std::vector<uint8_t> out;
  std::string error;
  HqaEnc::Options options;
  EXPECT_TRUE(HqaEnc::Encode(channel, options, &out, &error)) << error;
  return out;
}

TEST(MwCoreTest, MusicPlaysThroughTheWholeEngineToTheDevice) {
  dav::filesystem::test::TempFolder out;
  const std::string file = out / "device.raw";
  ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  ScopedEnv disk("SDL_DISKAUDIOFILE", file);
  native::testing::LogCapture logged;
  {
    WholeEngine engine("[Audio]\nchannels=2\nrate=48000\nsample=float\n");
    ASSERT_TRUE(engine.started());
    // The layer is up with its server thread, the racks and the mixers, and
    // the device output holds slot 1.
    EXPECT_EQ(mwAuraEx_GetInitializationMode(), MW_AURAEX_MODE_PLATFORM);
    EXPECT_NE(mwSvm_GetServerThread(), nullptr);
    EXPECT_EQ(mwAuraVoiceOutput_Get(MW_AURA_VOICE_OUTPUT_DEFAULT),
              mwAuraDeviceOutput_GetInterface());
    EXPECT_EQ(mwAuraDeviceOutput_IsAudioAvailable(), 1);
    EXPECT_EQ(mwAuraVoiceOutput_Get(MW_AURA_VOICE_OUTPUT_MXR), mwAuraMxr_GetInterface());
    EXPECT_EQ(mwAuraHqaMx_GetNumMixers(), 1);
    EXPECT_EQ(mwAura_GetMaxPlayers(), MW_AURA_DEFAULT_VIRTUAL_VOICES);
    EXPECT_GE(MwCore::Aura::GetStreamingManagerId(), 0);
    EXPECT_EQ(engine.PlayToEnd(ToneHqa(1000.0, 0.5, 1.0)), MW_AURA_PLAYER_STATUS_PLAYEND);
    // What the device still holds reaches the file.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  EXPECT_EQ(mwAuraEx_GetInitializationMode(), 0);
  EXPECT_EQ(mwAura_IsInitialized(), 0);
  EXPECT_EQ(mwAuraVoiceOutput_GetDefault(), nullptr);
  // Interleaved stereo floats at 48 kHz: the tone is in the file at about
  // its level in both channels (a mono voice plays on both front speakers,
  // each at -3 dB).
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t frames = bytes.size() / 8;
  ASSERT_GE(frames, 48000u) << logged.Text();
  std::vector<float> left(frames), right(frames);
  for (size_t i = 0; i < frames; ++i) {
    std::memcpy(&left[i], &bytes[i * 8], 4);
    std::memcpy(&right[i], &bytes[i * 8 + 4], 4);
  }
  double best_left = 0.0, best_right = 0.0;
  for (size_t at = 0; at + 4800 <= frames; at += 2400) {
    best_left = std::max(best_left, mwtest::GoertzelLevel(left, at, 4800, 1000.0, 48000.0));
    best_right = std::max(best_right, mwtest::GoertzelLevel(right, at, 4800, 1000.0, 48000.0));
  }
  EXPECT_NEAR(best_left, 0.5 * M_SQRT1_2, 0.05) << logged.Text();
  EXPECT_NEAR(best_right, 0.5 * M_SQRT1_2, 0.05);
}

// One play of `music` (a looping HQA file, `passes` loops) to the disk
// device: the device file's left channel, the streams the engine counted and
// what it logged.
struct StreamedPlay {
  std::vector<float> left;
  int32_t streams = 0;
  std::string log;
};
StreamedPlay PlayStreamedToDisk(const dav::filesystem::test::TempFolder& out,
                                const std::string& music, int passes) {
  StreamedPlay play;
  const std::string file = out / "device.raw";
  ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  ScopedEnv disk("SDL_DISKAUDIOFILE", file);
  native::testing::LogCapture logged;
  {
    WholeEngine engine("[Audio]\nchannels=2\nrate=48000\nsample=float\n");
    EXPECT_TRUE(engine.started());
    EXPECT_EQ(mwAuraSbuf_GetTotalSectors(MwCore::Aura::GetStreamingManagerId()), 32);  // 8 x 4
    EXPECT_EQ(engine.PlayFileToEnd(music, passes, &play.streams), MW_AURA_PLAYER_STATUS_PLAYEND)
        << logged.Text();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  play.log = logged.Text();
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t frames = bytes.size() / 8;
  play.left.resize(frames);
  for (size_t i = 0; i < frames; ++i) std::memcpy(&play.left[i], &bytes[i * 8], 4);
  return play;
}

// The tone's 50 ms windows: how many, from the first that holds it, hold it
// without a break.
constexpr size_t kToneWindow = 2400;
size_t LoudWindowsFromTheFirst(const std::vector<float>& left) {
  const size_t frames = left.size();
  size_t first = frames, loud = 0;
  for (size_t at = 0; at + kToneWindow <= frames; at += kToneWindow) {
    const bool tone = mwtest::GoertzelLevel(left, at, kToneWindow, 1000.0, 48000.0) > 0.2;
    if (tone && first == frames) first = at;
    if (first != frames && tone) ++loud;
    if (first != frames && !tone) break;
  }
  return loud;
}

// The game's music path: a looping HQA file streams from disk through the
// standard streamer in the sectors of the S-BUF manager the start-up made,
// on the engine's server thread and the file system's device thread, and
// every pass of its loop reaches the device without a silent gap.
TEST(MwCoreTest, StreamedMusicLoopsThroughTheGamesStreamingBuffersToTheDevice) {
  dav::filesystem::test::TempFolder out;
  // A 1 kHz tone of 24 blocks; blocks 2..19 loop, four more times: about
  // (20 + 4 x 18) x 1024 samples, 1.96 s.
  const size_t n = 24 * 1024;
  std::vector<std::vector<float>> pcm(2, std::vector<float>(n));
  for (size_t i = 0; i < n; ++i)
    pcm[0][i] = pcm[1][i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 1000.0 * i / 48000.0));
  HqaEnc::Options options;
  options.loop = true;
  options.loop_start_block = 2;
  options.loop_end_block = 19;
  std::vector<uint8_t> hqa;
  std::string error;
  ASSERT_TRUE(HqaEnc::Encode(pcm, options, &hqa, &error)) << error;
  const std::string music = out / "bgm.hqa";
  {
    std::ofstream f(music, std::ios::binary);
    f.write(reinterpret_cast<const char*>(hqa.data()), static_cast<std::streamsize>(hqa.size()));
  }
  // The device plays in real time: a machine too loaded to feed it starves
  // the mixer, which plays silence, a gap of the machine's and not of the
  // stream's. So a play with a gap is tried again; a stream whose loop seams
  // lose samples has its gap on every try and still fails.
  constexpr int kTries = 3;
  StreamedPlay play;
  size_t loud = 0;
  const size_t expected = (20 + 4 * 18) * 1024 / kToneWindow;  // 39 whole windows
  for (int attempt = 0; attempt < kTries && loud + 2 < expected; ++attempt) {
    play = PlayStreamedToDisk(out, music, 4);
    ASSERT_FALSE(HasFailure());
    loud = LoudWindowsFromTheFirst(play.left);
  }
  EXPECT_EQ(play.streams, 1);
  // No streaming failure on the way (the file, the S-BUF manager, the reads).
  for (const char* id : {"W2010120920", "E2009062502", "E2009011933", "W2015112003"})
    EXPECT_EQ(play.log.find(id), std::string::npos) << play.log;
  EXPECT_GE(loud, expected - 2) << "a gap after " << loud << " windows on each of " << kTries
                                << " tries";
}

TEST(MwCoreTest, WithoutAudioDeviceTheEngineRunsOnThePseudoOutput) {
  ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
  native::testing::LogCapture logged;
  {
    WholeEngine engine("");
    ASSERT_TRUE(engine.started());
    EXPECT_EQ(mwAuraVoiceOutput_Get(MW_AURA_VOICE_OUTPUT_DEFAULT),
              mwAuraPseudoOutput_GetInterface());
    EXPECT_NE(logged.Text().find("W2017060601:WASAPI is not available. Aura library operates "
                                 "without sound output."),
              std::string::npos)
        << logged.Text();
    // The server thread steps the engine and music plays to its end at the
    // pace of real time, with nothing to hear.
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_EQ(engine.PlayToEnd(ToneHqa(440.0, 0.5, 0.5)), MW_AURA_PLAYER_STATUS_PLAYEND)
        << logged.Text();
    EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(400));
    EXPECT_GT(mwAuraEx_GetFullStepCount(), 20);
  }
  EXPECT_EQ(mwAuraEx_GetInitializationMode(), 0);
  EXPECT_EQ(mwAuraVoiceOutput_GetDefault(), nullptr);
}

// A movie's audio: decoded stereo floats, a rising ramp, run dry after
// `total` samples.
struct MwCoreMovieSource {
  int32_t total = 0;
  std::atomic<int32_t> given{0};
  static int32_t OnPcm(void* user, int32_t channels, float* const* data, int32_t samples) {
    auto* s = static_cast<MwCoreMovieSource*>(user);
    const int32_t start = s->given.load();
    const int32_t n = std::min(samples, s->total - start);
    for (int32_t c = 0; c < channels; ++c)
      for (int32_t i = 0; i < n; ++i)
        data[c][i] = 0.25f * static_cast<float>((start + i) % 100) / 100;
    s->given.store(start + n);
    return n;
  }
};

// The game's start-up brings up the AuraEx players with their modules, and
// a movie's audio plays through them (an AuraEx player over a raw-PCM voice
// pool on MXR voices) to its end; shutdown takes them down again.
TEST(MwCoreTest, MovieAudioPlaysThroughAuraExPlayersOfTheGamesStartUp) {
  ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
  native::testing::LogCapture logged;
  {
    WholeEngine engine("");
    ASSERT_TRUE(engine.started());
    EXPECT_EQ(mwAuraExPlayer_IsModuleInitialized(), 1);
    EXPECT_EQ(mwAuraExPlaybackInfo_IsInitialized(), 1);
    EXPECT_EQ(mwAuraSound_IsInitialized(), 1);
    EXPECT_GT(mwAuraExParameter_GetNumBlocks(), 0);

    MwReelSoundResource* resource = mwReelSound_CreateSharedResource(1);
    ASSERT_NE(resource, nullptr);
    MwReelSoundOutput* output = mwReelSound_CreateOutput(resource);
    ASSERT_GT(mwReelSoundOutput_CalculateWorkSize(output, 2, 48000), 0);
    ASSERT_EQ(mwReelSoundOutput_Create(output, 2, 48000), 1);
    MwCoreMovieSource source;
    source.total = 48000 / 2;
    mwReelSoundOutput_SetFloatCallback(output, MwCoreMovieSource::OnPcm, &source);
    mwReelSoundOutput_Start(output);
    EXPECT_EQ(mwReelSoundOutput_GetStatus(output), 1) << logged.Text();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int64_t time = 0;
    int64_t unit = 0;
    while (mwReelSoundOutput_GetStatus(output) == 1 && std::chrono::steady_clock::now() < until) {
      mwReelSoundOutput_GetTime(output, &time, &unit);
      MwCore::ExecuteServer();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(mwReelSoundOutput_GetStatus(output), 0) << logged.Text();
    EXPECT_EQ(source.given.load(), source.total);
    EXPECT_GE(time, 400);
    mwReelSound_DestroySharedResource(resource);
  }
  EXPECT_EQ(mwAuraExPlayer_IsModuleInitialized(), 0);
  EXPECT_EQ(mwAuraExPlaybackInfo_IsInitialized(), 0);
  EXPECT_EQ(mwAuraSound_IsInitialized(), 0);
  EXPECT_EQ(mwAuraExParameter_GetNumBlocks(), 0);
}

// The tests' own start-up keeps to the audio library: no layer, no voices.
// A movie plays through the game's start-up, stepped only by the game's
// per-frame server step (which syncs and executes every Reel player): its
// file streams through the bandwidth manager, its sound on the device, and
// its frames come to the end.
TEST(MwCoreTest, AMoviePlaysThroughTheGamesServerStep) {
  native::testing::LogCapture logged;
  WholeEngine engine("");
  ASSERT_TRUE(engine.started());
  MwReelPlayerHn player = mwReelPlayer_Create(nullptr, 0);
  ASSERT_NE(player, nullptr) << logged.Text();
  mwReelPlayer_SetFile(player, MwCore::Fs::GetBinder(), "../bin/data/movie/event/EVBTL001.umv");
  mwReelPlayer_Start(player);
  int32_t frames = 0, streams = 0, last = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (mwReelPlayer_GetStatus(player) != MWREEL_PLAYER_STATUS_PLAYEND &&
         mwReelPlayer_GetStatus(player) != MWREEL_PLAYER_STATUS_ERROR &&
         std::chrono::steady_clock::now() < deadline) {
    MwCore::ExecuteServer();
    streams = std::max(streams, mwSbuf_GetNumStreams(0));
    MwReelFrameInfo frame{};
    while (mwReelPlayer_GetFrameInfo(player, &frame) == 1 &&
           mwReelPlayer_IsFrameOnTime(player, &frame) == 1 &&
           mwReelPlayer_ReferFrame(player, &frame) == 1) {
      EXPECT_GT(frame.frame_number, last);
      last = frame.frame_number;
      ++frames;
      mwReelPlayer_DiscardOldestFrame(player);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(mwReelPlayer_GetStatus(player), MWREEL_PLAYER_STATUS_PLAYEND) << logged.Text();
  EXPECT_EQ(last, 11);
  EXPECT_GE(frames, 6);  // a frame a period late makes the decoder skip one
  EXPECT_GE(streams, 1);
  EXPECT_EQ(logged.Text().find("## MWCORE error: E"), std::string::npos) << logged.Text();
  mwReelPlayer_Destroy(player);
}

TEST(MwCoreTest, TheLibraryOnlyStartUpBringsUpNoVoices) {
  Memory::Manager::Initialize();
  ASSERT_TRUE(MwCore::Initialize(MwCore::AudioEngine::kLibraryOnly));
  EXPECT_EQ(mwAura_IsInitialized(), 1);
  EXPECT_EQ(mwAuraEx_IsInitialized(), 0);
  EXPECT_EQ(mwAuraVoice_IsInitialized(), 0);
  EXPECT_EQ(mwAuraVoiceOutput_Get(MW_AURA_VOICE_OUTPUT_MXR), nullptr);
  MwCore::Finalize();
  Memory::Manager::Finalize();
}

}  // namespace
