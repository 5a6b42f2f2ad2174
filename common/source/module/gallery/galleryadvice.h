#pragma once
// The advice screens the unit list opens (screens 17 to 20): which units
// develop into a unit, which pairs are designed into it, and through which
// organisation (its commander's team, or its dedicated pilots) it is
// obtained. Each draws the shared frame "AdviceBase" (the unit's name, the
// return button, the scroll bar) and its own layout of rows; up and down
// browse (the development and design rows always wrap, the organisation
// rows on a fresh press only), cancel, the second pointer button or the
// return button close it back to the list.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/gallery/gallerylist.h"

namespace Gallery {

class GalleryAdviceBase : public GalleryTaskHandler {
 public:
  static constexpr const char* kBaseLayout = "AdviceBase";
  static constexpr int32_t kHiddenName = 103370;

  // The development and design screens' states.
  enum State : int32_t { kStateWait = 0, kStateOpening = 1, kStateBrowse = 2, kStateClose = 3 };
  // The organisation screens' states: opening, input on, browse, return
  // pressed, closing.
  enum OrganisationState : int32_t {
    kOrgOpening = 0,
    kOrgReady = 5,
    kOrgBrowse = 10,
    kOrgReturn = 900,
    kOrgEnd = -1,
  };

  GalleryAdviceBase(const Database::MachineSpec& unit, const char* layout, int typeSwitch,
                    int visibleRows);
  ~GalleryAdviceBase() override;

  // The organisation screens set up at once (and end at once without
  // their layouts); the others wait for the package in their first state.
  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override;
  void End() override;

  int32_t GetState() const { return state_; }
  int GetCursor() const { return cursor_; }
  int GetTop() const { return top_; }
  int GetItemCount() const { return ItemCount(); }
  bool IsUnitRegistered() const { return registered_; }
  const std::string& GetUnitName() const { return unitName_; }
  // The texts the visible rows show, row by row (drawn with the layout).
  const std::vector<std::string>& GetRowTexts() const { return rowTexts_; }
  // The marquees of the cursor row's texts, in the order the screen made
  // them; null past the end.
  const CommonLayout::ScrollText* GetRowMarquee(size_t which) const {
    return which < rowMarquees_.size() ? rowMarquees_[which].get() : nullptr;
  }
  const CommonLayout::ScrollText* GetHeaderMarquee() const { return headerMarquee_; }

 protected:
  virtual int ItemCount() const = 0;
  // Fills row `row` (item top + row) of the layout's "ListLoop".
  virtual void DrawRow(int row) = 0;
  virtual void Refresh() {}
  // Once the rows are set up: the pictures the screen shows are asked for.
  virtual void OnSetUp() {}
  void SetRowText(int row, std::string text);
  // A marquee for a text node of the rows (made once the rows are set up):
  // the rows share the node, so the cursor row's text scrolls and the
  // others rest where the layout puts them.
  void AddRowMarquee(const char* node);
  // The text marquee `which` scrolls on the cursor row.
  virtual std::string RowMarqueeText(size_t /*which*/) const { return {}; }
  // Places a row's text (set just before) for marquee `which`.
  void PlaceRowText(size_t which, int row);
  // A marquee on a text outside the rows (null without the node); the
  // screen keeps it running.
  CommonLayout::ScrollText* AddTextMarquee(const char* layout, const char* node);
  // Puts the text into the marquee's node and starts it over.
  static void ShowMarqueeText(CommonLayout::ScrollText* marquee, const std::string& text);
  // The "<spec>_m" picture of the registry, or the spec's icon; white
  // when registered, black when not.
  void ShowPicture(const char* node, const Database::SpecId& id, bool registered, bool all);
  void ShowChip(const char* node, const Database::SpecId& id, bool registered, bool all);
  // Asks for the "<spec>_m" dictionary of a folder unless it is there.
  void RequestPicture(const char* folder, const Database::SpecId& id);
  static constexpr const char* kUnitPictures = "data/images/unit_orga/m/";
  static constexpr const char* kCharacterPictures = "data/images/chara_orga/m/";
  LayoutAnime::LayoutNodeBase* Node(const char* name) const;

  const char* layout_;
  // The rows' loop and the button of a row.
  const char* loopName_ = "ListLoop";
  const char* buttonName_ = "Button";
  int typeSwitch_;
  int visibleRows_;
  // The commander and personal screens: set up at Start, their own
  // states, the cursor kept as a row of the visible window.
  bool organisation_ = false;
  bool registered_ = true;
  std::string unitName_;
  int cursor_ = 0;
  int top_ = 0;
  int32_t state_ = kStateWait;
  bool setUp_ = false;
  bool returnPressed_ = false;
  std::vector<std::string> rowTexts_;
  std::unique_ptr<CommonLayout::CommonScrollBar> scrollBar_;

 private:
  void SetUp();
  void UpdateDevelopment(BriefingTask::BriefingTaskParam* param);
  void UpdateOrganisation(BriefingTask::BriefingTaskParam* param, float dt);
  // The return button, cancel or the second pointer button.
  void OrganisationReturn();
  void SetOrganisationInput(bool enabled);
  bool IsBrowsing() const { return organisation_ ? state_ == kOrgBrowse : state_ == kStateBrowse; }
  // The row layout's frame seen last while the screen opens (a looping
  // animation shorter than the wait has wrapped once it goes back).
  int lastOpeningFrame_ = -1;
  // The cursor moved: the row marquees start over on its row.
  void RefreshCursor();
  CommonLayout::ScrollText* headerMarquee_ = nullptr;
  std::vector<std::unique_ptr<CommonLayout::ScrollText>> textMarquees_;
  std::vector<std::unique_ptr<CommonLayout::ScrollText>> rowMarquees_;
};

class GalleryAdviceDevelop final : public GalleryAdviceBase {
 public:
  GalleryAdviceDevelop(const Database::MachineSpec& unit,
                       std::vector<GalleryAdviceSources::Development> sources);

 protected:
  int ItemCount() const override { return static_cast<int>(sources_.size()); }
  void DrawRow(int row) override;
  void OnSetUp() override;
  std::string RowMarqueeText(size_t which) const override;

 private:
  std::vector<GalleryAdviceSources::Development> sources_;
};

class GalleryAdviceDesign final : public GalleryAdviceBase {
 public:
  GalleryAdviceDesign(const Database::MachineSpec& unit,
                      std::vector<std::pair<Database::SpecId, Database::SpecId>> pairs);

 protected:
  int ItemCount() const override { return static_cast<int>(pairs_.size()); }
  void DrawRow(int row) override;
  void OnSetUp() override;
  std::string RowMarqueeText(size_t which) const override;

 private:
  std::vector<std::pair<Database::SpecId, Database::SpecId>> pairs_;
};

// The commander screen: two team rows (leader and raid) of the key unit.
class GalleryAdviceCommander final : public GalleryAdviceBase {
 public:
  GalleryAdviceCommander(const Database::MachineSpec& unit,
                         std::vector<GalleryAdviceSources::Organisation> items);
  // The selected team row (the cursor is an index into the two rows).
  int GetDispType() const { return cursor_; }

 protected:
  int ItemCount() const override { return 2; }
  void DrawRow(int row) override;
  void Refresh() override;
  void OnSetUp() override;

 private:
  std::vector<GalleryAdviceSources::Organisation> items_;
  CommonLayout::ScrollText* keyMarquee_ = nullptr;
};

// The personal screen: the dedicated pilots of the key unit.
class GalleryAdvicePersonal final : public GalleryAdviceBase {
 public:
  GalleryAdvicePersonal(const Database::MachineSpec& unit,
                        std::vector<GalleryAdviceSources::Organisation> items);

 protected:
  int ItemCount() const override;
  void DrawRow(int row) override;
  void Refresh() override;
  void OnSetUp() override;
  std::string RowMarqueeText(size_t which) const override;

 private:
  std::vector<GalleryAdviceSources::Organisation> items_;
};

}  // namespace Gallery
