#include "common/source/module/tmap/playerturn/motion/changetension.h"

#include <algorithm>

#include "common/source/module/database/army.h"
#include "common/source/module/database/records.h"
#include "common/source/module/flow/configparameter.h"
#include "common/source/module/tmap/core/resource/actabilityeffectlist.h"
#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/stage/unitremoval.h"
#include "common/source/module/tmap/core/task/tutorialrequest.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/window/tutorial/tutorialdialog.h"

namespace TMap {
namespace {

// A form change on the map (its task) plays before the tension change.
constexpr uint16_t kFormChangeTask = 13;
// The change's effect starts this far in.
constexpr float kChangeEffectStart = 2.0f / 60.0f;
// Pilot skills: the minimum tension, the conversion, and the skill the
// machine's special ability 850 asks of its pilot.
constexpr uint16_t kMinTensionSkills[] = {2280, 3840};
constexpr uint16_t kConversionSkill = 3340;
constexpr uint16_t kSpecialAbilitySkill = 3130;
// Machine abilities: awakening, the special ability and its other form
// (whose value names the skill it asks of the pilot).
constexpr uint16_t kAwakeAbility = 620;
constexpr uint16_t kSpecialAbility = 850;
constexpr uint16_t kSpecialAbilityAlt = 880;
constexpr int kHighLevel = 4;

int PilotLevel(const Unit* unit, int otherwise) {
  const Military::Character* pilot = unit != nullptr ? unit->GetCharacter(0) : nullptr;
  return pilot != nullptr ? pilot->getTensionLevel() : otherwise;
}

bool HasMinTension(const Military::Character& pilot) {
  return std::any_of(std::begin(kMinTensionSkills), std::end(kMinTensionSkills),
                     [&pilot](uint16_t skill) { return pilot.hasEffect(skill); });
}

// Whether the pilot holds the skill the machine's special ability asks
// for (its other form's when the first is not active).
bool HasSpecialAbilitySkill(const Unit& unit, const Military::Character& pilot) {
  const Military::OptionPart special = unit.FindUnitAbility(kSpecialAbility);
  if (special.isActive()) return pilot.hasEffect(kSpecialAbilitySkill);
  const int16_t skill = unit.FindUnitAbility(kSpecialAbilityAlt).getValue();
  return skill > 0 && pilot.hasEffect(static_cast<uint16_t>(skill));
}

uint32_t FindActAbilityEffect(const Database::SpecId& id, bool alternative) {
  const ActAbilityEffectList* list = GetMapActAbilityEffectList();
  return list != nullptr ? list->FindEffect(id, alternative) : 0;
}

}  // namespace

ChangeTension::ChangeTension(Unit* unit, int previousLevel, bool alternative)
    : Task(TaskType::kNone, true), unit_(unit), previousLevel_(previousLevel) {
  const int current = PilotLevel(unit, previousLevel);
  if (current > previousLevel) {
    direction_ = kUp;
    if (current == kTopLevel) tensionFlags_ |= kFlagTopReached;
  } else if (current < previousLevel) {
    direction_ = kDown;
  }
  if (alternative) tensionFlags_ |= kFlagAlternative;
  // The marks show the level left until the change's effect starts.
  ShowLevelMarks(unit, previousLevel);
  removalListener_ = AddUnitRemovalListener([this](const Unit* gone) { OnUnitRemoved(gone); });
}

ChangeTension::~ChangeTension() {
  RemoveUnitRemovalListener(removalListener_);
  for (const Step& step : sequence_) delete step.task;
}

void ChangeTension::OnUnitRemoved(const Unit* unit) {
  if (unit == nullptr || unit != unit_) return;
  unit_ = nullptr;
  // A step handed over but not yet started would read the unit as it
  // starts (the cursor goes to it): it ends unstarted.
  TaskRegistry* root = GetRoot();
  if (root != nullptr && started_ != nullptr && root->IsTaskAlive(started_) &&
      started_->GetState() == kNew) {
    started_->End();
  }
  for (const Step& step : sequence_) delete step.task;
  sequence_.clear();
  End();
}

Task* ChangeTension::Make(Unit* unit, int previousLevel, bool alternative) {
  return new ChangeTension(unit, previousLevel, alternative);
}

void ChangeTension::ShowLevelMarks(Unit* unit, int level) {
  if (unit == nullptr) return;
  // Kind 5 sets both marks, kind 4 the high one alone.
  unit->SetPieceMark(level > kHighLevel, 5);
  unit->SetPieceMark(level > kHighLevel - 1, 4);
}

int ChangeTension::CurrentLevel() const { return PilotLevel(unit_, previousLevel_); }

EffectPlayer* ChangeTension::MakeEffect(uint32_t number, float speed, uint16_t typeId, bool told) {
  const EffectList* list = GetMapEffectList();
  auto* effect = new EffectPlayer(list != nullptr ? list->GetEffectName(number) : std::string(),
                                  unit_->cell.x, unit_->cell.y);
  effect->SetTypeId(typeId);
  effect->speed = speed;
  effect->priorityOverride = kEffectPriority;
  if (told) effect->startListener = this;
  sequence_.push_back({effect, 0});
  return effect;
}

void ChangeTension::AddTutorial(int32_t id) {
  if (!IsTutorialShown(id)) sequence_.push_back({nullptr, id});
}

void ChangeTension::AddAbilityEffects() {
  const Military::Character* pilot = unit_->GetCharacter(0);
  if (pilot == nullptr) return;
  const bool alternative = (tensionFlags_ & kFlagAlternative) != 0;
  const int level = pilot->getTensionLevel();
  const int awakeLevel = HasMinTension(*pilot) ? kHighLevel - 1 : kHighLevel;
  if (unit_->HasUnitAbility(kAwakeAbility) && level == awakeLevel) {
    MakeEffect(alternative ? kAwakeEffectAlt : kAwakeEffect, 1.0f, kAbilityEffectType, true);
  }
  if (level == kHighLevel && HasSpecialAbilitySkill(*unit_, *pilot)) {
    const Military::Machine* machine = unit_->GetUnitRecord();
    const uint32_t number =
        machine != nullptr ? FindActAbilityEffect(machine->getSpecId(), alternative) : 0;
    if (number != 0) MakeEffect(number, 1.0f, kAbilityEffectType, true);
  }
  if (level >= kHighLevel && pilot->hasEffect(kConversionSkill)) {
    uint32_t number = FindActAbilityEffect(pilot->getSpecId(), alternative);
    if (number == 0) number = alternative ? kConversionEffectAlt : kConversionEffect;
    MakeEffect(number, 1.0f, kAbilityEffectType, true);
  }
}

void ChangeTension::Initialize(const TaskParam& param) {
  (void)param;
  if (direction_ == kUnchanged || unit_ == nullptr || unit_->placement != Unit::kPlaced) {
    End();
    return;
  }
  const uint8_t fast = SystemBuffer::GetConfigParameter().Get(kFastEffectsOption);
  const float speed = fast != 0 ? 2.0f : 1.0f;
  sequence_.push_back({new MoveCursor(unit_, -1.0f, false, false, true, 0.0f), 0});
  if ((tensionFlags_ & kFlagTopReached) != 0) {
    MakeEffect(kTopEffect, speed, kChangeEffectType, true);
  } else {
    const bool up = direction_ == kUp;
    MakeEffect(up ? kUpEffect : kDownEffect, speed, kChangeEffectType, up);
    const bool playerSide = Army::isPlayerSide(unit_->GetForce());
    if (playerSide) AddTutorial(kTensionTutorial);
    uint32_t left = 0;
    if (previousLevel_ == 0) left = kLeaveLowestEffect;
    if (previousLevel_ == kHighLevel) left = kLeaveHighEffect;
    if (previousLevel_ == kTopLevel) left = kLeaveTopEffect;
    if (left != 0) MakeEffect(left, fast == 2 ? 1.5f : 1.0f, kChangeEffectType, false);
    if (left == kLeaveTopEffect && playerSide) AddTutorial(kTopEndTutorial);
  }
  AddAbilityEffects();
  // Run in order: the next step is taken from the back.
  std::reverse(sequence_.begin(), sequence_.end());
  for (const Step& step : sequence_) {
    if (step.task != nullptr && step.task->GetTypeId() == kChangeEffectType) {
      step.task->SetEventListener(this);
      break;
    }
  }
}

void ChangeTension::Update(const TaskParam& param) {
  (void)param;
  TaskRegistry* root = GetRoot();
  if (root == nullptr) {
    End();
    return;
  }
  if (root->FindTask(kFormChangeTask) != nullptr) return;
  if (sequence_.empty()) {
    End();
    return;
  }
  const Step next = sequence_.back();
  sequence_.pop_back();
  started_ = next.task != nullptr ? next.task : new TutorialDialog(next.tutorial);
  root->AddTask(started_, kPriorityLast);
  Suspend();
}

void ChangeTension::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  for (const Step& step : sequence_) {
    if (step.task == nullptr) continue;
    step.task->Terminate(param);
    delete step.task;
  }
  sequence_.clear();
  // Steps that outlive this task no longer report to it; the marks end on
  // the pilot's level.
  if (const TaskRegistry* root = GetRoot()) {
    for (const std::vector<Task*>* list : {&root->GetLiveTasks(), &root->GetNewTasks()}) {
      for (Task* task : *list) {
        if (task->GetEventListener() == this) task->SetEventListener(nullptr);
        if (auto* effect = dynamic_cast<EffectPlayer*>(task);
            effect != nullptr && effect->startListener == this) {
          effect->startListener = nullptr;
        }
      }
    }
  }
  if (direction_ != kUnchanged) ShowLevelMarks(unit_, CurrentLevel());
}

void ChangeTension::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)messageId;
  (void)hideCount;
}

void ChangeTension::OnStart(EffectPlayer* effect) {
  if (effect == nullptr) return;
  if (effect->GetTypeId() == kChangeEffectType) {
    ShowLevelMarks(unit_, CurrentLevel());
    effect->SetEngineTime(kChangeEffectStart);
  } else if (effect->GetTypeId() == kAbilityEffectType) {
    // The ability's effect holds the input focus while it plays, so the
    // next step waits for it, and decide cuts it short.
    effect->SetStopOnInput(true);
    effect->SetInputEnabled(true);
  }
}

bool ChangeTension::OnTaskEnd(Task* task) {
  if (task != nullptr && task->GetTypeId() == kChangeEffectType) Resume();
  return false;
}

void ChangeTension::OnTaskRemoved(Task* task) {
  if (task != nullptr && task->GetTypeId() == kChangeEffectType) {
    ShowLevelMarks(unit_, CurrentLevel());
  }
}

}  // namespace TMap
