#include "common/source/module/commonlayout/informationmessage.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

#include "common/source/system/language/stringtable.h"
#include "common/source/utility/drawing/layoutanime/commondatamanager.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/drawer/textdrawer.h"

namespace CommonLayout {
namespace {

constexpr const char* kLayout = InformationMessage::kPackageName;
constexpr const char* kFullWidthSpace = "\u3000";

std::atomic<InformationMessage::HiddenQuery> g_hidden{nullptr};

bool IsHidden() {
  const InformationMessage::HiddenQuery query = g_hidden.load();
  return query != nullptr && query();
}

// The laid-out width of a text in the node's font.
float TextWidth(const LayoutAnime::LayoutNodeText* node, const std::string& text) {
  const dav::TextDrawer* drawer = node->GetDrawer();
  if (drawer == nullptr) return 0.0f;
  dav::TextDrawer measure;
  measure.fontKey = drawer->fontKey;
  measure.secondaryKey = drawer->secondaryKey;
  measure.secondaryCharacters = drawer->secondaryCharacters;
  measure.letterSpacing = drawer->letterSpacing;
  measure.fallbackCharacter = drawer->fallbackCharacter;
  measure.SetText(text);
  measure.Update();
  return measure.bounds[2] - measure.bounds[0];
}

}  // namespace

void ScrollScriptStringLoop::Setup(float /*margin*/) {
  if (node_ == nullptr) return;
  LayoutAnime::NodeRenderContext context;
  node_->UpdateDrawer(&context, nullptr, false);
  const char* current = node_->GetText();
  std::string text = current != nullptr ? current : "";
  float width = TextWidth(node_, text);
  const float area = node_->GetTextAreaSize().width;
  const float space = TextWidth(node_, kFullWidthSpace);
  // A font without a width for the space would never fill the area.
  while (area > width && space > 0.0f) {
    text += kFullWidthSpace;
    width += space;
  }
  node_->SetText(text.c_str(), false);
  overflow_ = TextWidth(node_, text);
  node_->SetText((text + text).c_str(), false);
}

void InformationMessage::SetHiddenQuery(HiddenQuery query) { g_hidden.store(query); }

InformationMessage::~InformationMessage() = default;

LayoutAnime::LayAniPackage* InformationMessage::Package() const {
  return LayoutAnime::GetGlobalManager().FindPackage(kPackageName);
}

void InformationMessage::Update(float dt) {
  LayoutAnime::LayAniPackage* package = Package();
  if (state_ == 0) {
    if (package == nullptr || !LayoutAnime::GetGlobalManager().IsPackageReady(kPackageName)) return;
    scroller_ = std::make_unique<ScrollScriptStringLoop>(
        package->GetNodeText(kLayout, "MessageText"), kScrollSpeed, false);
    state_ = 1;
  }
  ShowPendingText();
  if (scroller_) scroller_->Update(dt);
  alpha_ = visible_ ? std::min(1.0f, alpha_ + dt / kFadeSeconds)
                    : std::max(0.0f, alpha_ - dt / kFadeSeconds);
  if (package != nullptr) package->GetNodeBase(kLayout, "Root")->SetAlpha(alpha_, false);
}

void InformationMessage::Draw() {
  if (state_ <= 0 || IsHidden()) return;
  LayoutAnime::LayAniPackage* package = Package();
  if (package == nullptr) return;
  package->GetNodeBase(kLayout, "Root")->SetPriority(priority_, false);
  package->Draw();
}

void InformationMessage::SetMessageId(int32_t id) {
  if (id == kHide) {
    visible_ = false;
    return;
  }
  if (id == kKeep) return;
  if (id == kClear) {
    messageId_ = kClear;
    textPending_ = false;
    SetText("");
    visible_ = true;
    return;
  }
  if (id > 0 && id != messageId_) {
    messageId_ = id;
    textPending_ = true;
  }
  ShowPendingText();
  visible_ = true;
}

void InformationMessage::ShowPendingText() {
  if (!textPending_ || state_ == 0) return;
  const Language::StringTable* table = CommonDataManager::GetMessageTable();
  if (table == nullptr) return;
  textPending_ = false;
  SetText(table->Find(static_cast<uint32_t>(kMessageBase + messageId_)));
}

void InformationMessage::SetText(const char* text) {
  if (state_ == 0) return;
  LayoutAnime::LayAniPackage* package = Package();
  if (package == nullptr) return;
  LayoutAnime::LayoutNodeText* node = package->GetNodeText(kLayout, "MessageText");
  char missing[32];
  if (text == nullptr) {
    std::snprintf(missing, sizeof(missing), "ID: h%05d", messageId_);
    text = missing;
  }
  node->SetText(text, false);
  node->SetRenderParameters(true, 199, 5, 0);
  if (scroller_) {
    scroller_->Setup(kScrollMargin);
    scroller_->Reset();
  }
}

}  // namespace CommonLayout
