// Start-up and shutdown of every service, in their fixed orders. Each step
// is numbered as in the order of services; a trace hook reports every
// step as it runs, so the orders can be checked.

#include <utility>

#include "common/source/game/gamemain.h"
#include "common/source/game/scriptedrun.h"
#include "common/source/module/battle/hud/ui.h"
#include "common/source/module/battle/scenevoiceservices.h"
#include "common/source/module/battle/voicetable.h"
#include "common/source/module/briefing/briefingroom/briefingroomtask.h"
#include "common/source/module/commonlayout/informationmessage.h"
#include "common/source/module/commonlayout/nowloading.h"
#include "common/source/module/credit/endrolltask.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/charactermusic.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/mycharacterparam.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/voicekey.h"
#include "common/source/module/editbgm/editbgmtask.h"
#include "common/source/module/flow/bootcheck.h"
#include "common/source/module/flow/campaignenvironment.h"
#include "common/source/module/flow/configparameter.h"
#include "common/source/module/flow/flowservices.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/newgame.h"
#include "common/source/module/flow/questlistscene.h"
#include "common/source/module/flow/savedata.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/gallery/gallerytask.h"
#include "common/source/module/groupdispatch/groupdispatchtask.h"
#include "common/source/module/stagecomment/stagecommenttask.h"
#include "common/source/module/title/titlemaintask.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/topmenu/topmenutask.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/debugui/ime.h"
#include "common/source/system/debugui/imguibackend.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/file/file.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/input/input.h"
#include "common/source/system/kernel/add_content/dlclist.h"
#include "common/source/system/language/language.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/mouse/mousecursor.h"
#include "common/source/system/mwcore/mwcore.h"
#include "common/source/system/network/statsandachievements.h"
#include "common/source/system/platform/platform_services.h"
#include "common/source/system/platform/platform_window.h"
#include "common/source/system/random/crandom.h"
#include "common/source/system/random/sharedrandom.h"
#include "common/source/system/save/savestorage.h"
#include "common/source/system/script/bootparam.h"
#include "common/source/system/script/luastate.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/userbgm.h"
#include "common/source/system/telemetry/httprequestdispatcher.h"
#include "common/source/system/telemetry/kpisettings.h"
#include "common/source/utility/drawing/effectplayer/effectplayer3d.h"
#include "common/source/utility/drawing/layoutanime/commondatamanager.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "engine/effect/effect.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "native/client/platformclient.h"
#include "native/log.h"
#include "native/processexit.h"
#include "native/userfiles.h"
#include "native/window.h"

namespace {

// What the voice player asks of the battle core: the battle tables' loaded
// flag, the voice table's used marks, and the HUD that shows each line's
// subtitle (the speaker's display name comes as a C string).
Sound::BattleVoiceServices BattleVoiceServices() {
  Sound::BattleVoiceServices services;
  services.areBattleTablesLoaded = Btl::AreBattleTablesLoaded;
  services.isUiReady = Btl::IsUiReady;
  services.showVoiceText = [](const void* speaker, const char* specId, const char* voiceCode) {
    Database::PackedSpecId id;
    uint32_t code = 0;
    if (!id.Parse(specId) || !Btl::VoiceCode::Parse(voiceCode, &code)) return;
    Btl::ShowVoiceText(static_cast<const char*>(speaker), id.value, code);
  };
  services.checkAndMarkUsed = [](int army, const char* specId, const char* voiceCode) {
    return Btl::GetVoiceTable().MarkUsed(army, specId, voiceCode);
  };
  return services;
}

ServiceTrace& Trace() {
  static ServiceTrace trace;
  return trace;
}

void Step(ServicePhase phase, int number) { TraceServiceStep(phase, number); }

ErrorBoxHandler& ErrorBox() {
  static ErrorBoxHandler handler;
  return handler;
}

// A modal message box owned by the game window, OK only; text and caption
// follow the platform's UI language.
void ShowErrorBox(const char* japaneseText, const char* englishText) {
  const bool japanese = GetSteamLanguage() == 0;
  const char* caption = japanese ? "エラー" : "Error";
  const char* text = japanese ? japaneseText : englishText;
  Platform::SetCursorVisible(true);
  if (ErrorBox()) return ErrorBox()(caption, text);
  native::ShowErrorMessageBox(caption, text, Platform::GetWindowHandle());
}

// Between the start of GameInitialize and the start of GameFinalize: the
// shutdown runs once per start-up, whether the frame loop ends or exit()
// is called in the middle of the game.
bool& ServicesStarted() {
  static bool started = false;
  return started;
}

void Fatal(const char* message) {
  native::Log("%s", message);
  Game::SetQuitFlag();
}

}  // namespace

void SetServiceTrace(ServiceTrace trace) { Trace() = std::move(trace); }

void TraceServiceStep(ServicePhase phase, int step) {
  if (Trace()) Trace()(phase, step);
}
void SetErrorBoxHandler(ErrorBoxHandler handler) { ErrorBox() = std::move(handler); }

void GameInitialize() {
  ServicesStarted() = true;
  Step(ServicePhase::kStart, 1);  // platform client
  if (!native::client::Init()) return Fatal("SteamAPI_Init() failed\n");

  Step(ServicePhase::kStart, 2);  // platform input interface
  if (!native::client::Input() || !native::client::Input()->Init())
    return Fatal("SteamInput()->Init() failed\n");

  Step(ServicePhase::kStart, 3);  // memory manager
  Memory::Manager::Initialize();

  Step(ServicePhase::kStart, 4);  // boot parameters; a missing file keeps the defaults
  BootParam::Load();

  Step(ServicePhase::kStart, 5);  // the game window at its saved position
  Platform::CreateMainWindow();

  Step(ServicePhase::kStart, 6);  // input devices over the window, in design coordinates
  const dav::math::Size2 screen{static_cast<float>(Platform::GetScreenWidth()),
                                static_cast<float>(Platform::GetScreenHeight())};
  Input::Initialize(Platform::GetWindow(), screen);
  Input::SetLeftStickDpad(SystemBuffer::GetConfigParameter().IsInputSwitch1On());
  Input::SetRightStickDpad(SystemBuffer::GetConfigParameter().IsInputSwitch2On());

  Step(ServicePhase::kStart, 7);  // graphics
  if (!dav::DrawManager::Initialize(Platform::GetWindowHandle(), screen)) {
    native::Log("dav::DrawManager::Initialize failed\n");
    ShowErrorBox("グラフィックデバイスの初期化に失敗しました",
                 "Failed to initialize graphics device.");
    Game::SetQuitFlag();
    return;
  }

  Step(ServicePhase::kStart, 8);  // window size
  Platform::SetClientSize(0.0f, 0.0f);
  Platform::SetClientSize(screen.width, screen.height);
  Platform::SetFullScreenSize(screen.width, screen.height);

  Step(ServicePhase::kStart, 9);  // particle effects with the sound hooks
  // Without its worker threads the effect system is not created (its own
  // diagnostic says so); the game goes on without particle effects.
  dav::effect::Initialize(Sound::EffectHookPlaySe, Sound::EffectHookSetSeVolume,
                          Sound::EffectHookStopSe, nullptr);
  // The map's particle-kind effects play through the effect system.
  TMap::SetParticleEffectFactory([](bool screen) -> std::unique_ptr<EffectPlayerBase> {
    return std::make_unique<EffectPlayer3D>(screen);
  });

  Step(ServicePhase::kStart, 10);  // middleware; without a file system nothing can be read
  if (!MwCore::Initialize(MwCore::AudioEngine::kFull)) {
    Game::SetQuitFlag();
    return;
  }

  Step(ServicePhase::kStart, 11);  // the "File Manager" thread
  File::Manager::Start();

  Step(ServicePhase::kStart, 12);  // the resident sound-effect bank and ducking defaults
  Sound::LoadSystemBank();
  Sound::SetBattleVoiceServices(BattleVoiceServices());
  Btl::InstallSceneVoiceServices();

  Step(ServicePhase::kStart, 13);  // audio device check; the game goes on without sound
  if (!Sound::IsAudioAvailable())
    ShowErrorBox("オーディオデバイスの初期化に失敗しました", "Failed to initialize audio device.");

  Step(ServicePhase::kStart, 14);  // decompression threads
  DecompressionPool::Start();

  Step(ServicePhase::kStart, 15);  // the script library
  LoadScriptLibrary();

  Step(ServicePhase::kStart, 16);  // the downloadable-content list
  DlcList::Load();

  Step(ServicePhase::kStart, 17);  // the shared and the C-library generators, one clock seed
  const uint32_t seed = GetScriptedRun() != nullptr ? ScriptedRun::kSeed : MakeClockSeed();
  MersenneTwister::Seed(GetSharedRandom(), seed);
  CRandom::Seed(seed);

  Step(ServicePhase::kStart, 18);  // language, fonts, resident tables, window title
  Language::SetSwitchHook(&Database::ResetMyCharacterParams);
  Language::Initialize();

  Step(ServicePhase::kStart, 19);  // platform statistics and achievements
  if (Network::StatsAndAchievements::Create()) GameFlow::SetStatsAvailable(1);

  Step(ServicePhase::kStart, 20);  // telemetry settings and sender thread
  Kpi::LoadSettingsFromEnvironment();
  HttpRequestDispatcher::Initialize();

  Step(ServicePhase::kStart, 21);  // constants, resident master data, armies, owner pools
  LoadMapConstants();
  BriefingConstants();
  Database::loadResidentData();
  // The music assignments read the character and own-character parts
  // tables from here on (the system data's music section and the tables'
  // build below).
  UserBgm::SetMasterData(&Database::GetMusicMasterData());
  Army::initTable();
  Army::setColorTables(TMap::GetMapConstants().armyColor, TMap::GetMapConstants().masterColor);
  GameState::SetEnvironment(&GameFlow::GetCampaignEnvironment());
  GameState::initPools();

  Step(ServicePhase::kStart, 22);  // the resident icon dictionary (empty when missing)
  Drawing::TextureCache::Initialize();

  Step(ServicePhase::kStart, 23);  // layout texture cache, common layouts and texts
  // The shutdown of an earlier run in this process released the layout
  // manager's texture cache; without one no package of this run loads.
  LayoutAnime::GetGlobalManager().ResetTextureCache();
  CommonDataManager::Initialize();

  Step(ServicePhase::kStart, 24);  // campaign block and progress flags
  allocateBriefingBuffers();
  GameFlags::Clear(true);
  // Writes of an earlier run that was killed left temporary files beside
  // the saves, the offline telemetry store and the cloud folder.
  native::RemoveInterruptedWrites(SaveLoad::Storage::LocalSaveRoot());
  SaveLoad::InstallSaveContent();
  Scene::SetFactory(Scene::kBootCheck,
                    []() -> BaseTaskHandler* { return new GameFlow::BootCheck; });
  Title::RegisterScenes();
  NewGame::RegisterScene();
  GameFlow::RegisterQuestListScene();
  TopMenu::RegisterScenes();
  BriefingRoom::RegisterScenes();
  Gallery::RegisterScenes();
  GroupDispatch::RegisterScenes();
  EditBGM::RegisterScenes();
  Credit::RegisterScenes();
  StageComment::RegisterScenes();
  TMap::RootTask::RegisterScene();

  Step(ServicePhase::kStart, 25);  // the game's mouse cursor
  MouseCursor::Get().Load();

  Step(ServicePhase::kStart, 26);  // now-loading overlay and tutorial flags
  CommonLayout::NowLoading::Create();
  CommonLayout::InformationMessage::SetHiddenQuery([] {
    return SystemBuffer::GetConfigParameter().Get(
               SystemBuffer::ConfigParameter::kHideInformationLine) != 0;
  });
  Btl::SetUiNamesHiddenQuery([] {
    return SystemBuffer::GetConfigParameter().Get(
               SystemBuffer::ConfigParameter::kHideBattleNames) != 0;
  });
  Tutorials::ResetFlags();

  Step(ServicePhase::kStart, 27);  // text entry: no text-input hook
  Ime::ClearFrameHook();

  Step(ServicePhase::kStart, 28);  // music selection tables
  UserBgm::Initialize();
}

void GameFinalize() {
  if (!std::exchange(ServicesStarted(), false)) return;
  // From here the process is on its way out: it must be gone by the exit
  // deadline even when a step hangs.
  native::BeginProcessShutdown();
  Step(ServicePhase::kStop, 1);  // text-input hook, text entry and its debug-UI context
  Ime::ClearFrameHook();
  Ime::Close();
  ImguiBackend::Shutdown();
  Step(ServicePhase::kStop, 2);  // now-loading overlay
  CommonLayout::NowLoading::Destroy();
  Step(ServicePhase::kStop, 3);  // the global layout manager with all packages and textures
  LayoutAnime::GetGlobalManager().Release();
  Step(ServicePhase::kStop, 4);  // mouse cursor
  MouseCursor::Get().Release();
  Step(ServicePhase::kStop, 5);  // common layouts and texts
  CommonDataManager::Release();
  Step(ServicePhase::kStop, 6);  // icon cache
  Drawing::TextureCache::Finalize();
  Step(ServicePhase::kStop, 7);  // owner pools, then the resident master data
  GameState::releasePools();
  UserBgm::SetMasterData(nullptr);
  Database::ReleaseResidentData();
  Step(ServicePhase::kStop, 8);  // the downloadable-content list
  DlcList::Release();
  Step(ServicePhase::kStop, 9);  // platform statistics callbacks
  Network::StatsAndAchievements::Release();
  Step(ServicePhase::kStop, 10);  // telemetry sender thread
  HttpRequestDispatcher::Stop();
  Step(ServicePhase::kStop, 11);  // string tables and language fonts
  Language::ReleaseAllTables();
  Step(ServicePhase::kStop, 12);  // Lua chunk registry
  LuaChunkRegistry::Clear();
  Step(ServicePhase::kStop, 13);  // decompression threads
  DecompressionPool::Stop();
  Step(ServicePhase::kStop, 14);  // sound
  Sound::Finalize();
  Sound::SetBattleVoiceServices({});
  Btl::RemoveSceneVoiceServices();
  Step(ServicePhase::kStop, 15);  // the "File Manager" thread
  File::Manager::Stop();
  Step(ServicePhase::kStop, 16);  // middleware
  MwCore::Finalize();
  Step(ServicePhase::kStop, 17);  // particle effects
  TMap::SetParticleEffectFactory(nullptr);
  dav::effect::Finalize();
  Step(ServicePhase::kStop, 18);  // graphics
  dav::DrawManager::Finalize();
  Step(ServicePhase::kStop, 19);  // the window (writes its position); its input devices first
  Input::Finalize();
  Platform::DestroyMainWindow();
  Step(ServicePhase::kStop, 20);  // memory manager
  Memory::Manager::Finalize();
  Step(ServicePhase::kStop, 21);  // platform input interface, when it exists
  if (native::client::InputInterface* input = native::client::Input()) input->Shutdown();
  Step(ServicePhase::kStop, 22);  // platform client
  native::client::Shutdown();
}
