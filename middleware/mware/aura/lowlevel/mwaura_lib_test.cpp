#include "middleware/mware/aura/lowlevel/mwaura_lib.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "middleware/mware/aura/lowlevel/mwaura_list.h"
#include "middleware/mware/aura/testsupport/fakeaura.h"
#include "middleware/mware/base/mw_server.h"
#include "middleware/mware/base/testsupport/errorcapture.h"
#include "middleware/mware/fs/mwfs.h"

namespace {

// The library's allocations: counted, and failing from a chosen one on.
std::atomic<int32_t> g_lib_live{0};
std::atomic<int32_t> g_lib_allowed{-1};  // allocations still allowed; -1: all

void* LibAllocate(void*, size_t size) {
  if (g_lib_allowed.load() == 0) return nullptr;
  if (g_lib_allowed.load() > 0) g_lib_allowed.fetch_sub(1);
  g_lib_live.fetch_add(1);
  return std::malloc(size);
}
void LibFree(void*, void* block) {
  g_lib_live.fetch_sub(1);
  std::free(block);
}

// What a pass did, in order.
std::mutex g_lib_calls_mutex;
std::vector<std::string> g_lib_calls;
void LibRecord(const std::string& call) {
  std::lock_guard<std::mutex> lock(g_lib_calls_mutex);
  g_lib_calls.push_back(call);
}
std::vector<std::string> LibTakeCalls() {
  std::lock_guard<std::mutex> lock(g_lib_calls_mutex);
  std::vector<std::string> calls;
  calls.swap(g_lib_calls);
  return calls;
}

void StageSbuf() { LibRecord("sbuf"); }
void StageStreamIo() { LibRecord("stream"); }
void StageDecoders() { LibRecord("decoders"); }
void StageVoices() { LibRecord("voices"); }
// A player here is a name; a player named "x..." leaves the list in its first
// pass (as a player that finished and destroyed itself).
std::string PlayerName(void* player) { return *static_cast<std::string*>(player); }
void FirstPlayerPass(void* player) {
  LibRecord("first " + PlayerName(player));
  if (PlayerName(player)[0] == 'x') mwAura_UnregisterPlayer(player);
}
void SecondPlayerPass(void* player) { LibRecord("second " + PlayerName(player)); }
void Hook(void* user) { LibRecord(static_cast<const char*>(user)); }
void EngineCallback(void*) { LibRecord("callback"); }
void DestroyPlayer(void* player) {
  LibRecord("destroy " + PlayerName(player));
  if (PlayerName(player)[0] != 'k') mwAura_UnregisterPlayer(player);  // "k...": left behind
}

void InstallRecordingModules() {
  mwAura_SetServerStage(MW_AURA_STAGE_SBUF, StageSbuf);
  mwAura_SetServerStage(MW_AURA_STAGE_STREAM_IO, StageStreamIo);
  mwAura_SetServerStage(MW_AURA_STAGE_DECODERS, StageDecoders);
  mwAura_SetServerStage(MW_AURA_STAGE_VOICES, StageVoices);
  mwAura_SetPlayerPasses(FirstPlayerPass, SecondPlayerPass);
}

// Thread model 1: no server-manager thread; the test runs every pass.
MwAuraLibConfig TestConfig(int32_t players = MW_AURA_GAME_SOUND_CHANNELS) {
  MwAuraLibConfig c{};
  mwAuraLib_SetDefaultConfig(&c);
  c.thread_model = 1;
  c.max_players = players;
  return c;
}

class AuraLibTest : public ::testing::Test {
 protected:
  static void ClearModuleHooks() {
    for (int32_t stage = 0; stage < MW_AURA_STAGE_COUNT; ++stage)
      mwAura_SetServerStage(stage, nullptr);
    mwAura_SetPlayerPasses(nullptr, nullptr);
    mwAura_SetPlayerDestroyer(nullptr);
    mwAura_SetServerCallback(nullptr, nullptr);
  }

  void SetUp() override {
    // The modules' hooks outlive a library (tests of the player leave the
    // player's destroyer installed); these tests register stand-ins that
    // no module may treat as its own.
    ClearModuleHooks();
    g_lib_live.store(0);
    g_lib_allowed.store(-1);
    LibTakeCalls();
    ASSERT_EQ(mwAura_SetUserAllocator(LibAllocate, LibFree, nullptr), 0);
  }
  void TearDown() override {
    if (mwAuraLib_IsInitialized() != 0) mwAuraLib_Finalize();
    ClearModuleHooks();
    EXPECT_EQ(g_lib_live.load(), 0) << "library memory left";
    EXPECT_EQ(mwFs_IsInitialized(), 0);
    EXPECT_EQ(mwSvm_IsInitialized(), 0);
    mwAura_SetUserAllocator(nullptr, nullptr, nullptr);
  }
  mwtest::ErrorCapture errors_;
};

TEST_F(AuraLibTest, ConfigurationChecksLeaveNothingBehind) {
  const struct Case {
    const char* name;
    float frequency;
    uint32_t version;
    int32_t players;
    int32_t result;
    std::vector<std::string> messages;
  } cases[] = {
      {"13.9 Hz",
       13.9f,
       MW_AURA_LIB_VERSION,
       4,
       MW_RESULT_NG,
       {"E2009051941:Server frequency needs to be more than 14."}},
      {"NaN Hz",
       std::nanf(""),
       MW_AURA_LIB_VERSION,
       4,
       MW_RESULT_NG,
       {"E2009051941:Server frequency needs to be more than 14."}},
      {"14 Hz", 14.0f, MW_AURA_LIB_VERSION, 4, MW_RESULT_OK, {}},
      {"old version",
       14.0f,
       0x02180000,
       4,
       MW_RESULT_NG,
       {"E2013031301:Mismatch between MW Aura header version and linked library version. "
        "(Library version is 0x02190000, but the specified version is 0x02180000.)"}},
      {"negative players",
       60.0f,
       MW_AURA_LIB_VERSION,
       -1,
       MW_RESULT_INVALID_PARAMETER,
       {"E2009051942:Invalid parameter."}},
      {"no players", 60.0f, MW_AURA_LIB_VERSION, 0, MW_RESULT_OK, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errors_.Clear();
    MwAuraLibConfig config = TestConfig(c.players);
    config.server_frequency = c.frequency;
    config.version = c.version;
    EXPECT_EQ(mwAuraLib_Initialize(&config, 0, nullptr, 0), c.result);
    EXPECT_EQ(errors_.Messages(), c.messages);
    EXPECT_EQ(mwAuraLib_IsInitialized(), c.result == MW_RESULT_OK ? 1 : 0);
    if (c.result == MW_RESULT_OK) {
      EXPECT_EQ(mwAura_GetServerFrequency(), c.frequency);
      EXPECT_EQ(mwAura_GetMaxPlayers(), c.players);
      EXPECT_EQ(mwAuraLib_Finalize(), MW_RESULT_OK);
    }
    EXPECT_EQ(mwAuraLib_IsInitialized(), 0);
    EXPECT_EQ(mwAura_GetServerFrequency(), 0.0f);
    EXPECT_EQ(g_lib_live.load(), 0);
    EXPECT_EQ(mwFs_IsInitialized(), 0);
    EXPECT_EQ(mwSvm_IsInitialized(), 0);
  }
  EXPECT_EQ(mwAuraLib_Finalize(), MW_RESULT_NOT_INITIALIZED);
}

TEST_F(AuraLibTest, DefaultsAnnounceTheLibraryAndHoldTheChannelsPlusMovieVoices) {
  EXPECT_EQ(mwAuraLib_GetVersionLine(), nullptr);
  ASSERT_EQ(mwAuraLib_Initialize(nullptr, 0, nullptr, 0), MW_RESULT_OK);
  EXPECT_STREQ(mwAuraLib_GetVersionLine(),
               "\nMW Aura/PCx86 Ver.2.19.00 Build:Feb 26 2019 16:49:04\n");
  EXPECT_EQ(mwAura_GetServerFrequency(), 60.0f);
  EXPECT_EQ(mwAura_GetMaxPlayers(), 38);
  EXPECT_EQ(mwSvm_GetThreadModel(), 0);  // thread model 0: the server manager's thread
  // A second initialisation is refused and changes nothing.
  EXPECT_EQ(mwAuraLib_Initialize(nullptr, 0, nullptr, 0), MW_RESULT_NG);
  EXPECT_TRUE(errors_.Has("E2024121202"));
  EXPECT_EQ(mwAura_GetMaxPlayers(), 38);
  for (int32_t channels = -1; channels <= 9; ++channels)
    EXPECT_EQ(mwAura_GetSpeakerFlags(channels), 0) << channels;
  EXPECT_EQ(mwAuraLib_Finalize(), MW_RESULT_OK);
}

// The game's engine record: one player per sound channel and per movie voice.
TEST_F(AuraLibTest, TheGamesDefaultVirtualVoicesRegisterEveryChannelAndMovieVoice) {
  mwAura_SetUserAllocator(nullptr, nullptr, nullptr);
  std::vector<std::string> players(MW_AURA_DEFAULT_VIRTUAL_VOICES + 1, "p");
  {
    mwtest::FakeAuraEngine engine(60.0f, MW_AURA_DEFAULT_VIRTUAL_VOICES);
    ASSERT_TRUE(engine.ok());
    ASSERT_EQ(mwAuraLib_IsInitialized(), 1);
    for (int32_t i = 0; i < MW_AURA_GAME_SOUND_CHANNELS + MW_AURA_MOVIE_VOICES; ++i)
      ASSERT_EQ(mwAura_RegisterPlayer(&players[static_cast<size_t>(i)]), MW_RESULT_OK) << i;
    EXPECT_EQ(mwAura_RegisterPlayer(&players.back()), MW_RESULT_NG);
    EXPECT_TRUE(errors_.Has("E2009062501"));
  }
  EXPECT_EQ(mwAuraLib_IsInitialized(), 0);
  EXPECT_EQ(mwAura_GetPlayerCount(), 0);
  ASSERT_EQ(mwAura_SetUserAllocator(LibAllocate, LibFree, nullptr), 0);
}

TEST_F(AuraLibTest, TheFileSystemIsStartedWhenDownAndKeptWhenUp) {
  // Down: the library starts it and takes it down again.
  MwAuraLibConfig config = TestConfig();
  const int32_t with_fs = mwAuraLib_CalculateWorkSize(&config);
  ASSERT_EQ(mwAuraLib_Initialize(&config, 0, nullptr, 0), MW_RESULT_OK);
  EXPECT_EQ(mwFs_IsInitialized(), 1);
  EXPECT_EQ(mwAuraLib_Finalize(), MW_RESULT_OK);
  EXPECT_EQ(mwFs_IsInitialized(), 0);
  EXPECT_TRUE(errors_.Messages().empty()) << errors_.Dump();

  // Up: a file-system configuration given anyway is ignored with a warning.
  MwFsConfig fs{};
  mwFs_SetDefaultConfig(&fs);
  fs.thread_model = MWFS_THREAD_MODEL_USER_SINGLE;
  int32_t fs_size = 0;
  ASSERT_EQ(mwFs_CalculateWorkSizeForLibrary(&fs, &fs_size), 0);
  std::vector<uint8_t> fs_work(static_cast<size_t>(fs_size));
  ASSERT_EQ(mwFs_InitializeLibrary(&fs, fs_work.data(), fs_size), 0);
  const int32_t without_fs = mwAuraLib_CalculateWorkSize(&config);
  EXPECT_LT(without_fs, with_fs);
  EXPECT_EQ(without_fs, mwAuraPtrList_CalculateWorkSize(MW_AURA_GAME_SOUND_CHANNELS));
  config.fs_config = &fs;
  ASSERT_EQ(mwAuraLib_Initialize(&config, 0, nullptr, 0), MW_RESULT_OK);
  EXPECT_EQ(errors_.Messages(),
            (std::vector<std::string>{"W2009072701:Initialization param of MwFs is ignored."}));
  EXPECT_EQ(mwAuraLib_Finalize(), MW_RESULT_OK);
  EXPECT_EQ(mwFs_IsInitialized(), 1);
  EXPECT_EQ(mwFs_FinalizeLibrary(), 0);
}

TEST_F(AuraLibTest, CallerWorkMustHoldTheFileSystemAndThePlayerList) {
  const MwAuraLibConfig config = TestConfig();
  const int32_t need = mwAuraLib_CalculateWorkSize(&config);
  const int32_t list = mwAuraPtrList_CalculateWorkSize(MW_AURA_GAME_SOUND_CHANNELS);
  std::vector<uint8_t> work(static_cast<size_t>(need));
  const struct Case {
    int32_t size;
    const char* message;
  } cases[] = {
      {list, "E2009072703:Insufficient buffer size."},             // no room for the file system
      {need - list + 8, "E2009011903:Insufficient buffer size."},  // file system, no list
      {need, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    errors_.Clear();
    const int32_t result = mwAuraLib_Initialize(&config, 0, work.data(), c.size);
    if (c.message == nullptr) {
      EXPECT_EQ(result, MW_RESULT_OK);
      EXPECT_TRUE(errors_.Messages().empty()) << errors_.Dump();
      EXPECT_EQ(g_lib_live.load(), 0);  // everything in the caller's work
      ASSERT_EQ(mwAura_RegisterPlayer(&work), MW_RESULT_OK);
      EXPECT_EQ(mwAuraLib_Finalize(), MW_RESULT_OK);
    } else {
      EXPECT_EQ(result, MW_RESULT_NO_MEMORY);
      EXPECT_EQ(errors_.Messages(), (std::vector<std::string>{c.message}));
    }
    EXPECT_EQ(mwFs_IsInitialized(), 0);
    EXPECT_EQ(mwAuraLib_IsInitialized(), 0);
  }
}

TEST_F(AuraLibTest, AllocationFailuresAreReportedAndUndone) {
  const MwAuraLibConfig config = TestConfig();
  const struct Case {
    int32_t allowed;
    const char* id;
  } cases[] = {{0, "E2016030722"}, {1, "E2009032302"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    errors_.Clear();
    g_lib_allowed.store(c.allowed);
    EXPECT_EQ(mwAuraLib_Initialize(&config, 0, nullptr, 0), MW_RESULT_NO_MEMORY);
    EXPECT_EQ(errors_.Messages(),
              (std::vector<std::string>{std::string(c.id) + ":Failed to allocate memory."}));
    EXPECT_EQ(g_lib_live.load(), 0);
    EXPECT_EQ(mwFs_IsInitialized(), 0);
  }
}

TEST_F(AuraLibTest, PlayerListRefusesThe35thPlayerAndFinalisationDestroysTheRest) {
  std::string names[MW_AURA_GAME_SOUND_CHANNELS + 1];
  EXPECT_EQ(mwAura_RegisterPlayer(&names[0]), MW_RESULT_NOT_INITIALIZED);
  EXPECT_EQ(mwAura_UnregisterPlayer(&names[0]), MW_RESULT_NOT_INITIALIZED);
  EXPECT_EQ(errors_.Messages(),
            (std::vector<std::string>{
                "E2009051911:Initialize the library before calling this function.",
                "E2012020801:Initialize the library before calling this function."}));
  const MwAuraLibConfig config = TestConfig();
  ASSERT_EQ(mwAuraLib_Initialize(&config, 0, nullptr, 0), MW_RESULT_OK);
  for (int32_t i = 0; i < MW_AURA_GAME_SOUND_CHANNELS; ++i) {
    names[i] = (i == 3 ? "k" : "p") + std::to_string(i);
    ASSERT_EQ(mwAura_RegisterPlayer(&names[i]), MW_RESULT_OK) << i;
  }
  errors_.Clear();
  EXPECT_EQ(mwAura_RegisterPlayer(&names[MW_AURA_GAME_SOUND_CHANNELS]), MW_RESULT_NG);
  EXPECT_EQ(errors_.Messages(),
            (std::vector<std::string>{
                "E2014062604:Registration of node item failed. (Increase max_virtual_voices of "
                "MwAuraExConfig.)",
                "E2009062501:Failed to register player. (Increase max_virtual_voices of "
                "MwAuraExConfig.)"}));
  EXPECT_EQ(mwAura_RegisterPlayer(&names[0]), MW_RESULT_INVALID_PARAMETER);  // already in
  // Players destroyed by their owners leave; their places are free again.
  for (int32_t i = 5; i < MW_AURA_GAME_SOUND_CHANNELS; ++i)
    ASSERT_EQ(mwAura_UnregisterPlayer(&names[i]), MW_RESULT_OK);
  EXPECT_EQ(mwAura_UnregisterPlayer(&names[5]), MW_RESULT_INVALID_PARAMETER);
  EXPECT_EQ(mwAura_GetPlayerCount(), 5);
  ASSERT_EQ(mwAura_RegisterPlayer(&names[MW_AURA_GAME_SOUND_CHANNELS]), MW_RESULT_OK);

  // Finalisation destroys what is left in registration order; "k3" does not
  // unregister itself and is dropped all the same.
  names[MW_AURA_GAME_SOUND_CHANNELS] = "p34";
  mwAura_SetPlayerDestroyer(DestroyPlayer);
  EXPECT_EQ(mwAuraLib_Finalize(), MW_RESULT_OK);
  EXPECT_EQ(LibTakeCalls(), (std::vector<std::string>{"destroy p0", "destroy p1", "destroy p2",
                                                      "destroy k3", "destroy p4", "destroy p34"}));
  EXPECT_EQ(mwAura_GetPlayerCount(), 0);

  // A new initialisation starts clean.
  ASSERT_EQ(mwAuraLib_Initialize(&config, 0, nullptr, 0), MW_RESULT_OK);
  EXPECT_EQ(mwAura_GetPlayerCount(), 0);
  EXPECT_EQ(mwAura_IsPlayerRegistered(&names[0]), 0);
  InstallRecordingModules();
  ASSERT_EQ(mwAura_ExecuteMain(), MW_RESULT_OK);
  EXPECT_EQ(LibTakeCalls(), (std::vector<std::string>{"sbuf", "stream", "decoders", "voices"}));
}

TEST_F(AuraLibTest, APassRunsTheModulesInOrderAndNewHooksGoLiveAfterACompletedPass) {
  EXPECT_EQ(mwAura_ExecuteMain(), MW_RESULT_NOT_INITIALIZED);
  const MwAuraLibConfig config = TestConfig();
  ASSERT_EQ(mwAuraLib_Initialize(&config, 0, nullptr, 0), MW_RESULT_OK);
  InstallRecordingModules();
  mwAura_SetServerCallback(EngineCallback, nullptr);
  std::string a = "a";
  std::string x = "x";
  std::string b = "b";
  for (std::string* p : {&a, &x, &b}) ASSERT_EQ(mwAura_RegisterPlayer(p), MW_RESULT_OK);
  mwAura_SetBeforePassHook(Hook, const_cast<char*>("before"));
  mwAura_SetServerHook(Hook, const_cast<char*>("extra"));
  mwAura_SetAfterPassHook(Hook, const_cast<char*>("after"));

  // The hooks set above go live at the end of this pass, so of them only the
  // after-pass hook runs in it; player x leaves in its first pass and b
  // still gets both.
  ASSERT_EQ(mwAura_ExecuteMain(), MW_RESULT_OK);
  EXPECT_EQ(LibTakeCalls(),
            (std::vector<std::string>{"sbuf", "stream", "first a", "first x", "first b", "decoders",
                                      "second a", "second b", "voices", "callback", "after"}));
  ASSERT_EQ(mwAura_ExecuteMain(), MW_RESULT_OK);
  EXPECT_EQ(LibTakeCalls(), (std::vector<std::string>{"before", "extra", "sbuf", "stream",
                                                      "first a", "first b", "decoders", "second a",
                                                      "second b", "voices", "callback", "after"}));
  EXPECT_EQ(mwAura_GetServerPassState(), MW_AURA_PASS_IDLE);

  // Removing a hook also waits for the end of a pass.
  mwAura_SetServerHook(nullptr, nullptr);
  ASSERT_EQ(mwAura_ExecuteMain(), MW_RESULT_OK);
  EXPECT_EQ(LibTakeCalls().front(), "before");
  mwAura_SetPlayerPasses(nullptr, nullptr);
  ASSERT_EQ(mwAura_ExecuteMain(), MW_RESULT_OK);
  EXPECT_EQ(LibTakeCalls(), (std::vector<std::string>{"before", "sbuf", "stream", "decoders",
                                                      "voices", "callback", "after"}));
}

TEST_F(AuraLibTest, SplitPassesStopAfterThePlayersAndAHalfDoneOneIsFinishedFirst) {
  const MwAuraLibConfig config = TestConfig();
  ASSERT_EQ(mwAuraLib_Initialize(&config, 0, nullptr, 0), MW_RESULT_OK);
  InstallRecordingModules();
  std::string a = "a";
  ASSERT_EQ(mwAura_RegisterPlayer(&a), MW_RESULT_OK);
  mwAura_SetBeforePassHook(Hook, const_cast<char*>("before"));
  mwAura_SetAfterPassHook(Hook, const_cast<char*>("after"));
  ASSERT_EQ(mwAura_ExecuteMain(), MW_RESULT_OK);  // the hooks go live
  LibTakeCalls();

  const std::vector<std::string> first = {"before",  "sbuf",     "stream",
                                          "first a", "decoders", "second a"};
  ASSERT_EQ(mwAura_ExecuteServerFirstHalf(), MW_RESULT_OK);
  EXPECT_EQ(LibTakeCalls(), first);
  EXPECT_EQ(mwAura_GetServerPassState(), MW_AURA_PASS_FIRST_HALF_DONE);
  ASSERT_EQ(mwAura_ExecuteServerSecondHalf(), MW_RESULT_OK);
  EXPECT_EQ(LibTakeCalls(), (std::vector<std::string>{"voices", "after"}));
  EXPECT_EQ(mwAura_GetServerPassState(), MW_AURA_PASS_IDLE);
  // A second half with no first half does nothing.
  ASSERT_EQ(mwAura_ExecuteServerSecondHalf(), MW_RESULT_OK);
  EXPECT_TRUE(LibTakeCalls().empty());

  // A full pass finishes the half-done one before its own.
  ASSERT_EQ(mwAura_ExecuteServerFirstHalf(), MW_RESULT_OK);
  LibTakeCalls();
  ASSERT_EQ(mwAura_ExecuteMain(), MW_RESULT_OK);
  EXPECT_EQ(LibTakeCalls(),
            (std::vector<std::string>{"before", "voices", "sbuf", "stream", "first a", "decoders",
                                      "second a", "voices", "after"}));
  EXPECT_EQ(mwAura_GetServerPassState(), MW_AURA_PASS_IDLE);
}

// A voice step that does what modules do from inside a pass: take the
// (recursive) library lock again, register a player, try to run a pass.
std::string g_lib_nested_player = "n";
std::atomic<int32_t> g_lib_nested_result{0};
void NestedStage() {
  MwAuraLockGuard nested;
  g_lib_nested_result.store(mwAura_ExecuteMain());
  if (mwAura_IsPlayerRegistered(&g_lib_nested_player) == 0)
    mwAura_RegisterPlayer(&g_lib_nested_player);
  LibRecord("voices");
}

TEST_F(AuraLibTest, InsideAPassTheLockNestsAndAnotherPassIsRefused) {
  const MwAuraLibConfig config = TestConfig();
  ASSERT_EQ(mwAuraLib_Initialize(&config, 0, nullptr, 0), MW_RESULT_OK);
  InstallRecordingModules();
  mwAura_SetServerStage(MW_AURA_STAGE_VOICES, NestedStage);
  ASSERT_EQ(mwAura_ExecuteMain(), MW_RESULT_OK);
  EXPECT_EQ(g_lib_nested_result.load(), MW_RESULT_BUSY);
  EXPECT_EQ(LibTakeCalls(), (std::vector<std::string>{"sbuf", "stream", "decoders", "voices"}));
  // The player registered inside the pass is stepped by the next one.
  ASSERT_EQ(mwAura_ExecuteMain(), MW_RESULT_OK);
  EXPECT_EQ(LibTakeCalls(), (std::vector<std::string>{"sbuf", "stream", "first n", "decoders",
                                                      "second n", "voices"}));
}

std::atomic<int32_t> g_lib_server_passes{0};
void CountingStage() { g_lib_server_passes.fetch_add(1); }

TEST_F(AuraLibTest, WithTheServerFlagTheServerManagerRunsThePasses) {
  // Thread model 1: the server manager runs when the test asks it to.
  MwAuraLibConfig config = TestConfig();
  g_lib_server_passes.store(0);
  mwAura_SetServerStage(MW_AURA_STAGE_VOICES, CountingStage);
  ASSERT_EQ(mwAuraLib_Initialize(&config, 1, nullptr, 0), MW_RESULT_OK);
  EXPECT_EQ(mwSvm_IsServerFunctionRegistered(3), 1);
  for (int32_t i = 1; i <= 3; ++i) {
    mwSvm_ExecuteServer();
    EXPECT_EQ(g_lib_server_passes.load(), i);
  }
  EXPECT_EQ(mwAuraLib_Finalize(), MW_RESULT_OK);
  // Without the flag the server manager leaves the passes to the caller.
  ASSERT_EQ(mwAuraLib_Initialize(&config, 0, nullptr, 0), MW_RESULT_OK);
  EXPECT_EQ(mwSvm_IsServerFunctionRegistered(3), 0);
  mwSvm_ExecuteServer();
  EXPECT_EQ(g_lib_server_passes.load(), 3);
  EXPECT_EQ(mwAuraLib_Finalize(), MW_RESULT_OK);
}

TEST_F(AuraLibTest, TheServerThreadsPassesAndPlayerRegistrationsDoNotCollide) {
  // Thread model 0: the server manager's own thread runs the passes while
  // this thread registers and unregisters players.
  MwAuraLibConfig config = TestConfig(4);
  config.thread_model = 0;
  g_lib_server_passes.store(0);
  mwAura_SetServerStage(MW_AURA_STAGE_VOICES, CountingStage);
  mwAura_SetPlayerPasses(SecondPlayerPass, nullptr);
  ASSERT_EQ(mwAuraLib_Initialize(&config, 1, nullptr, 0), MW_RESULT_OK);
  std::string players[4] = {"a", "b", "c", "d"};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int32_t turns = 0;
  while (g_lib_server_passes.load() < 20 && std::chrono::steady_clock::now() < deadline) {
    for (std::string& p : players) ASSERT_EQ(mwAura_RegisterPlayer(&p), MW_RESULT_OK);
    for (std::string& p : players) ASSERT_EQ(mwAura_UnregisterPlayer(&p), MW_RESULT_OK);
    if (++turns % 16 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GE(g_lib_server_passes.load(), 20) << "the server thread ran no passes";
  EXPECT_EQ(mwAuraLib_Finalize(), MW_RESULT_OK);
  const int32_t after = g_lib_server_passes.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(g_lib_server_passes.load(), after);  // no pass after finalisation
  LibTakeCalls();
}

void ReelServer() {}

TEST_F(AuraLibTest, TheMovieLibraryMustComeUpAfterAndGoDownBefore) {
  ASSERT_EQ(mwSvm_Initialize(2, MW_SVM_DRIVE_TIMER), 0);
  ASSERT_EQ(mwSvm_RegisterServerFunction(ReelServer, 6), 0);  // the movie library is up
  const MwAuraLibConfig config = TestConfig();
  EXPECT_EQ(mwAuraLib_Initialize(&config, 0, nullptr, 0), MW_RESULT_NG);
  EXPECT_EQ(errors_.Messages(),
            (std::vector<std::string>{
                "E2012051831:Aura library needs to be initialized befor Reel library."}));
  ASSERT_EQ(mwSvm_RegisterServerFunction(nullptr, 6), 0);

  ASSERT_EQ(mwAuraLib_Initialize(&config, 0, nullptr, 0), MW_RESULT_OK);
  ASSERT_EQ(mwSvm_RegisterServerFunction(ReelServer, 6), 0);
  errors_.Clear();
  EXPECT_EQ(mwAuraLib_Finalize(), MW_RESULT_OK);  // warned, finalised all the same
  EXPECT_EQ(errors_.Messages(),
            (std::vector<std::string>{
                "E2012051832:Aura library needs to be finalized after Reel library."}));
  EXPECT_EQ(mwAuraLib_IsInitialized(), 0);
  ASSERT_EQ(mwSvm_RegisterServerFunction(nullptr, 6), 0);
  mwSvm_Finalize();
}

}  // namespace
