#include "common/source/module/editbgm/editbgmtask.h"

#include <utility>

#include "common/source/module/briefing/briefingtask/briefingcursor.h"
#include "common/source/module/briefing/briefingtask/screenfade.h"
#include "common/source/module/commonlayout/informationmessage.h"
#include "common/source/module/editbgm/editbgmscreens.h"
#include "common/source/module/flow/scene.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/stringtable.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "native/log.h"

namespace EditBGM {
namespace {

// The package's layouts, the background first. The package keeps its
// layouts in name order and the 2-D layer keeps the order of drawing
// among equal priorities: drawn in name order, the background would lie
// over every screen whose layout's name sorts before its own.
void DrawBackgroundFirst(LayoutAnime::LayAniPackage& package) {
  if (!package.IsReady()) return;
  LayoutAnime::LayAniObject* background = package.FindLayout(EditBGMBG::kLayoutName);
  if (background != nullptr && !background->IsInExternal())
    background->Draw(package.GetTextures(), &package);
  for (const auto& [name, layout] : package.GetLayouts()) {
    if (layout.get() != background && !layout->IsInExternal())
      layout->Draw(package.GetTextures(), &package);
  }
}

}  // namespace

// ---- EditBGMTask ---------------------------------------------------------------------

EditBGMTask::EditBGMTask(bool fromMap, CommonLayout::InformationMessage* information)
    : fromMap_(fromMap), information_(information) {}

EditBGMTask::~EditBGMTask() {
  ended_ = true;
  LayoutAnime::GetGlobalManager().RemoveLayout(kPackageName, false);
}

void EditBGMTask::Start() {
  BriefingTask::PlayBgm(kMusic, -1.0f, 1);
  LayoutAnime::GetGlobalManager().AddLayoutFile(kPackagePath, 1, nullptr, true);
  AddTask(new EditBGMBG(information_), kScreenBG, false, -1);
  AddTask(new EditBGMMenu, kScreenMenu, true, -1);
  // Covered until the package and the textures are there.
  fade_ = std::make_unique<BriefingTask::ScreenFade>(kFadePriority);
  fade_->Start(false, 0.0f, false);
  SetLayoutTexture(new LayoutAnime::LayoutTexture(kTextureBudgetMiB));
}

void EditBGMTask::Update(const TaskUpdateParam& param) {
  if (GetEndState() != kRunning) return;
  LayoutAnime::LayoutTexture* textures = GetLayoutTexture();
  if (!ready_) {
    if (textures == nullptr || fade_ == nullptr) {
      ended_ = true;
      RequestEnd();
      return;
    }
    textures->Update(param.deltaTime);
    LayoutAnime::LayAniPackage* package = LayoutAnime::GetGlobalManager().FindPackage(kPackageName);
    if (package == nullptr || package->IsFailed()) {
      // Nothing of the editor can show without its package: leave rather
      // than keep a covered screen that never clears.
      native::Log("## EditBGM::EditBGMTask::Update - %s could not be loaded\n", kPackagePath);
      Finish();
      return;
    }
    if (!package->IsReady() || !textures->IsReady()) return;
    ready_ = true;
    package_ = package;
    // Each screen shows its own layout when it starts.
    package_->SetVisible(false, nullptr);
    fade_->Start(true, 0.5f, false);
  } else {
    fade_->Update(param.deltaTime);
    if (textures != nullptr) textures->Update(param.deltaTime);
  }
  BriefingTaskManager::Update(param);
}

void EditBGMTask::Draw() {
  // Over a stage the map's own picture stays behind the editor.
  if (!fromMap_ && fade_ != nullptr && fade_->GetAlpha() > 0.01f) fade_->Draw();
  if (package_ != nullptr) DrawBackgroundFirst(*package_);
  BriefingTaskManager::Draw();
}

void EditBGMTask::FadeScreen(bool show, float duration, bool white) {
  if (fade_ != nullptr) fade_->Start(show, duration, white);
}

bool EditBGMTask::IsFadeEnd() const { return fade_ == nullptr || fade_->IsDone(); }

float EditBGMTask::GetFadeAlpha() const { return fade_ != nullptr ? fade_->GetAlpha() : 0.0f; }

void EditBGMTask::Finish() {
  ended_ = true;
  if (!fromMap_) Scene::SetSceneResultCode(Scene::kResultDefault);
  RequestEnd();
}

void PlaySe(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

const char* Message(int32_t id) {
  const Language::StringTable* table = Language::FindTable("messagestring");
  const char* text = table != nullptr ? table->Find(static_cast<uint32_t>(id)) : nullptr;
  return text != nullptr ? text : "";
}

void RegisterScenes() {
  Scene::SetFactory(Scene::kEditBgm,
                    []() -> BaseTaskHandler* { return new EditBGMTask(false, nullptr); });
}

// ---- EditBGMTaskHandler --------------------------------------------------------------

EditBGMTask* EditBGMTaskHandler::Task() const { return static_cast<EditBGMTask*>(GetManager()); }

void EditBGMTaskHandler::Start() {
  package_ = Task() != nullptr ? Task()->GetPackage() : nullptr;
  if (package_ == nullptr) SetTaskEmergency(kSelf, -1);
}

void EditBGMTaskHandler::BindButton(const char* layout, const char* node, ClickCallback callback) {
  if (package_ == nullptr) return;
  LayoutAnime::LayoutNodeButton* button =
      package_->FindNodeOfClass<LayoutAnime::LayoutNodeButton>(layout, node);
  if (button == nullptr) return;
  returnButton_ = button;
  button->SetAutoState(true);
  button->SetClickCallback(std::move(callback));
}

void EditBGMTaskHandler::ShowInformation(int32_t id) {
  auto* bg = GetManager() != nullptr ? dynamic_cast<EditBGMBG*>(GetTask(kScreenBG)) : nullptr;
  if (bg != nullptr) bg->SetInformation(id);
}

CommonLayout::InformationMessage* EditBGMTaskHandler::GetInformationPanel() const {
  auto* bg = GetManager() != nullptr ? dynamic_cast<EditBGMBG*>(GetTask(kScreenBG)) : nullptr;
  return bg != nullptr ? bg->GetInformation() : nullptr;
}

}  // namespace EditBGM
