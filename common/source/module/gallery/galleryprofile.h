#pragma once
// The gallery's detail screens on the shared viewers: the profile pages of
// a list's registered entries (screen 16, opened by the list's profile
// command) and, from a unit's page, the development panel of that unit
// (screen 21). The profile adds two function buttons on unit pages:
// development (when the development table leads somewhere from the unit)
// and design (when the unit is a source of a design record: its recipes,
// screen 22). Each screen ends when its viewer has closed; the screen
// that opened it comes back.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/commonlayout/profilemain.h"
#include "common/source/module/commonlayout/profileseries.h"
#include "common/source/module/commonlayout/unitdevelopbase.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/gallery/gallerytask.h"

namespace Gallery {

enum DetailScreenId : int16_t {
  kScreenSeriesProfile = 8,
  kScreenStatus = 15,
  kScreenProfile = 16,
  kScreenDevelop = 21,
  kScreenDesign = 22,
};

// A machine spec whose development record leads to at least one target.
bool HasDevelopment(const Database::MachineSpec& spec);
// A machine spec whose second spec id is source A or B of a design record.
bool IsDesignSource(const Database::MachineSpec& spec);

class GalleryProfile final : public CommonLayout::ProfileMain, public GalleryTaskHandler {
 public:
  static constexpr int32_t kPriority = 400;
  static constexpr int32_t kPageUnit = 0;

  // The pages of these profile records, the first shown first.
  GalleryProfile(const std::vector<Database::SpecProfile>& profiles,
                 CommonLayout::InformationMessage* line);
  // The pages of these own-character records (the viewer's own-character
  // form), the first shown first; a null record ends the viewer.
  GalleryProfile(const std::vector<uint8_t*>& ownCharacters,
                 CommonLayout::InformationMessage* line);

  void Start() override {}
  // The panel's own update stays callable beside the menu task's.
  using ProfileMain::Update;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override { ProfileMain::Draw(); }
  void SetButtonsEnabled(bool on) override;

  bool IsDevelopAvailable() const { return developAvailable_; }
  bool IsDesignAvailable() const { return designAvailable_; }
  int32_t GetAwaited() const { return awaited_; }

 protected:
  // The page shown changed: the two flags and buttons follow a unit page.
  void UpdateLinkButtons() override;
  // The development button: fades the page out into the panel.
  bool OpenDevelop() override;
  bool UpdateDevelopStep(const TaskUpdateParam* param) override;
  // The design button: the unit's design recipes over the page.
  bool OpenDesign() override;

 private:
  Database::MachineSpec ShownSpec() const;
  void OpenScreen(int16_t id);
  // Waits for the opened screen to end, then shows the page again.
  bool AwaitScreen(bool replay);

  int32_t awaited_ = -1;
  bool developAvailable_ = false;
  bool designAvailable_ = false;
};

// The profile of one series (screen 8, opened by the series screen): the
// viewer draws the information line itself while the background's is off.
class GalleryProfileSeries final : public CommonLayout::ProfileSeries, public GalleryTaskHandler {
 public:
  static constexpr int32_t kPriority = 400;
  GalleryProfileSeries(uint32_t series, CommonLayout::InformationMessage* line);
  void Start() override;
  using ProfileSeries::Update;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override { ProfileSeries::Draw(); }
  // The background's line comes back.
  void End() override;
};

// The development panel of one unit in the gallery: the player browses
// the units it develops into; deciding on one the player has registered
// opens its status, another is refused with "sa00180.hqa".
class GalleryDevelop final : public CommonLayout::UnitDevelopBase, public GalleryTaskHandler {
 public:
  static constexpr int32_t kPriority = 800;
  static constexpr int32_t kInformation = 303610;

  explicit GalleryDevelop(const Database::MachineSpec& spec);

  void Start() override;
  using UnitDevelopBase::Update;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override { UnitDevelopBase::Draw(); }
  void OnResume() override;
  // The action button (0x40) on the selected target.
  void OnProfileRequest() override;
  // The fade has ended: the target's status over the panel (the
  // management menu's status panel, its help on the gallery's line).
  void OpenTarget() override;
};

}  // namespace Gallery
