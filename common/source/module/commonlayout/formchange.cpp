#include "common/source/module/commonlayout/formchange.h"

#include <algorithm>

#include "common/source/module/commonlayout/informationmessage.h"
#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/commonlayout/statusbase.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/splitnodes.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace CommonLayout {
namespace {

constexpr const char* kFormChangeLayout = FormChange::kPackageName;
constexpr const char* kConvertSound = "sb10240.hqa";
using Input::kDown;
using Input::kUp;
constexpr uint32_t kDetailKey = 0x40;
using Input::kCancel;
using Input::kConfirm;
using Input::kSecondPointer;
constexpr float kScreenWidth = 1920.0f;
constexpr float kScreenHeight = 1080.0f;
constexpr float kMarqueeSpeed = 100.0f;
constexpr uint8_t kAlternativeKinds[] = {2, 3, 4};
constexpr uint8_t kChainKinds[] = {16, 17, 18};

void PlayFormChangeSound(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

template <size_t N>
bool HasAnyKind(const Database::MachineSpec& spec, const uint8_t (&kinds)[N]) {
  return spec && std::any_of(std::begin(kinds), std::end(kinds),
                             [&spec](uint8_t kind) { return spec.HasConversion(kind); });
}

}  // namespace

bool HasSpecConversionA(const Database::SpecId& id) {
  return HasAnyKind(Database::FindMachineSpec(id), kAlternativeKinds);
}
bool HasUnitConversionA(const Military::Machine* machine) {
  return machine != nullptr && HasAnyKind(machine->spec, kAlternativeKinds);
}
bool HasSpecConversionB(const Database::SpecId& id) {
  return HasAnyKind(Database::FindMachineSpec(id), kChainKinds);
}
bool HasUnitConversionB(const Military::Machine* machine) {
  return machine != nullptr && HasAnyKind(machine->spec, kChainKinds);
}

bool ApplyConversionB(Military::Machine* machine) {
  if (machine == nullptr) return false;
  const uint8_t* kind = std::find_if(std::begin(kChainKinds), std::end(kChainKinds),
                                     [machine](uint8_t k) { return machine->hasConversion(k); });
  if (kind == std::end(kChainKinds)) return false;
  if (GameState::MapUnit* unit = machine->getUnit(); unit != nullptr) {
    unit->ChangeForm(*kind);
  } else {
    machine->convertTo(*kind);
  }
  PlayFormChangeSound(kConvertSound);
  return true;
}

// The status screen's help line, passed on to the owner's information line.
class FormChange::LineSink final : public InformationSink {
 public:
  explicit LineSink(InformationMessage* line) : line_(line) {}
  int32_t SetMessageId(int32_t id) override {
    if (line_ != nullptr) line_->SetMessageId(id);
    return id;
  }

 private:
  InformationMessage* line_;
};

FormChange::FormChange(Military::Machine* machine, float x, float y, int32_t priority,
                       InformationMessage* information, uint8_t groups)
    : priority_(priority),
      x_(x),
      y_(y),
      machine_(machine),
      information_(information),
      groups_(groups) {}

FormChange::~FormChange() {
  if (detail_ != nullptr) detail_->Close();
}

void FormChange::Refresh() {
  if (machine_ != nullptr) {
    BuildEntries();
    savedSpec_ = machine_->getSpecId();
  }
  if (machine_ == nullptr || rows_.empty()) state_ = kFinished;
}

void FormChange::BuildEntries() {
  rows_.clear();
  const Database::MachineSpec& spec = machine_->spec;
  auto add = [this, &spec](uint8_t kind) {
    const Database::MachineSpec target = spec.GetConversion(kind);
    if (target) rows_.push_back({kind, target, target.GetName()});
  };
  // Only the form of kind 16 is offered for the chain: 17 and 18 alone
  // give no row.
  if ((groups_ & kChain) != 0 && HasAnyKind(spec, kChainKinds)) add(16);
  if ((groups_ & kAlternatives) != 0)
    for (uint8_t kind : kAlternativeKinds) add(kind);
  if (rows_.empty()) state_ = kFinished;
}

void FormChange::ApplyConversion(int row, bool sound) {
  if (machine_ == nullptr || row < 0 || row >= static_cast<int>(rows_.size())) return;
  const uint8_t kind = static_cast<uint8_t>(rows_[static_cast<size_t>(row)].kind);
  if (GameState::MapUnit* unit = machine_->getUnit(); unit != nullptr) {
    unit->ChangeForm(kind);
    unit->SetHp(unit->GetMaxHp());
    unit->SetEn(unit->GetMaxEn());
  } else {
    machine_->convertTo(kind);
  }
  if (sound) PlayFormChangeSound(kConvertSound);
}

void FormChange::Setup() {
  using namespace LayoutAnime;
  package_->SetVisible(true, kFormChangeLayout);
  package_->SetLoop(true, kFormChangeLayout);
  package_->StartAnime(-1, kFormChangeLayout, 1.0f, false);

  const int count = static_cast<int>(rows_.size());
  height_ = static_cast<float>(count) * kRowHeight + kFrameHeight;
  // Kept on the screen on every side: a window near the left edge asks
  // for a place left of it.
  x_ = std::max(0.0f, std::min(x_, kScreenWidth - kWidth));
  y_ = std::max(0.0f, std::min(y_, kScreenHeight - kBottomMargin - height_));
  LayoutNodeBase* root = package_->GetNodeBase(kFormChangeLayout, "Root");
  root->SetPosition(x_, y_, true);
  root->SetPriority(priority_, true);
  root->SetAlpha(alpha_, true);

  LayoutNodeLoop* loop = package_->GetNodeLoop(kFormChangeLayout, "UnitLoop");
  loop->SetLoopCount(count, true);
  loop->SetItemCallback([this](LayoutNodeFolder* folder) { FillRow(folder); });
  LayoutNodeMiddleExtend* base = package_->GetNodeMiddleExtend(kFormChangeLayout, "BaseTex");
  base->SetSize(base->GetSize().width, height_);

  package_->GetNodeBase(kFormChangeLayout, "NameOffset")->SetPositionY(0.0f, true);
  LayoutNodeButton* button = package_->GetNodeButton(kFormChangeLayout, "UnitButton");
  button->SetCursorEnterCallback([this](LayoutNodeButton*) {
    LayoutNodeLoop* rows = package_->GetNodeLoop(kFormChangeLayout, "UnitLoop");
    MoveCursor(rows->GetCurrentIndex());
  });
  button->SetReleaseCallback([this](LayoutNodeButton*, unsigned int mask) { OnRowRelease(mask); });
  if (LayAniPackage* xmark = package_->FindSubPackage("Xmark_button")) {
    if (LayoutNodeButton* close =
            xmark->FindNodeOfClass<LayoutNodeButton>("Xmark_button", "Button"))
      close->SetReleaseCallback(
          [this](LayoutNodeButton*, unsigned int mask) { OnCloseRelease(mask); });
  }
  if (LayAniPackage* cursor = package_->FindSubPackage("cursor_anime")) {
    cursor->SetFollowsHost(false);
    cursor->PlayAnime(0, true, nullptr, false, true, 0.0f, 1.0f);
    cursor->StartAnime(-1, nullptr, 1.0f, false);
  }
  LayoutNodeText* name = nullptr;
  if (LayAniPackage* popup = package_->FindSubPackage("popupName"))
    name = popup->FindNodeOfClass<LayoutNodeText>("popupName", "Text");
  if (name != nullptr) name->SetPosition(0.0f, 0.0f, true);
  marquee_ = std::make_unique<ScrollText>(name, kMarqueeSpeed, false);
  ShowName();
}

void FormChange::FillRow(LayoutAnime::LayoutNodeFolder* loop) {
  const int row = static_cast<LayoutAnime::LayoutNodeLoop*>(loop)->GetCurrentIndex();
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  package_->GetNodeButton(kFormChangeLayout, "UnitButton")->SetButtonState(row == cursor_ ? 2 : 1);
  const Database::MachineSpec& target = rows_[static_cast<size_t>(row)].target;
  package_->GetNodeSprite(kFormChangeLayout, "UnitChip")
      ->SetTextureRef(Drawing::TextureCache::Get(Database::formatSpecId(target.GetId())), true);
}

void FormChange::ShowName() {
  LayoutAnime::LayAniPackage* popup = package_->FindSubPackage("popupName");
  LayoutAnime::LayoutNodeText* text =
      popup != nullptr ? popup->FindNodeOfClass<LayoutAnime::LayoutNodeText>("popupName", "Text")
                       : nullptr;
  const char* name = rows_.empty() ? nullptr : rows_[static_cast<size_t>(cursor_)].name;
  if (text != nullptr) text->SetTextString(name != nullptr ? name : "", true);
  if (marquee_ != nullptr) {
    marquee_->Setup(0.0f);
    marquee_->Reset();
  }
}

void FormChange::MoveCursor(int cursor) {
  if (cursor < 0 || cursor >= static_cast<int>(rows_.size()) || cursor == cursor_) return;
  cursor_ = cursor;
  ShowName();
  const float step = package_->GetNodeLoop(kFormChangeLayout, "UnitLoop")->GetItemInterval().y;
  package_->GetNodeBase(kFormChangeLayout, "NameOffset")
      ->SetPositionY(static_cast<float>(cursor_) * step, true);
  PlayFormChangeSound("sa00140.hqa");
}

void FormChange::Update(const Input::ButtonState& buttons, const Input::MouseState& mouse,
                        float dt) {
  if (marquee_ != nullptr) marquee_->Update(dt);
  switch (state_) {
    case kWaiting: {
      LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
      if (manager.IsPackageUnavailable(kPackageName)) {
        state_ = kFinished;  // no list to show: it closes, nothing converted
        break;
      }
      if (!manager.IsPackageReady(kPackageName)) break;
      package_ = manager.FindPackage(kPackageName);
      Setup();
      state_ = kFadingIn;
      break;
    }
    case kFadingIn:
      alpha_ = std::min(1.0f, alpha_ + dt / kFadeSeconds);
      package_->GetNodeBase(kFormChangeLayout, "Root")->SetAlpha(alpha_, true);
      if (alpha_ >= 1.0f) state_ = kInput;
      break;
    case kInput:
      HandleInput(buttons, mouse);
      break;
    case kFadingOut:
      alpha_ = std::max(0.0f, alpha_ - dt / kFadeSeconds);
      package_->GetNodeBase(kFormChangeLayout, "Root")->SetAlpha(alpha_, true);
      if (alpha_ <= 0.0f) state_ = kFinished;
      break;
    case kDetail:
      UpdateDetail(buttons, mouse, dt);
      break;
    default:
      break;
  }
  if (state_ != kDetail && information_ != nullptr) information_->SetMessageId(kInformationId);
}

void FormChange::HandleInput(const Input::ButtonState& buttons, const Input::MouseState& mouse) {
  const int count = static_cast<int>(rows_.size());
  const int step = (buttons.triggered & kUp) != 0 ? -1 : ((buttons.triggered & kDown) != 0 ? 1 : 0);
  const bool hasTarget = cursor_ < count && rows_[static_cast<size_t>(cursor_)].target;
  if (step != 0 && count > 0) {
    MoveCursor((cursor_ + step + count) % count);
  } else if ((buttons.triggered & kConfirm) != 0 || decideClick_) {
    if (hasTarget) ApplyConversion(cursor_, true);
    decideClick_ = false;
    state_ = kFadingOut;
  } else if ((buttons.triggered & kCancel) != 0 || (mouse.released & kSecondPointer) != 0 ||
             closeClick_) {
    closeClick_ = false;
    PlayFormChangeSound("sa00040.hqa");
    state_ = kFadingOut;
  } else if ((buttons.triggered & kDetailKey) != 0 && hasTarget) {
    OpenDetail();
  }
}

// The preview converts a copy: the machine itself (and its unit on the
// map, which a form change would re-place and refill) stays as it is.
void FormChange::OpenDetail() {
  preview_ = std::make_unique<Military::Machine>(*machine_);
  preview_->spec = rows_[static_cast<size_t>(cursor_)].target;
  PlayFormChangeSound(kConvertSound);
  sink_ = std::make_unique<LineSink>(information_);
  detail_ = std::make_unique<StatusBase>();
  detail_->Open(preview_.get(), nullptr, sink_.get(), priority_ + 100, false,
                StatusBaseMode::kList);
  state_ = kDetail;
}

void FormChange::UpdateDetail(const Input::ButtonState& buttons, const Input::MouseState& mouse,
                              float dt) {
  if (detail_ == nullptr) {
    state_ = kInput;
    return;
  }
  detail_->Update(buttons, mouse, dt);
  if (detail_->GetState() != StatusBase::kEnded) return;
  detail_->Close();
  detail_.reset();
  preview_.reset();
  state_ = kInput;
}

void FormChange::Draw() {
  if (state_ > kWaiting && package_ != nullptr) package_->Draw();
  if (detail_ != nullptr) detail_->Draw();
}

}  // namespace CommonLayout
