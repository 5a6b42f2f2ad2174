#pragma once
// The full-screen picture viewer of the profile panel: the large picture
// of a unit or a warship, moved with the pad (5 units a frame) or dragged
// with the first mouse button and kept with its anchor on the screen; big
// units can be zoomed, transforming units step through their forms, and
// the four-button panel ("BtnDefault", "BtnScale", "BtnTransform",
// "BtnOpenClose") folds away.
//
// It draws into the layouts "GalleryView" and "GalleryViewButton" of the
// profile panel's package "Profile" and loads its pictures into the
// panel's texture registry; the panel draws the package. Not a task: the
// panel calls Update each frame until it answers false and deletes it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/database/specid.h"

struct TaskUpdateParam;
namespace Input {
struct ButtonState;
struct MouseState;
}  // namespace Input
namespace LayoutAnime {
class LayAniPackage;
class LayoutTexture;
class LayoutNodeBase;
class LayoutNodeButton;
}  // namespace LayoutAnime
namespace BriefingTask {
class BriefingIPOGroupManager;
}

namespace CommonLayout {

class ProfileView {
 public:
  static constexpr const char* kViewLayout = "GalleryView";
  static constexpr const char* kButtonLayout = "GalleryViewButton";
  static constexpr float kScreenWidth = 1920.0f;
  static constexpr float kScreenHeight = 1080.0f;
  static constexpr float kMoveStep = 5.0f;
  static constexpr float kFadeSeconds = 0.2f;
  static constexpr int kZoomableFrom = 5;  // size classes above 4 zoom
  static constexpr int kFoldedHoverFrame = 25;
  static constexpr int kFoldedFrame = 40;

  enum State : int16_t { kSetup = 0, kOpening = 5, kInput = 10, kClosing = 999, kDone = -1 };
  enum PanelButton : int { kDefault = 0, kScale = 1, kTransform = 2, kOpenClose = 3 };

  ProfileView(int32_t priority, const Database::SpecId& id, LayoutAnime::LayAniPackage* package,
              LayoutAnime::LayoutTexture* textures);
  virtual ~ProfileView();
  ProfileView(const ProfileView&) = delete;
  ProfileView& operator=(const ProfileView&) = delete;

  // True while the viewer runs; false once it has closed, or when it found
  // no package to draw into.
  virtual bool Update(const TaskUpdateParam* param);
  // The owning panel draws the package.
  virtual void Draw() {}

  void OnPanelButton(int button);
  void OnCloseButton();

  int16_t GetState() const { return state_; }
  float GetX() const { return x_; }
  float GetY() const { return y_; }
  bool IsZoomable() const { return zoomable_; }
  bool IsZoomed() const { return zoomed_; }
  bool IsPanelOpen() const { return panelOpen_; }
  int GetSizeClass() const { return sizeClass_; }
  const std::vector<Database::SpecId>& GetForms() const { return forms_; }
  int32_t GetCurrentForm() const { return currentForm_; }
  const std::string& GetTextureName() const { return textureName_; }
  // The dictionary the current form's picture is read from.
  const std::string& GetDictionaryPath() const { return dictionaryPath_; }

 protected:
  virtual void Setup();
  virtual void SetupLayout();
  virtual void CollectForms();
  virtual void HandleInput(const Input::ButtonState* buttons, const Input::MouseState* mouse);
  virtual void SetButtonsEnabled(bool on);
  virtual void UpdateView(float dt);

 private:
  void LoadFormPicture();
  void NextForm();
  void ClearDrag();
  void PlaySound(const char* name) const;
  LayoutAnime::LayoutNodeButton* Button(int index) const;

  int16_t state_ = kSetup;
  int32_t priority_;
  std::unique_ptr<BriefingTask::BriefingIPOGroupManager> groups_;
  LayoutAnime::LayAniPackage* package_;
  LayoutAnime::LayoutTexture* textures_;
  bool notUnit_;
  bool panelOpen_ = false;
  uint8_t sizeClass_ = 0;
  bool zoomable_ = false;
  bool zoomed_ = false;
  bool hasForms_ = false;
  int32_t currentForm_ = 0;
  float x_ = 0.0f;
  float y_ = 0.0f;
  float dragPointerX_ = -1.0f;
  float dragPointerY_ = -1.0f;
  float dragStartX_ = -1.0f;
  float dragStartY_ = -1.0f;
  bool dragging_ = false;
  Database::SpecId id_;
  std::vector<Database::SpecId> forms_;
  std::string textureName_;
  std::string dictionaryPath_;
};

}  // namespace CommonLayout
