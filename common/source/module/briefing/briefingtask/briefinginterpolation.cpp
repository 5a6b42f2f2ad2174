#include "common/source/module/briefing/briefingtask/briefinginterpolation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "native/log.h"

namespace BriefingTask {
namespace {

// The single-precision pi of the wave curves (bit pattern 0x40490FDA).
constexpr float kPi = 3.1415925f;

}  // namespace

float EvaluateCurve(int32_t kind, float x) {
  switch (kind) {
    case kCurveQuadIn:
      return x * x;
    case kCurveCubicIn:
      return x * x * x;
    case kCurveQuartIn: {
      const double d = x;
      return static_cast<float>(d * d * d * d);
    }
    case kCurveQuadOut: {
      const float r = 1.0f - x;
      return 1.0f - r * r;
    }
    case kCurveCubicOut: {
      const float r = 1.0f - x;
      return 1.0f - r * r * r;
    }
    case kCurveQuartOut: {
      const float r = 1.0f - x;
      return 1.0f - r * r * r * r;
    }
    case kCurveSine:
      return 0.5f * static_cast<float>(std::sin(static_cast<double>(2.0f * kPi * x))) + 0.5f;
    case kCurveCosine:
      return 0.5f * static_cast<float>(std::cos(static_cast<double>(2.0f * kPi * x))) + 0.5f;
    case kCurveSmoothStep:
      return (3.0f - 2.0f * x) * x * x;
    default:
      return x;
  }
}

// ---- BriefingInterpolation ---------------------------------------------------------

BriefingInterpolation::BriefingInterpolation(int32_t index, int32_t curveKind, float offset,
                                             float duration, bool loop)
    : index_(index), curveKind_(curveKind), offset_(offset), duration_(duration), loop_(loop) {}

void BriefingInterpolation::Reset(int32_t curveKind, float offset, float duration, bool loop) {
  curveKind_ = curveKind;
  offset_ = offset;
  duration_ = duration;
  loop_ = loop;
  value_ = 0.0f;
  elapsed_ = 0.0f;
  reverse_ = false;
}

void BriefingInterpolation::Evaluate(float t) {
  elapsed_ = t;
  value_ = t < duration_ ? EvaluateCurve(curveKind_, t / duration_) : 1.0f;
  if (reverse_) value_ = 1.0f - value_;
}

void BriefingInterpolation::Finish() {
  duration_ = 0.0f;
  elapsed_ = FLT_MAX;
}

// ---- BriefingIPOGroup -------------------------------------------------------------------

BriefingIPOGroup::~BriefingIPOGroup() {
  for (BriefingInterpolation* member : members_) delete member;
}

void BriefingIPOGroup::Start(float time, bool reverse) {
  paused_ = false;
  time_ = time;
  for (BriefingInterpolation* member : members_) {
    member->SetReverse(reverse);
    member->Evaluate(time);
  }
}

void BriefingIPOGroup::Update(float dt) {
  if (paused_) return;
  bool ended = true;
  for (size_t i = 0; i < members_.size(); ++i) {
    float t = time_;
    if (stagger_ > 0.0f && i > 0) t = std::max(0.0f, time_ - static_cast<float>(i) * stagger_);
    members_[i]->Evaluate(t);
    if (!(members_[i]->GetDuration() <= members_[i]->GetElapsed())) ended = false;
  }
  time_ += dt;
  if (!members_.empty() && ended && members_.front()->IsLoop()) time_ = 0.0f;
}

float BriefingIPOGroup::CalcIPO(int index, float from, float to) const {
  if (index < 0 || static_cast<size_t>(index) >= members_.size()) {
    native::Log("**error: BriefingIPOGroup::CalcIPO: Index値が不正です\n");
    return 0.0f;
  }
  return from + (to - from) * members_[static_cast<size_t>(index)]->GetValue();
}

bool BriefingIPOGroup::IsEnd() const {
  return std::all_of(members_.begin(), members_.end(),
                     [](const BriefingInterpolation* m) { return m->IsEnded(); });
}

bool BriefingIPOGroup::IsReverse() const {
  return std::any_of(members_.begin(), members_.end(),
                     [](const BriefingInterpolation* m) { return m->IsReverse(); });
}

void BriefingIPOGroup::AddInterpolation(int32_t curveKind, float offset, float duration,
                                        bool loop) {
  members_.push_back(new BriefingInterpolation(static_cast<int32_t>(members_.size()), curveKind,
                                               offset, duration, loop));
}

void BriefingIPOGroup::ResetInterpolation(int index, int32_t curveKind, float offset,
                                          float duration, bool loop) {
  if (index < 0) {
    for (BriefingInterpolation* member : members_) member->Reset(curveKind, offset, duration, loop);
  } else if (static_cast<size_t>(index) < members_.size()) {
    members_[static_cast<size_t>(index)]->Reset(curveKind, offset, duration, loop);
  } else {
    return;
  }
  time_ = 0.0f;
}

void BriefingIPOGroup::Finish(int index) {
  if (index < 0) {
    for (BriefingInterpolation* member : members_) member->Finish();
  } else if (static_cast<size_t>(index) < members_.size()) {
    members_[static_cast<size_t>(index)]->Finish();
  }
}

float BriefingIPOGroup::GetElapsedTime(int index) const {
  for (const BriefingInterpolation* member : members_)
    if (member->GetIndex() == index) return member->GetElapsed();
  return 0.0f;
}

// ---- BriefingIPOGroupManager ---------------------------------------------------------

BriefingIPOGroupManager::~BriefingIPOGroupManager() {
  for (auto& [id, group] : groups_)
    if (group->IsOwned()) delete group;
}

bool BriefingIPOGroupManager::CreateGroup(int32_t id, float stagger) {
  if (groups_.count(id) != 0) {
    native::Log("**** error:既存のIPOIDが指定されました。(id = %d)[%s, %d]\n", id, __FILE__,
                __LINE__);
    return false;
  }
  auto* group = new BriefingIPOGroup(id, stagger);
  group->SetOwned(true);
  groups_[id] = group;
  return true;
}

bool BriefingIPOGroupManager::AddGroup(BriefingIPOGroup* group, bool owned) {
  if (!group) return false;
  if (groups_.count(group->GetId()) != 0) {
    native::Log("**** error:既存のIPOIDが指定されました。[%s, %d]\n", __FILE__, __LINE__);
    return false;
  }
  group->SetOwned(owned);
  groups_[group->GetId()] = group;
  return true;
}

bool BriefingIPOGroupManager::AddInterpolation(int32_t id, int32_t curveKind, float offset,
                                               float duration, bool loop) {
  BriefingIPOGroup* group = FindGroup(id);
  if (!group) {
    native::Log("**** error:IPOIDが見つかりません。[%s, %d]\n", __FILE__, __LINE__);
    return false;
  }
  group->AddInterpolation(curveKind, offset, duration, loop);
  return true;
}

void BriefingIPOGroupManager::StartIPO(int32_t id, float time, bool reverse) {
  if (id < 0) {
    for (auto& [key, group] : groups_) group->Start(time, reverse);
  } else if (BriefingIPOGroup* group = FindGroup(id)) {
    group->Start(time, reverse);
  }
}

void BriefingIPOGroupManager::Update(float dt) {
  for (auto& [id, group] : groups_) group->Update(dt);
}

float BriefingIPOGroupManager::CalcIPO(int32_t id, int index, float from, float to) const {
  const BriefingIPOGroup* group = FindGroup(id);
  return group ? group->CalcIPO(index, from, to) : from;
}

bool BriefingIPOGroupManager::IsEnd(int32_t id) const {
  if (id >= 0) {
    const BriefingIPOGroup* group = FindGroup(id);
    return group && group->IsEnd();
  }
  if (groups_.empty()) return false;
  return std::all_of(groups_.begin(), groups_.end(),
                     [](const auto& entry) { return entry.second->IsEnd(); });
}

void BriefingIPOGroupManager::FinishIPO(int32_t id, int index) {
  if (BriefingIPOGroup* group = FindGroup(id)) group->Finish(index);
}

void BriefingIPOGroupManager::ResetInterpolation(int32_t id, int index, int32_t curveKind,
                                                 float offset, float duration, bool loop) {
  BriefingIPOGroup* group = FindGroup(id);
  if (!group) {
    native::Log("**** error:IPOIDが見つかりません。[%s, %d]\n", __FILE__, __LINE__);
    return;
  }
  group->ResetInterpolation(index, curveKind, offset, duration, loop);
}

BriefingIPOGroup* BriefingIPOGroupManager::FindGroup(int32_t id) const {
  const auto it = groups_.find(id);
  return it == groups_.end() ? nullptr : it->second;
}

float BriefingIPOGroupManager::GetElapsedTime(int32_t id, int index) const {
  if (id < 0) return 0.0f;
  const BriefingIPOGroup* group = FindGroup(id);
  return group ? group->GetElapsedTime(index) : 0.0f;
}

}  // namespace BriefingTask
