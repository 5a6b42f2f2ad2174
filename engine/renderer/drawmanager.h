#pragma once
// The engine's graphics facade: free functions over process-wide state.
// Starts graphics with the window, steps child managers every frame,
// renders and ends the frame (present and frame pacing), and shuts down.

#include <vector>

#include "engine/math/size2.h"

namespace native {
class NativeWindow;
}

namespace dav {

// A per-frame system stepped and drawn by the draw manager (never owned).
class IChildManager {
 public:
  virtual ~IChildManager() = default;
  virtual void Update(float seconds) = 0;
  virtual void Draw() = 0;
};

namespace DrawManager {

bool Initialize(native::NativeWindow* window, const math::Size2& screenSize);
void Finalize();
bool IsInitialized();

void Update(float elapsedSeconds);
void Draw();
void EndFrame();
void DrawAndEndFrame();

void AddChildManager(IChildManager* manager);
void RemoveChildManager(IChildManager* manager);
const std::vector<IChildManager*>& GetChildManagers();

math::Size2 GetScreenSize();
// Places the display image in the window; fitMode 1 letterboxes.
void SetWindowSize(const math::Size2& clientSize, int fitMode);
math::Size2 GetWindowSize();
float GetPixelAspect();
void SetPixelAspect(float aspect);

bool IsBlurFilterEnabled();
void SetBlurFilterEnabled(bool enabled);
bool IsGlowEnabled();
void SetGlowEnabled(bool enabled);
bool IsAfterimageEnabled();
void SetAfterimageEnabled(bool enabled);
bool IsConcentratedBlurEnabled();
void SetConcentratedBlurEnabled(bool enabled);
bool IsHeatHazeEnabled();
void SetHeatHazeEnabled(bool enabled);

void RequestPoolRelease();
void RequestFontRebuild();

}  // namespace DrawManager
}  // namespace dav
