#include "common/source/module/battle/hud/ui.h"

#include <algorithm>
#include <array>
#include <memory>

#include "common/source/module/battle/battleloader.h"
#include "common/source/module/battle/battletables.h"
#include "common/source/module/battle/hud/uihitdamage.h"
#include "common/source/module/battle/hud/uipanels.h"
#include "common/source/module/battle/hud/uiresources.h"
#include "common/source/module/battle/hud/uiresult.h"
#include "common/source/module/battle/hud/uisublist.h"
#include "common/source/module/battle/scene/sceneplayer.h"
#include "common/source/module/battle/scene/scenerecord.h"
#include "common/source/module/battle/scenerequest.h"
#include "common/source/module/battle/voicetable.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/movie/subtitlerenderer.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "engine/drawer/primitivedrawers.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"

namespace Btl {

namespace {

constexpr float kEpsilon = 1.1920929e-7f;
constexpr int32_t kFlashPriority = 8000000;
constexpr int kHitCounters = 10;
constexpr int32_t kSubtitlePriority = 8000100;

bool (*g_namesHiddenQuery)() = nullptr;

// The HUD-wide slide and visibility.
struct UiSlide {
  enum class Step { kRest, kSlideIn, kSlideOut };
  float duration = kUiSlideSeconds;
  float speed = kUiScreenWidth / kUiSlideSeconds;
  Step step = Step::kRest;
  float time = kUiSlideSeconds - kEpsilon;
  bool visible = false;
  float offset1P = 0.0f;

  void Run() {
    switch (step) {
      case Step::kRest:
        offset1P = 0.0f;
        break;
      case Step::kSlideIn:
        offset1P = (duration - time) * speed;
        break;
      case Step::kSlideOut:
        offset1P = time * speed;
        break;
    }
  }
  void SetKind(int kind) {
    switch (kind) {
      case 0:
      case 2:
      case 1:
      case 3:
        visible = kind == 0 || kind == 2;
        step = Step::kRest;
        time = duration - kEpsilon;
        break;
      case 4:
        visible = true;
        step = Step::kSlideIn;
        time = 0.0f;
        break;
      case 5:
        step = Step::kSlideOut;
        time = 0.0f;
        break;
      default:
        break;
    }
  }
};

// A voice line's caption over the HUD, for its length plus a second.
struct UiSubtitle {
  float remaining = 0.0f;
  bool visible = false;
  Movie::CommonSubtitleRenderer renderer;

  UiSubtitle() { renderer.SetPriority(kSubtitlePriority); }
  void Hide() {
    visible = false;
    remaining = 0.0f;
  }
  void Update(float dt) {
    if (remaining > 0.0f) remaining -= dt;
    if (remaining <= 0.0f) Hide();
  }
};

// The HUD objects, built once the resources are ready.
class UiRoot {
 public:
  UiRoot(const Slate& slate, bool namesHidden) : slate_(slate) {
    LayoutAnime::LayAniManager& manager = GetUiLayoutManager();
    package_ =
        manager.IsPackageReady(kUiPackageName) ? manager.FindPackage(kUiPackageName) : nullptr;
    if (package_ != nullptr) {
      if (LayoutAnime::LayAniObject* markers = package_->FindLayout("btl_ui_no_external")) {
        markers->SetVisible(false);
      }
    }
    // Side 0 is drawn on the 1P side when side 1 is led by an enemy or
    // neutral army, or by an ally while side 0 is not led by an enemy.
    const uint32_t army0 = slate.requests[0].empty() ? 0u : slate.requests[0].front().armyCode;
    const uint32_t army1 = slate.requests[1].empty() ? 0u : slate.requests[1].front().armyCode;
    player1P_ = army1 == 3 || army1 == 5 || (army1 == 4 && army0 != 3);
    panel1P_ = std::make_unique<UiMainPanel>(slate, player1P_, true, namesHidden, package_);
    panel2P_ = std::make_unique<UiMainPanel>(slate, !player1P_, false, namesHidden, package_);
    // A sub list for each side with more than one unit, on the screen side
    // its main panel is drawn on.
    for (int side = 0; side < 2; ++side) {
      const bool is1P = (side == 0) == player1P_;
      if (slate.requests[side].size() >= 2) {
        subLists_[side] =
            std::make_unique<UiSubList>(slate, is1P, side == 0, namesHidden, package_);
      } else {
        UiSubList::HideSide(package_, is1P);
      }
    }
    for (const auto& record : slate.records) {
      if (record != nullptr && record->attackerFlag != 0) {
        pinpoint_ = std::make_unique<UiPinpointBar>(package_);
        break;
      }
    }
    hitDamage_ = std::make_unique<UiHitDamage>(slate, package_);
    overKill_ = std::make_unique<UiOverKill>(package_);
    // The result panels: the 1P one counts the side drawn there when that
    // side's first defender survives (player on 1P) or others may show;
    // the 2P one the other way round.
    const bool otherAllowed = slate.supportIndex == 0 || slate.battleKind != 0;
    const bool defenderAlive = slate.counterFlag;
    for (const bool is1P : {true, false}) {
      if (package_ != nullptr) {
        if (auto* layout = package_->FindLayout(is1P ? "result" : "result_2"))
          layout->SetVisible(false);
      }
      const bool built = is1P == player1P_ ? defenderAlive : otherAllowed;
      if (built) {
        const int side = is1P == player1P_ ? 1 : 0;
        results_[is1P ? 0 : 1] = std::make_unique<UiResultPanel>(slate, is1P, side, package_);
      }
    }
    resultText_ = std::make_unique<UiResultText>(package_);
    // Only a group attack has totals; otherwise their layout stays hidden.
    if (slate.battleKind != 0) {
      resultTotal_ = std::make_unique<UiResultTotal>(slate, !player1P_, package_);
    } else if (package_ != nullptr) {
      if (auto* layout = package_->FindLayout("result_total")) layout->SetVisible(false);
    }
  }

  void Update(float dt, bool result, const Scene::SceneRecord* record) {
    if (mode_ == 3) return;
    subtitle_.Update(dt);
    if (mode_ == 2) return;
    hitDamage_->Update(dt);
    overKill_->Update(dt);
    // Its packages only: the frame's pointer record stays for the map,
    // which is back under the HUD while it slides out.
    GetUiLayoutManager().UpdatePackages(dt);
    if (mode_ == 1) return;
    panel1P_->Update(dt, result);
    panel2P_->Update(dt, result);
    for (auto& list : subLists_) {
      if (list != nullptr)
        list->Update(dt, result || (record != nullptr && record->sceneKind == 11), record);
    }
    resultText_->Update();
  }
  void Draw() {
    if (package_ != nullptr) package_->Draw();
    hitDamage_->Draw();
    overKill_->Draw();
    if (subtitle_.visible) subtitle_.renderer.Draw();
  }
  void ApplySlide(float offset1P) {
    if (mode_ != 0) return;
    panel1P_->SetOffsetX(offset1P);
    panel2P_->SetOffsetX(-offset1P);
    for (auto& list : subLists_) {
      if (list != nullptr) list->SetOffsetX(list->Is1P() ? offset1P : -offset1P);
    }
    for (auto& panel : results_) {
      if (panel != nullptr) panel->SetOffset(panel->Is1P() ? offset1P : -offset1P);
    }
    overKill_->SetOffset(-offset1P);
  }
  void BeginScene() {
    hitDamage_->Reset();
    subtitle_.Hide();
  }
  void PrepareScene(const Scene::SceneRecord& record) {
    panel1P_->PrepareScene(record);
    panel2P_->PrepareScene(record);
    for (auto& panel : results_) {
      if (panel != nullptr) panel->Hide();
    }
    for (auto& list : subLists_) {
      if (list != nullptr) list->PrepareScene(record);
    }
    if (pinpoint_ != nullptr) pinpoint_->SetShown(record.side == 0 && record.sceneKind != 11);
  }
  void StartResult() {
    if (mode_ != 0) return;
    panel1P_->StartResult();
    panel2P_->StartResult();
    hitDamage_->Reset();
    for (auto& panel : results_) {
      if (panel != nullptr) panel->Show();
    }
    resultText_->Start();
    if (resultTotal_ != nullptr) resultTotal_->Show();
    for (auto& list : subLists_) {
      if (list != nullptr) list->StartResult();
    }
    // The side drawn as 2P lost its first unit to more than its HP.
    const auto& side2P = slate_.requests[player1P_ ? 1 : 0];
    if (!side2P.empty() && side2P.front().stateFlagA != 0) overKill_->Show();
    if (pinpoint_ != nullptr) pinpoint_->SetShown(false);
  }
  void StartSlideOut() {
    subtitle_.Hide();
    resultText_->Hide();
    if (resultTotal_ != nullptr) resultTotal_->Hide();
  }
  void SetDisplayMode(int mode) {
    if (mode == mode_) return;
    const bool shown = mode == 0;
    panel1P_->SetShown(shown);
    panel2P_->SetShown(shown);
    if (mode == 2 || mode == 3) hitDamage_->HideAll();
    for (auto& list : subLists_) {
      if (list != nullptr) list->SetShown(shown);
    }
    if (pinpoint_ != nullptr) pinpoint_->SetShown(shown);
    for (auto& panel : results_) {
      if (panel != nullptr) panel->Hide();
    }
    resultText_->Hide();
    mode_ = mode;
  }
  // The struck side's first unit takes the damage in its main panel, the
  // others in the struck side's sub list.
  void ShowHit(const Scene::SceneRecord& record, int unitIndex, const HitInfo& info) {
    if (mode_ == 2 || mode_ == 3) return;
    const int struckSide = record.side != 0 ? 0 : 1;
    // The figure stands beside the struck side: drawn as 1P when it is the
    // player's side there.
    if (record.isGroupBattle == 0 || unitIndex != 0) {
      const bool struck1P = record.side == 1 ? player1P_ : !player1P_;
      hitDamage_->Show(record, struck1P, info, unitIndex);
    }
    const int struck = record.isGroupBattle != 0 ? unitIndex
                       : record.side == 0        ? static_cast<int>(slate_.supportIndex)
                                                 : 0;
    if (struck != 0) {
      if (subLists_[struckSide] != nullptr) subLists_[struckSide]->TakeDamage(info.damage, struck);
      return;
    }
    UiMainPanel& panel = panel1P_->ShowsSide0() == (struckSide == 0) ? *panel1P_ : *panel2P_;
    panel.TakeDamage(info.damage);
  }
  void ShowSubtitle(const char* speaker, const char* text, float seconds) {
    subtitle_.renderer.SetCaption(speaker != nullptr ? speaker : "", text);
    subtitle_.visible = true;
    subtitle_.remaining = seconds;
  }
  int Mode() const { return mode_; }
  const UiMainPanel* Panel(bool is1P) const { return is1P ? panel1P_.get() : panel2P_.get(); }
  const UiSubList* SubList(int side) const { return subLists_[side != 0 ? 1 : 0].get(); }
  const UiPinpointBar* Pinpoint() const { return pinpoint_.get(); }
  const UiHitDamage& HitDamage() const { return *hitDamage_; }
  const UiOverKill& OverKill() const { return *overKill_; }
  const UiResultPanel* Result(bool is1P) const { return results_[is1P ? 0 : 1].get(); }
  const UiResultText& ResultText() const { return *resultText_; }
  const UiResultTotal* ResultTotal() const { return resultTotal_.get(); }
  const UiSubtitle& Subtitle() const { return subtitle_; }

 private:
  const Slate& slate_;
  LayoutAnime::LayAniPackage* package_ = nullptr;
  bool player1P_ = true;
  std::unique_ptr<UiMainPanel> panel1P_;
  std::unique_ptr<UiMainPanel> panel2P_;
  std::array<std::unique_ptr<UiSubList>, 2> subLists_;
  std::unique_ptr<UiPinpointBar> pinpoint_;
  std::unique_ptr<UiHitDamage> hitDamage_;
  std::unique_ptr<UiOverKill> overKill_;
  std::array<std::unique_ptr<UiResultPanel>, 2> results_;
  std::unique_ptr<UiResultText> resultText_;
  std::unique_ptr<UiResultTotal> resultTotal_;
  UiSubtitle subtitle_;
  int mode_ = 0;
};

struct HudState {
  const Slate* slate = nullptr;
  int32_t loadStep = -1;
  bool ready = false;
  int32_t hudState = kUiNotShown;
  bool earlyResult = false;
  bool pendingDamage = false;
  bool slideOutStarted = false;
  float sinceResult = 0.0f;
  float slideOutThreshold = 0.0f;
  // The record of the scene on screen: the HUD's own copy, since the
  // player that holds the scene's copy is deleted off the main thread once
  // it has gone off screen (at the latest by the battle's exit, while the
  // HUD still slides out). Null before the first scene and after the end.
  const Scene::SceneRecord* record = nullptr;
  Scene::SceneRecord recordCopy;
  Scene::ScenePlayer* player = nullptr;
  // The hits the scene reports per unit index, counted by its player
  // before it plays; unknown without a player.
  std::array<int, kHitCounters> sceneHits{};
  bool sceneHitsKnown = false;
  std::array<int, kHitCounters> hits{};
  int unitsLeft = 0;
  std::unique_ptr<UiRoot> root;
  std::unique_ptr<UiSlide> slide;
  float flashTime = -1.0f;
  int flashDirection = 0;
  std::unique_ptr<dav::RectDrawer> flash;
  HitInfo lastHit;
};

HudState& Hud() {
  static HudState state;
  return state;
}

void SetSceneRecord(const Scene::SceneRecord* record) {
  HudState& h = Hud();
  if (record != nullptr) {
    h.recordCopy = *record;
    h.record = &h.recordCopy;
  } else {
    h.record = nullptr;
  }
}

int ModeOfHudSetting() {
  switch (GetCurrentHudMode()) {
    case 1:
      return 2;
    case 2:
      return 3;
    default:
      return 0;
  }
}

void CreateFlash() {
  HudState& h = Hud();
  h.flash = std::make_unique<dav::RectDrawer>();
  h.flash->size = {kUiScreenWidth, 1080.0f};
  h.flash->SetPosition(0.0f, 0.0f);
  h.flash->renderObject.priority = kFlashPriority;
  h.flashTime = -1.0f;
  h.flashDirection = 0;
}

void StepFlash(float dt) {
  HudState& h = Hud();
  if (h.flashTime < 0.0f || h.flashTime > kUiFlashSeconds) return;
  h.flashTime += static_cast<float>(h.flashDirection) * dt;
  const float level = std::clamp(h.flashTime / kUiFlashSeconds, 0.0f, 1.0f);
  if (h.flash == nullptr) return;
  for (float(&corner)[4] : h.flash->cornerColors.colors) {
    corner[0] = corner[1] = corner[2] = corner[3] = level;
  }
  h.flash->MarkDirty();
}

void LoadStep() {
  HudState& h = Hud();
  switch (h.loadStep) {
    case 0:
    case 28:
      if (!AreUiResourcesReady()) {
        StepUiResources();
        h.loadStep = 28;
        return;
      }
      h.root =
          std::make_unique<UiRoot>(*h.slate, g_namesHiddenQuery != nullptr && g_namesHiddenQuery());
      h.loadStep = 29;
      return;
    case 29:
      h.root->SetDisplayMode(ModeOfHudSetting());
      CreateFlash();
      h.loadStep = 30;
      return;
    case 30:
      h.ready = true;
      h.loadStep = -1;
      return;
    default:
      h.loadStep = -1;
      return;
  }
}

void ResetHitCounts() {
  HudState& h = Hud();
  h.hits = {};
  h.unitsLeft = 0;
  if (h.record == nullptr || h.record->sceneKind != 3 || !h.sceneHitsKnown) return;
  for (int i = 0; i < kHitCounters; ++i) {
    if (h.sceneHits[i] > 0) ++h.unitsLeft;
  }
}

// What a unit's hit shows: only a unit's last hit shows anything (every
// hit in scenes of kind 7 and 10); an empty info for none.
// The text an armed effect shows: the first of the weapon list's two texts
// for the attributes that arm one; none for the others.
const char* ArmedEffectText(uint8_t attribute) {
  const bool armed =
      (attribute >= 2 && attribute <= 7) || attribute == 31 || attribute == 32 || attribute == 34;
  return armed ? Database::GetWeaponAttributeTexts(attribute).first : nullptr;
}

HitInfo GetHitInfo(int unitIndex) {
  HudState& h = Hud();
  const Scene::SceneRecord& record = *h.record;
  const auto& requests = h.slate->requests[record.side != 0 ? 1 : 0];
  if (unitIndex < 0 || unitIndex >= kHitCounters ||
      unitIndex >= static_cast<int>(requests.size())) {
    return {};
  }
  const SceneRequest& q = requests[unitIndex];
  const uint32_t kind = record.sceneKind;
  if (kind != 7 && kind != 10) {
    ++h.hits[unitIndex];
    if (h.sceneHitsKnown && h.hits[unitIndex] != h.sceneHits[unitIndex]) return {};
  }
  if (q.hitCount < 1) return {};
  HitInfo info;
  if (h.unitsLeft == 1 || kind == 4 || kind == 7 || kind == 10) {
    info.ability = std::any_of(q.fxDamage.begin(), q.fxDamage.end(),
                               [](int32_t change) { return change != 0; });
  }
  --h.unitsLeft;
  info.damage = q.attackDamage;
  info.baseDamage = q.baseDamage;
  info.hitCount = q.hitCount;
  info.hitResult = q.hitResult;
  info.armedText = ArmedEffectText(q.weaponAttribute);
  return info;
}

}  // namespace

void SetUiNamesHiddenQuery(bool (*query)()) { g_namesHiddenQuery = query; }

void UiTaskStart(const Slate* slate) {
  HudState& h = Hud();
  StartUiResources(slate);
  h.slate = slate;
  h.loadStep = 0;
  h.slide = std::make_unique<UiSlide>();
  h.slide->SetKind(1);
  h.earlyResult = false;
  h.pendingDamage = false;
  h.slideOutStarted = false;
  h.sinceResult = 0.0f;
  SetSceneRecord(slate != nullptr && !slate->records.empty() ? slate->records.front().get()
                                                             : nullptr);
  h.player = nullptr;
  h.sceneHitsKnown = false;
}

bool UiTaskUpdate(float dt) {
  HudState& h = Hud();
  if (h.earlyResult) return true;
  TouchUiChips();
  if (h.loadStep != -1) {
    if (h.slate == nullptr) return IsMapRestored();
    LoadStep();
    return false;
  }
  if (h.hudState == kUiNotShown) {
    // A battle that ended without a result has nothing to show.
    if (IsMapRestored()) return true;
    if (!h.ready) return false;
    h.hudState = kUiPlaying;
    h.slide->visible = true;
    h.slide->step = UiSlide::Step::kSlideIn;
    h.slide->time = 0.0f;
  }
  UiSlide& slide = *h.slide;
  bool moved = false;
  if (!(slide.time > slide.duration)) {
    slide.time = std::min(slide.time + dt, slide.duration + kEpsilon);
    slide.Run();
    moved = true;
  }
  if (h.hudState == kUiResult) {
    StepFlash(dt);
    if (IsMapRestored()) {
      if (h.sinceResult > h.slideOutThreshold && !h.slideOutStarted) {
        h.slideOutStarted = true;
        h.flashDirection = -1;
        h.flashTime = kUiFlashSeconds;
        slide.step = UiSlide::Step::kSlideOut;
        slide.time = 0.0f;
        if (h.root != nullptr) h.root->StartSlideOut();
      } else if (h.slideOutStarted && !moved) {
        return true;
      }
    }
    h.sinceResult += dt;
  } else if (IsMapRestored()) {
    // The flow ended without a result (it was removed): nothing waits.
    return true;
  }
  if (h.root != nullptr) {
    if (moved) h.root->ApplySlide(slide.offset1P);
    h.root->Update(dt, h.hudState == kUiResult, h.record);
  }
  return false;
}

void UiTaskDraw() {
  HudState& h = Hud();
  if (!h.ready || h.slide == nullptr || !h.slide->visible) return;
  if (h.hudState == kUiResult && h.flashTime >= 0.0f && h.flash != nullptr) {
    dav::Layer* layer = dav::DrawManager::Get2dLayer().layer;
    if (layer != nullptr && layer->scene != nullptr) layer->Draw(h.flash.get());
  }
  if (h.root != nullptr) h.root->Draw();
}

void UiTaskEnd() {
  HudState& h = Hud();
  h.root.reset();
  h.slide.reset();
  h.flash.reset();
  ResetUiChips();
  h.slideOutStarted = true;
  h.ready = false;
  h.hudState = kUiNotShown;
  h.record = nullptr;
  h.player = nullptr;
  h.sceneHitsKnown = false;
  h.slate = nullptr;
  h.loadStep = -1;
  h.flashTime = -1.0f;
  h.flashDirection = 0;
}

bool IsUiReady() { return Hud().ready; }

void OnSceneHit(int shotNo, int unitIndex) {
  HudState& h = Hud();
  if (h.hudState == kUiResult || h.record == nullptr || h.slate == nullptr) return;
  const uint32_t kind = h.record->sceneKind;
  if (kind != 3 && kind != 4 && kind != 7 && kind != 10) return;
  if (h.record->isGroupBattle != 0) {
    if (shotNo < 1) return;
    const Scene::SceneUnitEntry* unit = h.record->UnitAtSlot(10 + int64_t{shotNo});
    if (unit == nullptr || unit->unitId == 0) return;
    const int index = unit->requestIndex;
    const HitInfo info = GetHitInfo(index);
    if (h.root != nullptr) h.root->ShowHit(*h.record, index, info);
    h.lastHit = info;
    return;
  }
  const HitInfo info = GetHitInfo(unitIndex);
  if (info.hitCount != 0 || kind == 4) {
    if (h.root != nullptr) h.root->ShowHit(*h.record, unitIndex, info);
    h.lastHit = info;
  }
  h.pendingDamage = false;
}

void OnSceneResult() {
  HudState& h = Hud();
  if (!h.ready) {
    h.earlyResult = true;
    return;
  }
  if (h.hudState == kUiResult) return;
  h.hudState = kUiResult;
  if (h.root != nullptr) {
    h.root->SetDisplayMode(ModeOfHudSetting());
    h.root->StartResult();
  }
  h.slide->visible = true;
  h.slideOutThreshold = 0.0f;
}

void OnSceneUiTrigger(int kind) {
  HudState& h = Hud();
  if (h.slide == nullptr || kind == 0 || GetCurrentHudMode() == 2) return;
  if (h.record != nullptr && h.record->isGroupBattle != 0) return;
  h.slide->SetKind(kind);
}

void UiBeginScene(Scene::ScenePlayer* player, const Scene::SceneRecord* record) {
  HudState& h = Hud();
  h.player = player;
  SetSceneRecord(record);
  h.sceneHitsKnown = player != nullptr;
  for (int i = 0; i < kHitCounters; ++i)
    h.sceneHits[i] = player != nullptr ? player->GetUnitHitCount(i) : 0;
  if (h.slide != nullptr) h.slide->SetKind(0);
  h.pendingDamage = true;
  if (h.root != nullptr) h.root->BeginScene();
}

void UiPrepareScene() {
  HudState& h = Hud();
  if (!h.ready) return;
  ResetHitCounts();
  if (h.root != nullptr && h.record != nullptr) h.root->PrepareScene(*h.record);
}

void UiFlushPendingDamage() {
  HudState& h = Hud();
  if (h.hudState == kUiResult || !h.pendingDamage || h.record == nullptr) return;
  if (h.record->sceneKind != 3 || h.record->anyHit != 0) return;
  if (h.root != nullptr) h.root->ShowHit(*h.record, 0, HitInfo{});
  h.lastHit = HitInfo{};
  h.pendingDamage = false;
}

void UiSetDisplayMode(int mode) {
  if (Hud().root != nullptr) Hud().root->SetDisplayMode(mode);
}

void UiSetPanelsShown(bool shown) {
  if (Hud().slide != nullptr) Hud().slide->SetKind(shown ? 0 : 1);
}

void UiStartFlash() {
  HudState& h = Hud();
  if (h.flashDirection == 1) return;
  h.flashDirection = 1;
  h.flashTime = 0.0f;
}

bool UiIsFlashDone() { return Hud().flashTime > kUiFlashSeconds; }

int32_t GetUiHudState() { return Hud().hudState; }
int32_t GetUiDisplayMode() { return Hud().root != nullptr ? Hud().root->Mode() : 0; }
bool IsUiSlideVisible() { return Hud().slide != nullptr && Hud().slide->visible; }
float GetUiSlideOffset() { return Hud().slide != nullptr ? Hud().slide->offset1P : 0.0f; }
float GetUiFlashTime() { return Hud().flashTime; }
void ShowVoiceText(const char* speakerName, uint32_t speakerId, uint32_t voiceCode) {
  HudState& h = Hud();
  if (GetCurrentHudMode() == 2 || h.root == nullptr) return;
  const auto [textId, length] = GetVoiceTable().GetSubtitle(speakerId, voiceCode);
  if (textId < 0) return;
  const char* text = GetVoiceTexts().Find(static_cast<uint32_t>(textId));
  if (text == nullptr) return;
  h.root->ShowSubtitle(speakerName, text, length + 1.0f);
}

bool IsUiSubtitleVisible() { return Hud().root != nullptr && Hud().root->Subtitle().visible; }
float GetUiSubtitleRemaining() {
  return Hud().root != nullptr ? Hud().root->Subtitle().remaining : 0.0f;
}
HitInfo GetUiLastHit() { return Hud().lastHit; }
const Scene::ScenePlayer* GetUiScenePlayer() {
  const HudState& h = Hud();
  return h.hudState == kUiResult || h.earlyResult ? nullptr : h.player;
}
const UiSubList* GetUiSubList(int side) {
  return Hud().root != nullptr ? Hud().root->SubList(side) : nullptr;
}
const UiPinpointBar* GetUiPinpointBar() {
  return Hud().root != nullptr ? Hud().root->Pinpoint() : nullptr;
}

const UiMainPanel* GetUiMainPanel(bool is1P) {
  return Hud().root != nullptr ? Hud().root->Panel(is1P) : nullptr;
}
const UiHitDamage* GetUiHitDamage() {
  return Hud().root != nullptr ? &Hud().root->HitDamage() : nullptr;
}
const UiOverKill* GetUiOverKill() {
  return Hud().root != nullptr ? &Hud().root->OverKill() : nullptr;
}
const UiResultPanel* GetUiResultPanel(bool is1P) {
  return Hud().root != nullptr ? Hud().root->Result(is1P) : nullptr;
}
const UiResultText* GetUiResultText() {
  return Hud().root != nullptr ? &Hud().root->ResultText() : nullptr;
}
const UiResultTotal* GetUiResultTotal() {
  return Hud().root != nullptr ? Hud().root->ResultTotal() : nullptr;
}

}  // namespace Btl
