#pragma once
// The design recipes of one unit (gallery screen 22, opened from the
// unit's profile page): every record of the machine design table that
// takes the unit as one of its two sources, as a wheel of six rows around
// the cursor, with the designed unit's picture, level, parameters,
// terrain aptitudes and size class. Units the player has not registered
// read as the hidden-name message and their pictures are drawn black.
// Up and down (0x04 / 0x10, or the arrow buttons held) turn the wheel
// with wrapping; cancel or the right pointer button closes it.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/database/machinespec.h"
#include "common/source/module/gallery/gallerytask.h"

namespace BriefingTask {
class BriefingIPOGroupManager;
}

namespace CommonLayout {
class ScrollText;
}

namespace LayoutAnime {
class LayoutNodeBase;
}

namespace Gallery {

// One recipe: two sources and the unit they design, each with whether
// the player has registered its profile.
struct GalleryDesignRecipe {
  int32_t index = 0;
  Database::MachineSpec sourceA;
  bool sourceARegistered = false;
  Database::MachineSpec sourceB;
  bool sourceBRegistered = false;
  Database::MachineSpec result;
  bool resultRegistered = false;
};

class GalleryDesign final : public GalleryTaskHandler {
 public:
  static constexpr const char* kLayoutName = "Design";
  static constexpr int32_t kPriority = 800;
  static constexpr int32_t kInformation = 303620;
  static constexpr int32_t kHiddenName = 103370;
  static constexpr int32_t kPlusText = 109082;
  static constexpr int32_t kMinusText = 100922;
  static constexpr int kRows = 6;
  static constexpr float kRowPitch = 248.0f;
  static constexpr float kDimmed = 100.0f / 255.0f;

  enum State : int32_t { kStateOpening = 0, kStateReady = 5, kStateBrowse = 10, kStateEnd = -1 };

  explicit GalleryDesign(const Database::MachineSpec& unit);
  ~GalleryDesign() override;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override {}
  void End() override;
  void OnResume() override;
  void OnReturn(LayoutAnime::LayoutNodeButton* button, uint32_t mask) override;

  int32_t GetState() const { return state_; }
  int32_t GetCursor() const { return cursor_; }
  int32_t GetStep() const { return step_; }
  const std::vector<GalleryDesignRecipe>& GetRecipes() const { return recipes_; }
  // Whether the wheel is at rest (its slide has ended).
  bool IsSlideEnded() const;
  // The alpha each wheel row was last drawn with; -1 for a hidden row.
  const std::array<float, kRows>& GetRowAlphas() const { return rowAlphas_; }

 private:
  void Setup();
  void BuildRecipes();
  void Refresh();
  void UpdateFrame(float dt);
  void OnPadInput(const BriefingTask::BriefingTaskParam& param);
  void OnArrowHold(LayoutAnime::LayoutNodeButton* button, uint32_t mask);
  // Moves the cursor by `step` with wrapping; the slide plays unless
  // `instant` or the move jumped.
  void Move(int32_t step, bool instant);
  void DrawRow(int row);
  void DrawAptitude(int terrain);
  void SetInputEnabled(bool on);
  void SetText(const char* node, const std::string& text);
  void ShowStat(const char* value, const char* text, const char* sub, const char* upDown,
                const char* subText, int32_t base, int32_t bonus);
  const GalleryDesignRecipe* CursorRecipe() const;
  std::string NameOf(const Database::MachineSpec& spec, bool registered) const;
  LayoutAnime::LayoutNodeBase* Node(const char* name) const;

  int32_t state_ = kStateOpening;
  std::unique_ptr<BriefingTask::BriefingIPOGroupManager> fade_;
  std::string hiddenName_;
  int32_t cursor_ = 0;
  int32_t step_ = 0;
  Database::MachineSpec unit_;
  std::array<int32_t, kRows> rowOffsets_{};
  std::vector<GalleryDesignRecipe> recipes_;
  std::unique_ptr<CommonLayout::ScrollText> nameA_;
  std::unique_ptr<CommonLayout::ScrollText> nameB_;
  std::unique_ptr<CommonLayout::ScrollText> resultName_;
  std::array<std::string, 5> terrains_;
  std::array<std::string, 6> ranks_;
  std::array<std::string, 7> sizes_;
  std::array<float, kRows> rowAlphas_{};
};

}  // namespace Gallery
