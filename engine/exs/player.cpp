#include "engine/exs/player.h"

#include <algorithm>
#include <cfloat>

#include "engine/exs/ssasprite.h"
#include "engine/platform/clock.h"

namespace Exs {
namespace {

constexpr int kBillboardCallback = 2;
constexpr int32_t kVariantCount = 10;

float ElapsedMilliseconds(uint64_t start) {
  const uint64_t end = dav::GetTimeMilliseconds();
  return static_cast<float>(end - start) * 1000.0f / static_cast<float>(dav::GetTimeFrequency());
}

}  // namespace

Player::Player() : drawCallback(dav::GetSsaDrawCallback(kBillboardCallback)) {}

Player::~Player() { ClearData(); }

int Player::SetData(const uint8_t* block, size_t size) {
  ClearData();
  animationSet = new AnimationSet;
  ownsAnimationSet = 1;
  return animationSet->Load(block, size);
}

void Player::ClearData() {
  if (animationSet) {
    animationSet->Clear();
    if (ownsAnimationSet) delete animationSet;
  }
  animationSet = nullptr;
  ownsAnimationSet = 0;
  sections.clear();
  currentSection = -1;
}

void Player::EnableSections(bool all, float length) {
  for (LoopSection& s : sections) {
    s.enabled = (all || (s.start >= 0 && length >= s.end)) ? 1 : 0;
  }
}

void Player::SetAnimation(int index) {
  if (!animationSet || index < 0 || index >= animationSet->GetAnimationCount()) return;
  currentAnimation = index;
  std::stable_sort(sections.begin(), sections.end(),
                   [](const LoopSection& a, const LoopSection& b) { return a.start > b.start; });
  EnableSections(unbounded != 0, animationSet->GetAnimationLength(index));
  currentSection = -1;
  playing = 1;
  evaluated = 0;
}

void Player::SetAnimationById(int id) {
  if (!animationSet) return;
  for (int n = 0; n < animationSet->GetAnimationCount(); ++n) {
    if (animationSet->GetAnimationId(n) == id) {
      SetAnimation(n);
      return;
    }
  }
}

LoopSection* Player::FindSection(int32_t id) {
  for (LoopSection& s : sections) {
    if (s.id == id) return &s;
  }
  return nullptr;
}

void Player::Update(float step) {
  if (!animationSet || !playing || paused) return;
  if (LoopSection* current = FindSection(currentSection)) {
    if (time > current->end) time = current->start;
  } else {
    currentSection = -1;
    for (const LoopSection& s : sections) {
      if (s.enabled && s.start <= time && time < s.end) {
        currentSection = s.id;
        break;
      }
    }
  }
  const float length = animationSet->GetAnimationLength(currentAnimation);
  if (currentSection < 0 && !unbounded) {
    if (time < 0) time = 0;
    if (time > length) {
      if (!loop) {
        playing = 0;
        return;
      }
      time = 0;
      EnableSections(true, length);
      currentSection = -1;
    }
  }
  if (alwaysEvaluate || (time >= 0 && time <= length)) {
    const uint64_t start = dav::GetTimeMilliseconds();
    animationSet->Evaluate(currentAnimation, time);
    evaluated = 1;
    updateMilliseconds = ElapsedMilliseconds(start);
  } else {
    evaluated = 0;
  }
  time += step;
}

void Player::Draw() {
  if (!animationSet || !playing || !evaluated || !drawCallback) return;
  const uint64_t start = dav::GetTimeMilliseconds();
  PartState* states = animationSet->GetPartStates(currentAnimation);
  const int count = animationSet->GetPartCount(currentAnimation);
  for (int k = 0; k < count; ++k) {
    PartState& state = states[k];
    // Locators (Null parts) are animated but never drawn.
    if (state.hidden || !state.texture || state.kind != static_cast<uint8_t>(PartKind::Sprite)) {
      continue;
    }
    drawCallback(&state, &drawParams, userData);
  }
  drawMilliseconds = ElapsedMilliseconds(start);
}

void Player::Stop() {
  currentAnimation = -1;
  playing = 0;
  paused = 0;
  currentSection = -1;
}

int32_t Player::AddLoopSection(float start, float end) {
  if (!(start < end)) return -1;
  for (const LoopSection& s : sections) {
    if (s.start <= start && start <= s.end && s.start <= end && end <= s.end) return -1;
  }
  int32_t id = 0;
  for (bool taken = true; taken;) {
    taken = false;
    for (const LoopSection& s : sections) {
      if (s.id == id) {
        ++id;
        taken = true;
        break;
      }
    }
  }
  sections.push_back({id, start, end, 0});
  return id;
}

void Player::RemoveLastLoopSection() {
  for (auto it = sections.rbegin(); it != sections.rend(); ++it) {
    if (!(it->start < FLT_MAX)) continue;
    if (it->id == currentSection) currentSection = -1;
    sections.erase(std::next(it).base());
    return;
  }
}

bool Player::GetCurrentLoopSection(int32_t* id) const {
  if (currentSection < 0) return false;
  if (id) *id = currentSection;
  return true;
}

void Player::LeaveLoopSection() {
  if (LoopSection* current = FindSection(currentSection)) {
    current->enabled = 0;
    currentSection = -1;
  }
}

void Player::SetStencilOverride(uint8_t enable, uint8_t function, int32_t reference, int32_t mask,
                                uint8_t failOp, uint8_t depthFailOp, uint8_t passOp) {
  drawParams.stencilOverride = {enable, function, reference, mask, failOp, depthFailOp, passOp};
}

void Player::SetBlendOverride(uint8_t enable, uint8_t equationRgb, uint8_t equationAlpha,
                              uint8_t sourceRgb, uint8_t destinationRgb, uint8_t sourceAlpha,
                              uint8_t destinationAlpha) {
  drawParams.blendOverride = {enable,         equationRgb, equationAlpha,   sourceRgb,
                              destinationRgb, sourceAlpha, destinationAlpha};
}

int32_t Player::GetAnimationCount() const {
  return animationSet ? animationSet->GetAnimationCount() : 0;
}

float Player::GetAnimationLength(int index) const {
  return animationSet ? animationSet->GetAnimationLength(index) : 0.0f;
}

int32_t Player::GetCellCount() const { return animationSet ? animationSet->GetCellCount() : 0; }

const char* Player::GetCellName(int index) const {
  return animationSet ? animationSet->GetCellName(index) : nullptr;
}

bool Player::SetCellTexture(int index, dav::Texture* texture) {
  return animationSet && animationSet->SetCellTexture(index, texture);
}

int32_t Player::GetVariant() const { return animationSet ? animationSet->variant : -1; }

void Player::SetVariant(int32_t value) {
  if (!animationSet || static_cast<uint32_t>(value) >= static_cast<uint32_t>(kVariantCount)) return;
  animationSet->variant = value;
}

void Player::ReparentPart(const char* childName, const char* parentName) {
  if (animationSet) animationSet->ReparentPart(childName, parentName);
}

}  // namespace Exs
