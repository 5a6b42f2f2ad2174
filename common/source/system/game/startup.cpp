// Start-up and shutdown of every service, in their fixed orders.

#include <SDL.h>

#include <cstdio>

#include "common/source/system/core/appflags.h"
#include "common/source/module/database/mycharacterparam.h"
#include "common/source/module/flow/savedata.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/file/file.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/game/gamemain.h"
#include "common/source/system/input/input.h"
#include "common/source/system/kernel/add_content/dlclist.h"
#include "common/source/system/language/language.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/mouse/mousecursor.h"
#include "common/source/system/mwcore/mwcore.h"
#include "common/source/system/network/statsandachievements.h"
#include "common/source/system/platform/platform_services.h"
#include "common/source/system/script/bootparam.h"
#include "common/source/system/script/luastate.h"
#include "common/source/system/platform/platform_window.h"
#include "engine/platform/window.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/task/taskmanager.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "engine/renderer/drawmanager.h"
#include "platform/client/platformclient.h"
#include "platform/window.h"

namespace {

// A modal message box owned by the game window, OK only; text and caption
// follow the platform's UI language.
void ShowErrorBox(const char* japaneseText, const char* englishText) {
  const bool japanese = GetSteamLanguage() == 0;
  Platform::SetCursorVisible(true);
  SDL_Window* owner = nullptr;
  if (dav::Window* window = Platform::GetWindow()) owner = window->GetHandle() ? window->GetHandle()->GetSdlWindow() : nullptr;
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, japanese ? "エラー" : "Error", japanese ? japaneseText : englishText,
                           owner);
}

void Fatal(const char* message) {
  std::printf("%s", message);
  std::fflush(stdout);
  Game::SetQuitFlag();
}

}  // namespace

void GameInitialize() {
  // 1-2. Platform client and its input interface.
  if (!native::client::Init()) return Fatal("SteamAPI_Init() failed\n");
  if (!native::client::Input() || !native::client::Input()->Init()) return Fatal("SteamInput()->Init() failed\n");

  // 3. Memory manager.
  Memory::Manager::Initialize();

  // 4. Boot parameters from "param.luac"; a missing file keeps the defaults.
  BootParam::Load();

  // 5. The game window at its saved position.
  Platform::CreateMainWindow();

  // 6. Input devices over the window, in design coordinates.
  const dav::math::Size2 screen{static_cast<float>(Platform::GetScreenWidth()),
                                static_cast<float>(Platform::GetScreenHeight())};
  Input::Initialize(Platform::GetWindow(), screen);

  // 7. Graphics.
  if (!dav::DrawManager::Initialize(Platform::GetWindowHandle(), screen)) {
    std::printf("dav::DrawManager::Initialize failed\n");
    ShowErrorBox("グラフィックデバイスの初期化に失敗しました", "Failed to initialize graphics device.");
    Game::SetQuitFlag();
    return;
  }

  // 8. Window size.
  Platform::SetClientSize(0.0f, 0.0f);
  Platform::SetClientSize(screen.width, screen.height);
  Platform::SetFullScreenSize(screen.width, screen.height);

  // 10. Middleware. Without a file system or binder nothing can be read:
  // start-up ends in order.
  if (!MwCore::Initialize()) {
    Game::SetQuitFlag();
    return;
  }

  // 11. The "File Manager" thread.
  File::Manager::Start();

  // 14. Decompression threads.
  DecompressionPool::Start();

  // 15. The script library.
  LoadScriptLibrary();

  // 16. The downloadable-content list.
  DlcList::Load();

  // 18. Language: the index from the platform's UI language, the fonts,
  // the resident string tables and the window title.
  Language::SetSwitchHook(&Database::ResetMyCharacterParams);
  Language::Initialize();

  // 19. Platform statistics and achievements.
  Network::StatsAndAchievements::Create();

  // 22. The resident icon dictionary (an empty cache when it is missing).
  Drawing::TextureCache::Initialize();

  // 24. The save layer reaches the game's records through the flow module.
  SaveLoad::InstallSaveContent();

  // 25. The game's mouse cursor.
  MouseCursor::Get().Load();
}

void GameFinalize() {
  // 3. The global layout manager with all its packages and textures.
  LayoutAnime::GetGlobalManager().Release();
  // 4. Mouse cursor.
  MouseCursor::Get().Release();
  // 6. The icon cache.
  Drawing::TextureCache::Finalize();
  // 8. The downloadable-content list.
  DlcList::Release();
  // 9. Platform statistics callbacks.
  Network::StatsAndAchievements::Release();
  // 11. String tables and language fonts.
  Language::ReleaseAllTables();
  // 12. Lua chunk registry.
  LuaChunkRegistry::Clear();
  // 13. Decompression threads.
  DecompressionPool::Stop();
  // 14. Sound.
  Sound::Finalize();
  // 15. The "File Manager" thread.
  File::Manager::Stop();
  // 16. Middleware.
  MwCore::Finalize();
  // 18. Graphics.
  dav::DrawManager::Finalize();
  // The input devices read the window; they go before it.
  Input::Finalize();
  // 19. The window (writes its position).
  Platform::DestroyMainWindow();
  // 20. Memory manager.
  Memory::Manager::Finalize();
  // 21-22. The platform input interface, then the platform client.
  if (native::client::InputInterface* input = native::client::Input()) input->Shutdown();
  native::client::Shutdown();
}
