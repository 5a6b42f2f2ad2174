#include "common/source/module/commonlayout/profilemain.h"

#include <algorithm>

#include "common/source/module/battle/voicetable.h"
#include "common/source/module/briefing/briefingtask/briefingcursor.h"
#include "common/source/module/briefing/briefingtask/briefinginterpolation.h"
#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/commonlayout/informationmessage.h"
#include "common/source/module/commonlayout/profileview.h"
#include "common/source/module/commonlayout/screencover.h"
#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/commonlayout/statusbase.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/mycharacterparam.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/voicekey.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/random/sharedrandom.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/log.h"

namespace CommonLayout {
namespace {

constexpr int kCurve = 9;
constexpr float kFadeSeconds = 0.2f;
constexpr int kDefaultMessage = -999;
constexpr int kDefaultMessageId = 303600;
constexpr int kMessageBase = 300000;
constexpr int kPageButtonLeft = 10;
constexpr int kPageButtonRight = 11;
constexpr const char* kOptionButtons[] = {"BtnGallery", "BtnVoiceDevelop", "BtnDiffDesign"};

// The lines of the battle voice table, as voice code texts.
std::vector<std::string> TableVoiceLines(uint32_t packedCharacter) {
  std::vector<std::string> lines;
  for (uint32_t code : Btl::GetVoiceTable().ListPlainLines(packedCharacter))
    lines.push_back(Btl::VoiceCode::ToString(code));
  return lines;
}

void PlayOnVoicePlayer(const std::string& path) {
  Sound::Specific::GetVoice().PlayFile(path.c_str());
}

ProfileMain::VoiceLineSource& VoiceLines() {
  static ProfileMain::VoiceLineSource source = TableVoiceLines;
  return source;
}

ProfileMain::VoicePlay& VoicePlayer() {
  static ProfileMain::VoicePlay play = PlayOnVoicePlayer;
  return play;
}

void PlaySe(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

// The record's SpecId at `at`, little-endian.
Database::SpecId ReadId(const uint8_t* record, size_t at) {
  auto word = [&](size_t o) {
    return static_cast<uint32_t>(record[o]) | static_cast<uint32_t>(record[o + 1]) << 8 |
           static_cast<uint32_t>(record[o + 2]) << 16 | static_cast<uint32_t>(record[o + 3]) << 24;
  };
  return Database::SpecId{word(at), word(at + 4)};
}

// The own index (0..24) of a record in the campaign block; -1 for any
// other pointer.
int OwnIndex(const uint8_t* record) {
  for (int i = 0; i < Database::kMyCharacterCount; ++i)
    if (record != nullptr && Database::GetMyCharacterParam(i).Data() == record) return i;
  return -1;
}

// The record's text, cut at its field's end when it lacks a terminator.
std::string FieldText(const uint8_t* record, size_t at, size_t bytes) {
  const char* text = reinterpret_cast<const char*>(record + at);
  size_t n = 0;
  while (n < bytes && text[n] != '\0') ++n;
  return std::string(text, n);
}

// The profile panel as a panel of the unit status screen.
class ProfileStatusPanel : public StatusPanel {
 public:
  explicit ProfileStatusPanel(std::unique_ptr<ProfileMain> panel) : panel_(std::move(panel)) {}
  bool Update(const Input::ButtonState& buttons, const Input::MouseState& mouse,
              float dt) override {
    TaskUpdateParam param;
    param.buttons = &buttons;
    param.mouse = &mouse;
    param.deltaTime = dt;
    return panel_->Update(&param);
  }
  void Draw() override { panel_->Draw(); }

 private:
  std::unique_ptr<ProfileMain> panel_;
};

}  // namespace

std::unique_ptr<StatusPanel> ProfileMain::CreateStatusPanel(const ProfileRequest& request) {
  std::unique_ptr<ProfileMain> panel;
  if (request.ownCharacter != nullptr)
    panel = std::make_unique<ProfileMain>(
        request.priority, Database::FindMyCharacterParam(request.ownCharacter).Data(), nullptr);
  else
    panel = std::make_unique<ProfileMain>(request.priority, request.id, nullptr);
  return std::make_unique<ProfileStatusPanel>(std::move(panel));
}

void ProfileMain::SetVoiceLineSource(VoiceLineSource source) {
  VoiceLines() = source ? std::move(source) : VoiceLineSource(TableVoiceLines);
}
void ProfileMain::SetVoicePlay(VoicePlay play) {
  VoicePlayer() = play ? std::move(play) : VoicePlay(PlayOnVoicePlayer);
}

ProfileMain::ProfileMain(int32_t priority, uint8_t* ownCharacter, InformationMessage* line)
    : ProfileMain(priority, std::vector<uint8_t*>{ownCharacter}, line) {
  singleEntry_ = true;
}

ProfileMain::ProfileMain(int32_t priority, const Database::SpecId& id, InformationMessage* line)
    : priority_(priority), singleEntry_(true), line_(line) {
  const Database::SpecProfile profile = Database::FindSpecProfile(id);
  if (!profile) {
    native::Log("プロフィールが存在しません。:%s\n", Database::formatSpecId(id).c_str());
    state_ = kDone;
    return;
  }
  entries_.push_back(ProfileEntry{profile, nullptr, {}});
}

ProfileMain::ProfileMain(int32_t priority, const std::vector<uint8_t*>& ownCharacters,
                         InformationMessage* line)
    : priority_(priority), line_(line) {
  for (uint8_t* record : ownCharacters) {
    if (record == nullptr) {
      native::Log("マイキャラが存在しません。\n");
      state_ = kDone;
      continue;
    }
    entries_.push_back(ProfileEntry{Database::SpecProfile(), record, {}});
  }
}

ProfileMain::ProfileMain(int32_t priority, const std::vector<Database::SpecProfile>& profiles,
                         InformationMessage* line)
    : priority_(priority), line_(line) {
  for (const Database::SpecProfile& profile : profiles) {
    if (!profile) {
      native::Log("プロフィールが存在しません。\n");
      state_ = kDone;
      continue;
    }
    entries_.push_back(ProfileEntry{profile, nullptr, {}});
  }
}

ProfileMain::ProfileMain(int32_t priority, uint32_t seriesCode, InformationMessage* line)
    : priority_(priority), kind_(kSeriesLogo), seriesCode_(seriesCode), line_(line) {}

ProfileMain::~ProfileMain() {
  viewer_.reset();
  nameMarquee_.reset();
  scrollBar_.reset();
  if (voiceRequested_) Btl::ResetBattleTables();
  if (package_ != nullptr) package_->SetVisible(false, nullptr);
  textures_.reset();
  groups_.reset();
}

std::string ProfileMain::GetEntryName(int32_t i) const {
  if (i < 0 || i >= GetEntryCount()) return {};
  const ProfileEntry& e = entries_[static_cast<size_t>(i)];
  if (e.profile) {
    const char* name = e.profile.GetSubjectName();
    return name != nullptr ? name : "";
  }
  return FieldText(e.own, Database::BBMyCharacterParam::kNameOffset,
                   Database::BBMyCharacterParam::kNameBytes);
}

Database::SpecId ProfileMain::GetEntrySpecId(int32_t i) const {
  if (i < 0 || i >= GetEntryCount()) return {};
  const ProfileEntry& e = entries_[static_cast<size_t>(i)];
  return e.profile ? e.profile.GetKey() : ReadId(e.own, 0);
}

Database::SpecId ProfileMain::GetEntryVoiceId(int32_t i) const {
  if (i < 0 || i >= GetEntryCount()) return {};
  const ProfileEntry& e = entries_[static_cast<size_t>(i)];
  if (e.own != nullptr) return ReadId(e.own, Database::BBMyCharacterParam::kVoiceIdOffset);
  const Database::CharacterSpec spec = Database::FindCharacterSpecExact(e.profile.GetKey());
  return spec ? spec.GetSecondId() : Database::SpecId{};
}

std::string ProfileMain::GetEntryText(int32_t i) const {
  if (i < 0 || i >= GetEntryCount()) return {};
  const ProfileEntry& e = entries_[static_cast<size_t>(i)];
  if (e.profile) {
    const char* text = e.profile.GetText();
    return text != nullptr ? text : "";
  }
  return FieldText(e.own, Database::BBMyCharacterParam::kProfileOffset,
                   Database::BBMyCharacterParam::kProfileBytes);
}

std::string ProfileMain::PictureTextureName(uint32_t kind, const Database::SpecId& picture) {
  return Database::formatSpecId(picture) + (kind == kWarship ? "_lvup" : "_status");
}

std::string ProfileMain::PictureDictionaryPath(uint32_t kind, const Database::SpecId& picture) {
  const char* folder = kind == kUnit      ? "data/images/unit_status/"
                       : kind == kWarship ? "data/images/ws_lvup/"
                                          : "data/images/chara_status/";
  return folder + PictureTextureName(kind, picture) + ".txd";
}

std::string ProfileMain::BattleVoicePath(const std::string& character, const std::string& code) {
  return "data/sound/voice/BTL/" + character + "/" + code + ".hqa";
}

bool ProfileMain::Update(const TaskUpdateParam* param) {
  const float dt = param != nullptr ? param->deltaTime : 0.0f;
  if (groups_ != nullptr) groups_->Update(dt);
  switch (state_) {
    case kStart:
      // The panel that starts the battle voice table's read releases the
      // tables when it goes.
      voiceRequested_ = Btl::RequestVoiceTable();
      state_ = kVoiceWait;
      break;
    case kVoiceWait:
      if (Btl::AdoptBattleTables(false)) break;
      state_ = kSetup;
      break;
    case kSetup:
      Setup();
      if (package_ == nullptr || groups_ == nullptr) return false;
      state_ = kOpening;
      break;
    case kOpening:
      if (groups_->IsEnd(0) && !package_->IsAnimePlaying(kLayout)) {
        SetButtonsEnabled(true);
        state_ = kInput;
      }
      break;
    case kInput:
      if (param != nullptr && param->buttons != nullptr && param->mouse != nullptr)
        HandleInput(param->buttons, param->mouse);
      break;
    case kPageSwitch:
      if (package_->GetPlayedFrames(kLayout) >= kSwitchFrames ||
          !package_->IsAnimePlaying(kLayout)) {
        const int32_t count = GetEntryCount();
        currentPicture_ = 0;
        if (count > 0) currentEntry_ = ((currentEntry_ + pageStep_) % count + count) % count;
        ShowPage();
        state_ = kOpening;
      }
      break;
    case kSubStep:
      if (currentStep_ && currentStep_(param)) break;
      currentStep_ = nullptr;
      state_ = kOpening;
      break;
    case kClosing:
      if (groups_->IsEnd(0)) state_ = kDone;
      break;
    default:
      return false;
  }
  if (textures_ != nullptr) {
    UpdateView(dt);
    textures_->Update(dt);
  }
  if (line_ != nullptr && drawLine_) line_->Update(dt);
  return true;
}

void ProfileMain::Setup() {
  groups_ = std::make_unique<BriefingTask::BriefingIPOGroupManager>();
  groups_->CreateGroup(0, 0.0f);
  groups_->AddInterpolation(0, kCurve, 0.0f, kFadeSeconds, false);
  groups_->StartIPO(0, 1.0f, false);
  groups_->CreateGroup(1, 0.0f);
  groups_->AddInterpolation(1, kCurve, 0.0f, kFadeSeconds, false);
  groups_->StartIPO(1, 1.0f, true);
  textures_ = std::make_unique<LayoutAnime::LayoutTexture>(kTextureBudget);
  SetupLayout();
  if (package_ == nullptr) return;
  for (ProfileEntry& entry : entries_) CollectPictures(entry);
  ShowPage();
  SetInformationMessage(kDefaultMessage);
}

void ProfileMain::CollectPictures(ProfileEntry& entry) const {
  entry.pictures.clear();
  if (kind_ == kCharacter && entry.profile) {
    const Database::SpecId key = entry.profile.GetKey();
    for (int32_t i = 0; i < Database::GetCharacterSpecCount(); ++i) {
      const Database::CharacterSpec spec = Database::GetCharacterSpec(i);
      if (Database::compareSpecIdIgnoringVariant(spec.GetId(), key) != 0) {
        if (!entry.pictures.empty()) break;
        continue;
      }
      if (!(spec.GetProfileId() == key)) continue;
      const Database::SpecId picture = spec.GetPictureId();
      const bool listed =
          std::any_of(entry.pictures.begin(), entry.pictures.end(),
                      [&](const ProfilePicture& p) { return p.picture == picture; });
      if (!listed) entry.pictures.push_back({key, picture});
    }
    return;
  }
  if (kind_ == kCharacter) {
    const int index = OwnIndex(entry.own);
    const Military::Character* character =
        index >= 0 ? Database::GetMyCharaList_CharaSpec(index) : nullptr;
    if (character != nullptr) {
      const Database::SpecId picture = character->getPictureId();
      entry.pictures.push_back({picture, picture});
    }
    return;
  }
  const Database::SpecId id = entry.profile ? entry.profile.GetKey() : ReadId(entry.own, 0);
  entry.pictures.push_back({id, id});
}

LayoutAnime::LayoutNodeButton* ProfileMain::OptionButton(int id) const {
  return package_->FindNodeOfClass<LayoutAnime::LayoutNodeButton>(kLayout, kOptionButtons[id]);
}

void ProfileMain::SetupLayout() {
  using namespace LayoutAnime;
  package_ = GetGlobalManager().FindPackage(kPackage);
  if (package_ == nullptr) return;
  if (LayAniPackage* cursor = package_->FindSubPackage("cursol_2_s")) {
    cursor->SetFollowsHost(false);
    cursor->PlayAnime(0, true, nullptr, false, true, 0.0f, 1.0f);
  }
  package_->SetVisible(false, nullptr);
  package_->SetVisible(true, kLayout);
  package_->SetLoop(false, kLayout);
  package_->PlayAnime(1, true, kLayout, false, false, 0.0f, 1.0f);
  package_->GetNodeBase(kLayout, "Root")->SetPriority(priority_, true);
  if (LayAniPackage* xmark = package_->FindSubPackage("Xmark")) {
    if (LayoutNodeButton* close = xmark->FindNodeOfClass<LayoutNodeButton>("Xmark", "Button")) {
      close->SetAutoState(true);
      close->SetClickCallback(
          [this](LayoutNodeButton*, unsigned int mask) { OnCloseButton(mask); });
      close->SetHitTestEnabled(false);
    }
  }
  for (const char* name : {"BtnL1", "BtnR1"}) {
    if (LayoutNodeButton* button = package_->FindNodeOfClass<LayoutNodeButton>(kLayout, name)) {
      button->SetAutoState(true);
      button->SetClickCallback(
          [this](LayoutNodeButton* b, unsigned int mask) { OnPageButton(b, mask); });
      button->SetHitTestEnabled(false);
    }
  }
  package_->GetNodeBase(kLayout, "FolL1R1")->SetVisible(GetEntryCount() > 1, true);
  for (int id = 0; id < 3; ++id) {
    if (LayoutNodeButton* button = OptionButton(id)) {
      button->SetAutoState(true);
      button->SetButtonNumber(id);
      button->SetClickCallback(
          [this, id](LayoutNodeButton*, unsigned int mask) { OnOptionButton(id, mask); });
      button->SetHitTestEnabled(false);
      button->SetButtonState(0);
    }
  }
  auto show = [&](const char* node, bool visible) {
    package_->GetNodeBase(kLayout, node)->SetVisible(visible, true);
  };
  const char letter = entries_.empty() ? '\0' : GetEntrySpecId(0).GetKind();
  switch (letter) {
    case 'U':
      kind_ = kUnit;
      spriteName_ = "Bromide_MSMA";
      show("DevelopText", true);
      show("VoiceText", false);
      show("DesignText", true);
      show("DiffText", false);
      show("FolGallery", true);
      show("FolVoiceDevelop", !singleEntry_);
      show("FolDiffDesign", !singleEntry_);
      break;
    case 'W':
      kind_ = kWarship;
      spriteName_ = "Bromide_WS";
      show("FolGallery", true);
      show("FolVoiceDevelop", false);
      show("FolDiffDesign", false);
      break;
    case 'C':
      kind_ = kCharacter;
      spriteName_ = "Bromide_CH";
      show("DevelopText", false);
      show("VoiceText", true);
      show("DesignText", false);
      show("DiffText", true);
      show("FolGallery", false);
      show("FolVoiceDevelop", true);
      show("FolDiffDesign", true);
      break;
    case '\0':
      kind_ = kSeriesLogo;
      spriteName_ = "Bromide_Logo";
      show("FolGallery", false);
      show("FolVoiceDevelop", false);
      show("FolDiffDesign", false);
      break;
    default:
      break;
  }
  package_->GetNodeSwitch(kLayout, "SWBromide")->SetSwitchIndex(static_cast<int>(kind_), true);
}

void ProfileMain::ShowProfileText(const std::string& text) {
  lineCount_ = 1 + static_cast<int32_t>(std::count(text.begin(), text.end(), '\n'));
  scrollLine_ = 0;
  BuildScrollBar();
  package_->GetNodeText(kLayout, "ProfileText")->SetText(text.c_str(), true);
}

// The bar takes the place of the rectangle "_ScrollBar": its height and
// priority, on the package of the External "ScrollBar".
void ProfileMain::BuildScrollBar() {
  using LayoutAnime::LayoutNodeExternal;
  using LayoutAnime::LayoutNodeFillRect;
  LayoutNodeFillRect* rect = package_->FindNodeOfClass<LayoutNodeFillRect>(kLayout, "_ScrollBar");
  LayoutNodeExternal* external =
      package_->FindNodeOfClass<LayoutNodeExternal>(kLayout, "ScrollBar");
  if (rect == nullptr || external == nullptr || external->GetPackage() == nullptr) return;
  scrollBar_ = std::make_unique<CommonScrollBar>(external->GetPackage());
  scrollBar_->SetRange(lineCount_, kScrollBarLines, rect->GetSize().height, 12.0f, 1.0f);
  scrollBar_->priority = rect->GetPriority();
  scrollBar_->dirty = true;
  rect->SetVisible(false, true);
}

void ProfileMain::UpdateScroll(float dt) {
  if (scrollBar_ != nullptr) {
    scrollBar_->Update(scrollLine_, dt);
    const CommonScrollBar::State& bar = scrollBar_->CheckInput();
    if (bar.resultTop != scrollLine_) scrollLine_ = bar.resultTop;
  }
  package_->GetNodeBase(kLayout, "ProfileText")
      ->SetPositionY(static_cast<float>(scrollLine_ * -kLineHeight), true);
  if (nameMarquee_ != nullptr) nameMarquee_->Update(dt);
}

float ProfileMain::GetDimAlpha() const {
  return groups_ != nullptr ? groups_->CalcIPO(1, 0, 0.0f, kDimAlpha) : 0.0f;
}

void ProfileMain::ShowName(const std::string& name) {
  LayoutAnime::LayoutNodeText* node = package_->GetNodeText(kLayout, "NameText");
  node->SetText(name.c_str(), true);
  node->SetPosition(0.0f, 0.0f, true);
  nameMarquee_ = std::make_unique<ScrollText>(node, kNameSpeed, false);
  nameMarquee_->Setup(0.0f);
  nameMarquee_->Reset();
}

void ProfileMain::ShowPage() {
  ShowName(GetEntryName(currentEntry_));
  if (currentEntry_ < 0 || currentEntry_ >= GetEntryCount()) {
    ShowProfileText(std::string());
    return;
  }
  ProfileEntry& entry = entries_[static_cast<size_t>(currentEntry_)];
  if (kind_ == kCharacter) {
    const Database::SpecId id = GetEntrySpecId(currentEntry_);
    if (!id.IsNone()) {
      for (size_t p = 0; p < entry.pictures.size(); ++p)
        if (entry.pictures[p].picture == id) {
          currentPicture_ = static_cast<int32_t>(p);
          break;
        }
    }
    otherPictures_ = entry.pictures.size() >= 2;
    if (LayoutAnime::LayoutNodeButton* button = OptionButton(kDiffDesign))
      button->SetButtonState(otherPictures_ ? 0 : 1);
    package_->GetNodeBase(kLayout, "CtrlDiffDesign")->SetVisible(otherPictures_, true);
  }
  if (!entry.pictures.empty())
    SetPicture(entry.pictures[static_cast<size_t>(currentPicture_)].picture);
  ShowProfileText(kind_ == kSeriesLogo ? std::string() : GetEntryText(currentEntry_));
  UpdateVoiceList();
  UpdateLinkButtons();
}

void ProfileMain::UpdateVoiceList() {
  if (kind_ != kCharacter) return;
  voiceLines_.clear();
  Database::PackedSpecId packed;
  const std::string text = Database::formatSpecId(GetEntryVoiceId(currentEntry_));
  if (packed.Parse(text.c_str()) && VoiceLines()) voiceLines_ = VoiceLines()(packed.value);
  voiceAvailable_ = !voiceLines_.empty();
  if (LayoutAnime::LayoutNodeButton* button = OptionButton(kVoiceDevelop))
    button->SetButtonState(voiceAvailable_ ? 0 : 1);
  package_->GetNodeBase(kLayout, "CtrlVoiceDevelop")->SetVisible(voiceAvailable_, true);
}

void ProfileMain::SetPicture(const Database::SpecId& picture) {
  pictureName_ = PictureTextureName(kind_, picture);
  if (textures_ == nullptr) return;
  if (!textures_->HasDictionary(pictureName_))
    textures_->AddTxd(PictureDictionaryPath(kind_, picture).c_str(), 1, true);
  auto [texture, fade] = textures_->GetTexture(pictureName_.c_str());
  package_->GetNodeSprite(kLayout, spriteName_)->SetTexture(texture, fade, false);
}

void ProfileMain::UpdateView(float dt) {
  UpdateScroll(dt);
  package_->GetNodeBase(kLayout, "Root")->SetAlpha(groups_->CalcIPO(0, 0, 0.0f, 1.0f), true);
  LayoutAnime::LayoutNodeSprite* sprite = package_->GetNodeSprite(kLayout, spriteName_);
  const bool hasPictures = currentEntry_ >= 0 && currentEntry_ < GetEntryCount() &&
                           !entries_[static_cast<size_t>(currentEntry_)].pictures.empty();
  if (!hasPictures) {
    sprite->SetVisible(false, true);
    sprite->SetTexture(static_cast<dav::Texture*>(nullptr), 0.0f, false);
    return;
  }
  sprite->SetVisible(true, true);
  auto [texture, fade] = textures_->GetTexture(pictureName_.c_str());
  sprite->SetTexture(texture, fade, false);
}

void ProfileMain::SetInformationMessage(int id) {
  if (line_ == nullptr) return;
  if (id == kDefaultMessage) id = kDefaultMessageId;
  line_->SetMessageId(id > kMessageBase ? id - kMessageBase : id);
}

void ProfileMain::HandleInput(const Input::ButtonState* buttons, const Input::MouseState* mouse) {
  const bool accelerate = (buttons->held & Input::kAccelerate) != 0;
  BriefingTask::MoveCursorIndex(*buttons, Input::kUp, Input::kDown, &scrollLine_,
                                std::max(0, lineCount_ - kVisibleLines), false, true, accelerate,
                                "sa00080.hqa");
  int32_t entry = currentEntry_;
  pageStep_ = BriefingTask::MoveCursorIndex(*buttons, Input::kLeft1, Input::kRight1, &entry,
                                            GetEntryCount(), true, true, false, nullptr);
  if (pageStep_ != 0) {
    // The step wraps the copy; the switch applies it after the animation.
    OnPageButton(nullptr, 1);
    return;
  }
  const uint32_t keys[] = {Input::kStart, Input::kShowDetail, Input::kConfirm};
  for (int id = 0; id < 3; ++id) {
    LayoutAnime::LayoutNodeButton* button = OptionButton(id);
    if ((buttons->triggered & keys[id]) == 0 || button == nullptr || !button->IsHitTestEnabled())
      continue;
    OnOptionButton(id, 1);
  }
  if ((buttons->triggered & Input::kCancel) != 0 || (mouse->triggered & 2u) != 0) StartClose();
}

void ProfileMain::StartClose() {
  if (groups_ != nullptr) groups_->StartIPO(0, 0.0f, true);
  state_ = kClosing;
  PlaySe("sa00040.hqa");
  SetButtonsEnabled(false);
}

void ProfileMain::OnCloseButton(unsigned int mask) {
  if (mask == 1) StartClose();
}

void ProfileMain::OnPageButton(LayoutAnime::LayoutNodeButton* button, unsigned int mask) {
  if (mask != 1) return;
  if (pageStep_ == 0) {
    const int id = button != nullptr ? button->GetButtonNumber() : -1;
    if (id == kPageButtonLeft)
      pageStep_ = -1;
    else if (id == kPageButtonRight)
      pageStep_ = 1;
    else
      return;
  }
  Sound::Specific::GetVoice().StopAll();
  PlaySe("sa00080.hqa");
  package_->PlayAnime(2, true, kLayout, pageStep_ < 0, false, 0.0f, 1.0f);
  SetButtonsEnabled(false);
  state_ = kPageSwitch;
}

void ProfileMain::OnOptionButton(int id, unsigned int mask) {
  LayoutAnime::LayoutNodeButton* button = OptionButton(id);
  if (mask != 1 || button == nullptr) return;
  switch (id) {
    case kGallery:
      OnGalleryButton();
      break;
    case kVoiceDevelop:
      OnVoiceDevelopButton();
      break;
    case kDiffDesign:
      OnDiffDesignButton();
      break;
    default:
      break;
  }
  button->SetButtonState(0);
}

void ProfileMain::OnGalleryButton() {
  if (GetEntrySpecId(currentEntry_).IsNone() || (kind_ != kUnit && kind_ != kWarship)) return;
  PlaySe("sa00010.hqa");
  groups_->StartIPO(0, 0.0f, true);
  subStep_ = 0;
  SetButtonsEnabled(false);
  currentStep_ = [this](const TaskUpdateParam* p) { return PictureViewerStep(p); };
  state_ = kSubStep;
}

void ProfileMain::OnVoiceDevelopButton() {
  if (GetEntrySpecId(currentEntry_).IsNone()) return;
  if (kind_ == kCharacter) {
    PlayRandomVoice();
  } else if (kind_ == kUnit && !singleEntry_) {
    if (!OpenDevelop()) PlaySe("sa00070.hqa");
  }
}

void ProfileMain::OnDiffDesignButton() {
  if (GetEntrySpecId(currentEntry_).IsNone()) return;
  if (kind_ == kCharacter) {
    StartNextPicture();
  } else if (kind_ == kUnit && !singleEntry_) {
    if (!OpenDesign()) PlaySe("sa00070.hqa");
  }
}

bool ProfileMain::PictureViewerStep(const TaskUpdateParam* param) {
  if (subStep_ == 0) {
    if (!groups_->IsEnd(0)) return true;
    viewer_ = std::make_unique<ProfileView>(priority_ + 100, GetEntrySpecId(currentEntry_),
                                            package_, textures_.get());
    SetInformationMessage(-1);
    SetInformationMessage(-3);
    package_->SetVisible(false, kLayout);
    subStep_ = 10;
    return true;
  }
  if (subStep_ == 10) {
    if (viewer_->Update(param)) return true;
    groups_->StartIPO(0, 0.0f, false);
    viewer_.reset();
    SetInformationMessage(kDefaultMessage);
    if (LayoutAnime::LayAniPackage* xmark = package_->FindSubPackage("Xmark"))
      if (auto* close = xmark->FindNodeOfClass<LayoutAnime::LayoutNodeButton>("Xmark", "Button"))
        close->SetClickCallback(
            [this](LayoutAnime::LayoutNodeButton*, unsigned int mask) { OnCloseButton(mask); });
    package_->SetVisible(true, kLayout);
    subStep_ = 20;
    return true;
  }
  if (subStep_ == 20 && !groups_->IsEnd(0)) return true;
  SetButtonsEnabled(true);
  subStep_ = -1;
  return false;
}

std::string ProfileMain::PlayRandomVoice() {
  if (voiceLines_.empty()) return {};
  const int32_t last = static_cast<int32_t>(voiceLines_.size()) - 1;
  const int32_t index = MersenneTwister::NextInt(GetSharedRandom(), 0, last);
  // The voice folder is the id's packed form written out again: every
  // series letter becomes 'G' and the kind letter upper case.
  Database::PackedSpecId packed;
  if (!packed.Parse(Database::formatSpecId(GetEntryVoiceId(currentEntry_)).c_str())) return {};
  const std::string character = packed.ToString();
  if (character.empty()) return {};
  Sound::Specific::GetVoice().StopAll();
  const std::string path = BattleVoicePath(character, voiceLines_[static_cast<size_t>(index)]);
  if (VoicePlayer()) VoicePlayer()(path);
  return path;
}

void ProfileMain::StartNextPicture() {
  const ProfileEntry& entry = entries_[static_cast<size_t>(currentEntry_)];
  if (entry.pictures.size() < 2) return;
  PlaySe("sa00010.hqa");
  package_->PlayAnime(3, true, kLayout, pageStep_ < 0, false, 0.0f, 1.0f);
  SetButtonsEnabled(false);
  currentStep_ = [this](const TaskUpdateParam* p) { return NextPictureStep(p); };
  subStep_ = 0;
  state_ = kSubStep;
}

bool ProfileMain::NextPictureStep(const TaskUpdateParam*) {
  if (subStep_ != 0) return false;
  if (package_->IsAnimePlaying(kLayout) && package_->GetPlayedFrames(kLayout) < kSwitchFrames)
    return true;
  const ProfileEntry& entry = entries_[static_cast<size_t>(currentEntry_)];
  currentPicture_ = (currentPicture_ + 1) % static_cast<int32_t>(entry.pictures.size());
  SetPicture(entry.pictures[static_cast<size_t>(currentPicture_)].picture);
  subStep_ = -1;
  return false;
}

bool ProfileMain::UpdateDevelopStep(const TaskUpdateParam*) {
  if (subStep_ == 0 && !groups_->IsEnd(0)) return true;
  subStep_ = -1;
  return false;
}

bool ProfileMain::UpdateDesignStep(const TaskUpdateParam* param) {
  return UpdateDevelopStep(param);
}

void ProfileMain::SetButtonsEnabled(bool on) {
  using LayoutAnime::LayoutNodeButton;
  if (LayoutAnime::LayAniPackage* xmark = package_->FindSubPackage("Xmark"))
    if (auto* close = xmark->FindNodeOfClass<LayoutNodeButton>("Xmark", "Button"))
      close->SetHitTestEnabled(on);
  for (const char* name : {"BtnL1", "BtnR1"})
    if (auto* button = package_->FindNodeOfClass<LayoutNodeButton>(kLayout, name))
      button->SetHitTestEnabled(on);
  const bool enabled[] = {on, on && voiceAvailable_, on && otherPictures_};
  for (int id = 0; id < 3; ++id)
    if (LayoutNodeButton* button = OptionButton(id)) button->SetHitTestEnabled(enabled[id]);
}

void ProfileMain::Draw() {
  if (package_ == nullptr) return;
  package_->Draw();
  if (line_ != nullptr && drawLine_) line_->Draw();
  if (scrollBar_ != nullptr) scrollBar_->Draw();
  if (viewer_ != nullptr) viewer_->Draw();
  if (dim_ == nullptr) dim_ = std::make_unique<ScreenCover>();
  dim_->Draw(priority_ + 100, GetDimAlpha(), 0.01f);
}

}  // namespace CommonLayout
