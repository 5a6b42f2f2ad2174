#include "common/source/module/stagecomment/talkwindowbase.h"

#include <charconv>
#include <cstdio>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/tmap/core/data/datareader.h"
#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "common/source/module/tmap/event/scriptsoundlist.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/language.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/scriptstring.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/log.h"

namespace TMap {

namespace {

using LayoutAnime::LayAniPackage;
using LayoutAnime::LayoutNodeBase;
using LayoutAnime::LayoutNodeButton;
using LayoutAnime::LayoutNodeSprite;
using LayoutAnime::LayoutNodeSwitch;
using LayoutAnime::LayoutNodeText;

// Pad bits the window reads.
constexpr uint32_t kPadIgnoredForAnyKey = Input::kCallFunction | Input::kStart;
constexpr uint32_t kPadFast = Input::kAccelerate | Input::kLeft1 | Input::kRight1;
constexpr float kLowerWindowPriority = 10050.0f;
constexpr float kUpperOffset = -356.0f;
constexpr float kAutoWaits[TalkWindowBase::kAutoSpeeds] = {5.0f, 3.0f, 2.0f, 1.0f};

bool ParseInt(std::string_view text, int32_t* value) {
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, *value);
  return error == std::errc() && at == end && !text.empty();
}

}  // namespace

bool TalkWindowBase::ParseVoiceEntry(const char* text, VoiceEntry* entry) {
  *entry = {};
  std::vector<std::string_view> fields;
  std::string_view rest(text != nullptr ? text : "");
  for (size_t comma; (comma = rest.find(',')) != std::string_view::npos;) {
    fields.push_back(rest.substr(0, comma));
    rest.remove_prefix(comma + 1);
    if (fields.size() > 4) return false;
  }
  fields.push_back(rest);
  if (fields.size() > 4) return false;
  VoiceEntry read;
  read.name = std::string(fields[0]);
  int32_t keep = 0;
  if ((fields.size() >= 2 && !ParseInt(fields[1], &read.expression)) ||
      (fields.size() >= 3 && !ParseInt(fields[2], &read.colourKind)) ||
      (fields.size() >= 4 && !ParseInt(fields[3], &keep))) {
    return false;
  }
  read.keepFront = keep != 0;
  *entry = std::move(read);
  return true;
}

TalkWindowBase::TalkWindowBase(int32_t mode)
    : mode_(mode), verticalOffset_(mode == 1 ? kUpperOffset : 0.0f) {
  speakers_[0].front = 100;
}

TalkWindowBase::~TalkWindowBase() = default;

const char* TalkWindowBase::WindowLayoutName() const {
  return mode_ == 2 ? kLowerLayoutName : kLayoutName;
}

// ---- The shared auto mode ----------------------------------------------------------

bool TalkWindowBase::IsAutoMode() { return GameFlags::GetWord(kAutoModeWord) != 0; }

int32_t TalkWindowBase::GetAutoSpeed() {
  return static_cast<int32_t>(GameFlags::GetWord(kAutoSpeedWord) % kAutoSpeeds);
}

float TalkWindowBase::AutoWaitOf(int32_t speed) {
  return speed >= 0 && speed < kAutoSpeeds ? kAutoWaits[speed] : kAutoWaits[0];
}

void TalkWindowBase::ToggleAuto() {
  if (!IsAutoMode()) {
    GameFlags::SetWord(kAutoModeWord, 1);
    return;
  }
  const int32_t next = (GetAutoSpeed() + 1) % kAutoSpeeds;
  GameFlags::SetWord(kAutoSpeedWord, static_cast<uint32_t>(next));
  if (next == 0) GameFlags::SetWord(kAutoModeWord, 0);
}

void TalkWindowBase::ShowAutoState(LayAniPackage* buttons) {
  if (buttons == nullptr) return;
  const bool on = IsAutoMode();
  if (auto* loop = buttons->FindNodeOfClass<LayoutNodeSwitch>(kButtonPackage, "AutoSpeedLoop"))
    loop->SetSwitchIndex(on ? GetAutoSpeed() + 1 : 0, false);
  for (const char* name : {"LogButton", "SpeedButton"}) {
    if (auto* button = buttons->FindNodeOfClass<LayoutNodeButton>(kButtonPackage, name)) {
      button->SetButtonState(on ? 1 : 0);
      button->SetVisible(!on, true);
    }
  }
}

void TalkWindowBase::AutoButton() {
  ToggleAuto();
  RefreshAutoDisplay();
}

void TalkWindowBase::RefreshAutoDisplay() {
  StopMotion(kTimingAuto);
  autoWait_ = AutoWaitOf(GetAutoSpeed());
  windowFlags_ &= static_cast<uint8_t>(~kFlagAutoTimer);
}

// ---- Pages -----------------------------------------------------------------------

int32_t TalkWindowBase::LogColorOf(int32_t colourKind) {
  switch (colourKind) {
    case 0:
      return 0;
    case 1:
      return 2;
    case 2:
      return 3;
    case 3:
      return 4;
    default:
      return colourKind;
  }
}

int32_t TalkWindowBase::LookupLogColorIn(const Language::StringTable* voices, int32_t messageId) {
  const char* text = voices != nullptr && messageId >= 0 ? voices->Find(messageId) : nullptr;
  if (text == nullptr) return 0;
  VoiceEntry entry;
  ParseVoiceEntry(text, &entry);
  return LogColorOf(entry.colourKind);
}

int32_t TalkWindowBase::SetMessage(int32_t messageId, const char* faceSet, int32_t expression,
                                   const char* name, int32_t colourKind, bool communication,
                                   bool hideFace, const char* literal) {
  const int slot = front_;
  Speaker& speaker = speakers_[slot];
  const bool noFace = faceSet == nullptr || faceSet[0] == '\0' || hideFace;
  const std::string nameNode = std::string(SlotName(slot)) + "CharacterName";
  const std::string otherNameNode = std::string(SlotName(1 - slot)) + "CharacterName";
  if (name == nullptr) name = "";
  speaker.faces.reset();
  speaker.faceSet.clear();
  if (noFace) {
    const bool named = faceSet != nullptr && faceSet[0] != '\0';
    if (auto* text = Node<LayoutNodeText>(nameNode.c_str()))
      text->SetText(named ? name : "", false);
    if (auto* face = SlotNode<LayoutNodeSprite>(slot, "CharacterTxd")) face->SetAlpha(0.0f, false);
    windowState_ = kPageReady;
  } else {
    speaker.faceSet = faceSet;
    speaker.faces = RequestFaces(speaker.faceSet);
    if (auto* text = Node<LayoutNodeText>(nameNode.c_str())) text->SetText(name, false);
    if (auto* other = Node<LayoutNodeText>(otherNameNode.c_str())) other->SetText("", false);
    windowState_ = kWaitFace;
  }
  if (names_[slot] != nullptr) {
    names_[slot]->Setup(kNameMargin);
    names_[slot]->Reset();
  }
  speaker.communication = communication;
  if (auto* sw = SlotNode<LayoutNodeSwitch>(slot, "Communication"))
    sw->SetSwitchIndex(communication ? 0 : hideFace ? 2 : 1, false);

  if (messageId >= 0) {
    const Language::StringTable* messages = MessageTable();
    const char* text = messages != nullptr ? messages->Find(messageId) : nullptr;
    if (text == nullptr) OnMissingMessage(messageId);
    speaker.text = text != nullptr ? text : "Error.";
    const Language::StringTable* voices = VoiceTable();
    if (const char* voice = voices != nullptr ? voices->Find(messageId) : nullptr) {
      VoiceEntry entry;
      if (!ParseVoiceEntry(voice, &entry)) OnBadVoiceEntry(messageId);
      voiceName_ = entry.name;
      speaker.expression = entry.expression;
      colourKind = entry.colourKind;
      if (entry.keepFront) speaker.text += "$e";
    }
  } else {
    speaker.text = literal != nullptr ? literal : "";
    speaker.expression = expression;
  }
  if (auto* sw = SlotNode<LayoutNodeSwitch>(slot, "ColorSwitch"))
    sw->SetSwitchIndex(colourKind, false);
  windowFlags_ &= static_cast<uint8_t>(~kFlagPageFinished);
  return LogColorOf(colourKind);
}

void TalkWindowBase::ShowPage() {
  Speaker& front = speakers_[front_];
  const bool bothShown = speakers_[0].shown && speakers_[1].shown;
  const bool endMark = page_ == nullptr || page_->HasEndMark();
  bool moved = true;
  if (!speakers_[0].shown && !speakers_[1].shown) {
    windowFlags_ &= static_cast<uint8_t>(~kFlagActive);
    StartMotion(kTimingOpen, kOpenSeconds);
  } else if ((windowFlags_ & kFlagActive) != 0 && endMark) {
    if (front.shown) {
      StartMotion(kTimingSwap, kSwapSeconds);
    } else {
      StartMotion(kTimingOtherIn, kOpenSeconds);
    }
    windowFlags_ &= static_cast<uint8_t>(~kFlagActive);
  } else if ((windowFlags_ & kFlagFrontClosed) != 0) {
    StartMotion(endMark ? kTimingReopen : kTimingOpen, kOpenSeconds);
    windowFlags_ &= static_cast<uint8_t>(~kFlagFrontClosed);
  } else {
    moved = false;
  }
  if (moved && WindowPackage() != nullptr && (!front.communication || bothShown))
    Sound::Specific::GetSe().Play(kPageSound, nullptr);
  page_.reset();
  pageText_ = front.text;
  const float top = verticalOffset_ + kTextTop;
  page_ = std::make_unique<ScriptString>(pageText_.c_str(), kFont, kTextLeft, top, kTextRight,
                                         top + kTextHeight, kLineSpacing, 0.0f, false, false, false,
                                         std::vector<int32_t>{});
  page_->priority = kTextPriority;
  page_->SetWrapColumns(kWrapColumns);
  windowFlags_ &= static_cast<uint8_t>(~(kFlagAutoTimer | kFlagVoiceStarted | kFlagEllipsis));
  voiceClock_ = 0.0f;
  if (page_->StartsWithEllipsis()) windowFlags_ |= kFlagEllipsis;
}

void TalkWindowBase::FinishPage() {
  if ((windowFlags_ & kFlagPageFinished) != 0 || page_ == nullptr) return;
  windowFlags_ |= kFlagPageFinished;
  StopMotion(kTimingCursorIn);
  StopMotion(kTimingCursorOut);
  SetCursorAlpha(0.0f);
  if (page_->HasEndMark()) front_ = 1 - front_;
}

void TalkWindowBase::Close() {
  page_.reset();
  windowFlags_ &= static_cast<uint8_t>(~(kFlagPageFinished | kFlagActive));
  CancelMotions();
  StartMotion(kTimingClose, kOpenSeconds);
  if (LayAniPackage* package = WindowPackage()) package->SetInputEnable(false, true, nullptr);
  windowState_ = kClosing;
}

void TalkWindowBase::CloseFront() {
  windowFlags_ &= static_cast<uint8_t>(~kFlagActive);
  CancelMotions();
  StartMotion(kTimingCloseFront, kOpenSeconds);
}

// ---- Frames ------------------------------------------------------------------------

void TalkWindowBase::SetupWindowLayout(bool hideButtonExternal) {
  LayAniPackage* package = WindowPackage();
  if (package == nullptr) return;
  package->SetInputEnable(false, true, nullptr);
  package->SetVisible(true, nullptr);
  for (int slot = 0; slot < 2; ++slot) {
    const std::string name = std::string(SlotName(slot)) + "WindowButton";
    if (auto* button =
            package->FindNodeOfClass<LayoutNodeButton>(WindowLayoutName(), name.c_str())) {
      button->SetReleaseCallback([this, slot](LayoutNodeButton*, unsigned int mask) {
        if (mask == Input::kFirstPointer) WindowClicked(slot);
      });
    }
  }
  if (LayoutNodeBase* button = Node<LayoutNodeBase>("ButtonExternal")) {
    button->SetPositionX(speakers_[0].x + kButtonOffsetX, false);
    if (hideButtonExternal) button->SetVisible(false, true);
  }
  if (LayoutNodeBase* cursor = Node<LayoutNodeBase>("CursorExternal")) {
    const auto at = cursor->GetPosition();
    cursor->SetPosition(at.x, at.y + verticalOffset_, false);
    cursor->SetAlpha(0.0f, false);
  }
  for (int slot = 0; slot < 2; ++slot) {
    const std::string name = std::string(SlotName(slot)) + "CharacterName";
    names_[slot] = std::make_unique<CommonLayout::ScrollText>(Node<LayoutNodeText>(name.c_str()),
                                                              kNameScrollSpeed, false);
  }
}

bool TalkWindowBase::ButtonsLive() const {
  return (windowFlags_ & kFlagActive) != 0 && windowState_ >= kRevealing && windowState_ < kClosing;
}

void TalkWindowBase::UpdateWindow(const TaskParam& param) {
  switch (windowState_) {
    case kWaitFace:
      UpdateFace();
      break;
    case kPageReady:
      autoWait_ = AutoWaitOf(GetAutoSpeed());
      ShowPage();
      windowState_ = kRevealing;
      break;
    case kRevealing:
      if ((windowFlags_ & kFlagActive) != 0 && page_ != nullptr &&
          page_->visibleCount >= static_cast<int32_t>(page_->GetRevealTimes().size())) {
        if (LayAniPackage* package = WindowPackage()) package->SetInputEnable(true, true, nullptr);
        windowState_ = kPageShown;
        StartMotion(kTimingCursorIn, kCursorSeconds);
      }
      break;
    default:
      break;
  }
  if (windowState_ > kWaitFace && windowState_ != kClosing) UpdateVoice(param.deltaTime);
  if ((windowFlags_ & kFlagActive) != 0 && windowState_ > kPageReady && windowState_ < kClosing) {
    UpdateInput(param);
    if (page_ != nullptr) page_->UpdateReveal(param.deltaTime, (windowFlags_ & kFlagFast) != 0);
    for (auto& name : names_) {
      if (name != nullptr) name->Update(param.deltaTime);
    }
  }
  if (windowState_ >= kRevealing && windowState_ < kClosing) GateInput(WindowPackage());
  pointerFlags_ &= static_cast<uint8_t>(~2u);
}

void TalkWindowBase::UpdateFace() {
  Speaker& speaker = speakers_[front_];
  if (speaker.faces != nullptr && !speaker.faces->IsReady() && !speaker.faces->IsFailed()) return;
  windowState_ = kPageReady;
  if (speaker.faces == nullptr || speaker.faces->IsFailed()) {
    native::Log("[TalkWindow] 画像(%s)の読み込みに失敗しました。\n", speaker.faceSet.c_str());
    return;
  }
  char textureName[64];
  std::snprintf(textureName, sizeof(textureName), "%s_%02d_win", speaker.faceSet.c_str(),
                speaker.expression);
  const Drawing::Texture* texture = speaker.faces->FindTexture(textureName);
  dav::Texture* device = texture != nullptr ? texture->texture : nullptr;
  if (device == nullptr) {
    native::Log("[TalkWindow] %s の表情番号%d のテクスチャは存在しません。\n",
                speaker.faceSet.c_str(), speaker.expression);
    native::Log("textureCount : %d \n", static_cast<int>(speaker.faces->GetCount()));
  }
  for (const char* suffix : {"CharacterTxd", "CharacterTxdCommunication"}) {
    if (auto* sprite = SlotNode<LayoutNodeSprite>(front_, suffix))
      sprite->SetTexture(device, device != nullptr ? 1.0f : 0.0f, true);
  }
  speaker.shownFaces = speaker.faces;
  speaker.faceTexture = device;
}

void TalkWindowBase::ClearFaces() {
  for (int slot = 0; slot < 2; ++slot) {
    for (const char* suffix : {"CharacterTxd", "CharacterTxdCommunication"}) {
      auto* sprite = SlotNode<LayoutNodeSprite>(slot, suffix);
      if (sprite != nullptr && sprite->GetTexture() == speakers_[slot].faceTexture)
        sprite->SetTexture(static_cast<dav::Texture*>(nullptr), 0.0f, true);
    }
    speakers_[slot].faceTexture = nullptr;
  }
}

void TalkWindowBase::UpdateInput(const TaskParam& param) {
  const Input::ButtonState& pad = *param.buttons;
  const bool fast = (pad.held & kPadFast) != 0 || (pointerFlags_ & 1) != 0;
  windowFlags_ = static_cast<uint8_t>(fast ? windowFlags_ | kFlagFast : windowFlags_ & ~kFlagFast);
  if (page_ == nullptr) return;
  const bool anyKey = (pad.triggered != 0 && (pad.triggered & kPadIgnoredForAnyKey) == 0) ||
                      (pointerFlags_ & 2) != 0;
  if (IsAutoMode() && anyKey) {
    GameFlags::SetWord(kAutoModeWord, 0);
    RefreshAutoDisplay();
  } else if (OnWindowKey(pad.triggered)) {
  } else if (!IsAutoMode()) {
    if (fast || ((pad.triggered & Input::kConfirm) != 0 && page_->RevealAll())) {
      FinishPage();
    } else if ((pad.triggered & Input::kCancel) != 0) {
      page_->RevealAll();
    }
  } else {
    const bool allShown =
        page_->visibleCount >= static_cast<int32_t>(page_->GetRevealTimes().size());
    ScriptSoundList* sounds = Sounds();
    const ScriptSound::Voice* voice = sounds != nullptr ? sounds->FindVoice(voice_) : nullptr;
    const bool speaking = voice != nullptr && voice->IsPlaying();
    if (allShown && !speaking && (windowFlags_ & kFlagVoiceStarted) != 0 &&
        (windowFlags_ & kFlagAutoTimer) == 0) {
      StartMotion(kTimingAuto, autoWait_);
      windowFlags_ |= kFlagAutoTimer;
    }
  }
}

void TalkWindowBase::WindowClicked(int slot) {
  if (slot != front_ || !ButtonsLive() || page_ == nullptr) return;
  if (!page_->RevealAll()) return;
  if (IsAutoMode()) {
    pointerFlags_ |= 2;  // turns the auto mode off on the next update
  } else {
    FinishPage();
  }
}

// ---- Voice -------------------------------------------------------------------------

void TalkWindowBase::UpdateVoice(float seconds) {
  if ((windowFlags_ & kFlagVoiceStarted) != 0) return;
  voiceClock_ += seconds;
  const float delay = (windowFlags_ & kFlagEllipsis) != 0 ? kEllipsisVoiceDelay : kVoiceDelay;
  if (voiceClock_ <= delay) return;
  PlayVoice();
  windowFlags_ |= kFlagVoiceStarted;
}

void TalkWindowBase::StopVoice() {
  ScriptSoundList* sounds = Sounds();
  if (ScriptSound::Voice* voice = sounds != nullptr ? sounds->FindVoice(voice_) : nullptr)
    voice->Stop(0.0f);
  voice_ = 0;
}

void TalkWindowBase::PlayVoice() {
  StopVoice();
  if (voiceName_.empty()) return;
  // The name becomes part of a path: a name from a damaged table that is
  // not a plain name plays nothing.
  if (!IsSafeDataName(voiceName_)) {
    native::Log("[TalkWindow] ボイス名(%s)が不正です。\n", voiceName_.c_str());
    return;
  }
  if (ScriptSoundList* sounds = Sounds())
    if (const ScriptSound::Voice* voice = sounds->PlayTalkVoice(voiceName_.c_str(), 0, false))
      voice_ = voice->GetSerial();
}

// ---- Motion and drawing -------------------------------------------------------------

void TalkWindowBase::MoveButtonExternal(float x, float alpha) {
  if (LayoutNodeBase* button = Node<LayoutNodeBase>("ButtonExternal")) {
    button->SetPositionX(x, false);
    button->SetAlpha(alpha, false);
  }
}

void TalkWindowBase::SetCursorAlpha(float alpha) {
  if (LayoutNodeBase* cursor = Node<LayoutNodeBase>("CursorExternal"))
    cursor->SetAlpha(alpha, false);
}

void TalkWindowBase::ApplyMotion(int32_t id, float t, bool finished) {
  const auto frontFolder = [this](int slot, float alpha) {
    const std::string name = std::string("IsVisible") + SlotName(slot) + "Front";
    if (LayoutNodeBase* folder = Node<LayoutNodeBase>(name.c_str())) folder->SetAlpha(alpha, false);
  };
  const auto comeIn = [this, t](Speaker& s) {
    s.alpha = t;
    s.x = (1.0f - t) * kSlideDistance;
    s.y = 0.0f;
    s.plateX = (1.0f - t) * kPlateDistance - s.x;
    s.plateY = -s.y;
    s.front = 100;
    MoveButtonExternal(s.x + kButtonOffsetX, t);
  };
  const auto recede = [t](Speaker& s) {
    s.alpha = 1.0f - 0.5f * t;
    s.x = t * kRecedeX;
    s.y = t * kRecedeY;
    s.front = 0;
  };
  const auto goOut = [this, t](Speaker& s, float from) {
    s.x = t * kSlideDistance + from;
    s.alpha = 1.0f - t;
    if ((windowFlags_ & kFlagCloseRight) == 0) {
      s.plateX = t * kPlateDistance - s.x;
      s.plateY = -s.y;
    }
  };
  Speaker& front = speakers_[front_];
  Speaker& other = speakers_[1 - front_];
  switch (id) {
    case kTimingOpen:
      comeIn(front);
      if (finished) {
        front.shown = true;
        windowFlags_ |= kFlagActive;
      }
      break;
    case kTimingOtherIn:
      comeIn(front);
      recede(other);
      frontFolder(1 - front_, 1.0f - t);
      if (finished) {
        front.shown = true;
        windowFlags_ |= kFlagActive;
      }
      break;
    case kTimingSwap:
      front.alpha = 0.5f + 0.5f * t;
      front.x = (1.0f - t) * kRecedeX;
      front.y = (1.0f - t) * kRecedeY;
      front.front = 100;
      recede(other);
      frontFolder(front_, t);
      frontFolder(1 - front_, 1.0f - t);
      if (finished) windowFlags_ |= kFlagActive;
      break;
    case kTimingClose: {
      front_ = speakers_[0].front == 100 ? 0 : 1;
      Speaker& closing = speakers_[front_];
      Speaker& behind = speakers_[1 - front_];
      if (closing.shown) {
        goOut(closing, 0.0f);
        MoveButtonExternal(closing.x + kButtonOffsetX, 1.0f - t);
      }
      if (behind.shown) goOut(behind, kRecedeX);
      if (finished) OnClosed();
      break;
    }
    case kTimingCloseFront: {
      const bool endMark = page_ == nullptr || page_->HasEndMark();
      Speaker& closing = endMark ? other : front;
      closing.x = t * kSlideDistance;
      closing.alpha = 1.0f - t;
      MoveButtonExternal(closing.x + kButtonOffsetX, 1.0f - t);
      if (finished) {
        closing.shown = false;
        windowFlags_ |= kFlagFrontClosed;
      }
      break;
    }
    case kTimingReopen:
      comeIn(front);
      frontFolder(front_, t);
      if (finished) windowFlags_ |= kFlagActive;
      break;
    case kTimingCursorIn:
    case kTimingCursorOut:
      SetCursorAlpha(id == kTimingCursorIn ? t : 1.0f - t);
      break;
    case kTimingAuto:
      if (finished) FinishPage();
      break;
    default:
      break;
  }
}

void TalkWindowBase::DrawWindow() {
  if ((windowFlags_ & kFlagActive) != 0 && page_ != nullptr) page_->Draw(nullptr);
  if (WindowPackage() == nullptr) return;
  const float base = mode_ == 2 ? kLowerWindowPriority : static_cast<float>(kWindowPriority);
  for (int slot = 0; slot < 2; ++slot) {
    const Speaker& s = speakers_[slot];
    const std::string name = std::string(SlotName(slot)) + "Window";
    if (LayoutNodeBase* window = Node<LayoutNodeBase>(name.c_str())) {
      window->SetPriority(static_cast<int32_t>(base) + s.front, true);
      window->SetPosition(s.x, s.y + verticalOffset_, false);
      window->SetAlpha(s.alpha, false);
    }
    if (auto* sw = SlotNode<LayoutNodeBase>(slot, "Communication"))
      sw->SetPositionX(s.plateX, false);
  }
  for (const char* name : {"ButtonExternal", "CursorExternal"}) {
    if (LayoutNodeBase* node = Node<LayoutNodeBase>(name)) node->SetPriority(kTextPriority, true);
  }
}

void TalkWindowBase::RevealPage() {
  if (page_ != nullptr) page_->RevealAll();
}

void TalkWindowBase::ReleaseNames() {
  names_[0].reset();
  names_[1].reset();
}

template <class T>
T* TalkWindowBase::Node(const char* name) const {
  LayAniPackage* package = WindowPackage();
  if (package == nullptr) return nullptr;
  if constexpr (std::is_same_v<T, LayoutNodeBase>) {
    return package->FindNode(WindowLayoutName(), name);
  } else {
    return package->FindNodeOfClass<T>(WindowLayoutName(), name);
  }
}

template <class T>
T* TalkWindowBase::SlotNode(int slot, const char* suffix) const {
  // "IsFirstCommunication" / "FirstColorSwitch" / "FirstCharacterTxd".
  const std::string name = std::string_view(suffix) == "Communication"
                               ? std::string("Is") + SlotName(slot) + suffix
                               : std::string(SlotName(slot)) + suffix;
  return Node<T>(name.c_str());
}

}  // namespace TMap
