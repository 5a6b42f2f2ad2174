#include "common/source/module/flow/configparameter.h"

#include <cstring>
#include <iterator>

#include "common/source/system/input/input.h"
#include "common/source/system/platform/platform_window.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/userbgmplay.h"
#include "engine/layer/defaultlayers.h"
#include "engine/renderer/drawmanager.h"
#include "native/log.h"

namespace SystemBuffer {
namespace {

constexpr float kVolumeSteps = 10.0f;
constexpr float kScreenLevelBase = 0.5f;
constexpr float kScreenLevelSteps = 100.0f;

struct Resolution {
  int width, height;
};
// Byte 45: 1..17; anything else 800 x 600.
constexpr Resolution kResolutions[] = {
    {800, 600},  {1024, 768},  {1152, 864},  {1176, 664}, {1280, 720},  {1280, 768},
    {1280, 800}, {1280, 960},  {1028, 1024}, {1360, 768}, {1366, 768},  {1440, 900},
    {1600, 900}, {1600, 1024}, {1680, 1050}, {1768, 992}, {1920, 1080}, {3840, 2160},
};

// Window modes: 0 a window, 1 a full-screen window, 2 exclusive full
// screen (the platform window's display modes).
constexpr int kWindowed = 0;
constexpr int kFullScreenWindow = 1;
constexpr int kExclusive = 2;

}  // namespace

void ConfigParameter::Reset() { std::memcpy(bytes_, kDefaults, kSize); }

bool ConfigParameter::IsEqual(const ConfigParameter* other) const {
  return other != nullptr && std::memcmp(bytes_, other->bytes_, kSize) == 0;
}

bool ConfigParameter::IsInRange(size_t index, uint8_t value) {
  if (index >= kSize) return false;
  if (index == kCamera) return (value & ~kCameraEnable) <= kCameraValueMax;
  return value <= kMaxima[index];
}

void ConfigParameter::Write(SaveLoad::SaveStream& stream) const {
  stream.WriteBytes(bytes_, kSize);
}

void ConfigParameter::Serialize(SaveLoad::SaveStream& stream) {
  if (!stream.SerializeBytes(bytes_, kSize) || !stream.IsReading()) return;
  for (size_t i = 0; i < kSize; ++i) {
    if (IsInRange(i, bytes_[i])) continue;
    native::Log(
        "## SystemBuffer::ConfigParameter::Serialize - 範囲外の設定値を初期値に戻します (byte "
        "%zu = %u)\n",
        i, bytes_[i]);
    bytes_[i] = kDefaults[i];
  }
}

int ConfigParameter::WindowModeOf(uint8_t value) {
  switch (value) {
    case 1:
      return kExclusive;
    case 2:
      return kFullScreenWindow;
    default:
      return kWindowed;
  }
}

void ConfigParameter::ResolutionOf(uint8_t value, int* width, int* height) {
  const Resolution r = value < std::size(kResolutions) ? kResolutions[value] : kResolutions[0];
  *width = r.width;
  *height = r.height;
}

void ConfigParameter::Apply() const {
  Input::SetLeftStickDpad(IsInputSwitch1On());
  Input::SetRightStickDpad(IsInputSwitch2On());

  Sound::Specific::GetBgm().SetVolume(bytes_[kMusicVolume] / kVolumeSteps);
  Sound::Specific::GetVoice().SetVolume(bytes_[kVoiceVolume] / kVolumeSteps);
  Sound::Specific::GetSe().SetVolume(bytes_[kSeVolume] / kVolumeSteps);
  UserBgm::SetCustomMusicOn(bytes_[kCustomMusicOff] == 0);
  UserBgm::SetCrossfadeOn(bytes_[kCrossfadeOff] == 0);

  if (dav::Layer* screen = dav::DrawManager::GetScreenLayers().layer) {
    screen->colorAdjust.enable = true;
    screen->colorAdjust.brightness = kScreenLevelBase + bytes_[kScreenLevel] / kScreenLevelSteps;
  }
  // The 3-D rendering choice: 0 multisampling, 1 FXAA, 2 SMAA, 3 none.
  if (dav::Layer* scene3d = dav::DrawManager::Get3dLayers().defaultLayer) {
    scene3d->fxaa = bytes_[kRendering] == 1;
    scene3d->smaa = bytes_[kRendering] == 2;
  }
  dav::DrawManager::SetMultisampleEnabled(bytes_[kRendering] == 0);

  // Bytes 40, 38, 39, 42 and 41 allow blur filter, glow, afterimage,
  // concentrated blur and heat haze.
  dav::DrawManager::SetBlurFilterEnabled(bytes_[40] == 0);
  dav::DrawManager::SetGlowEnabled(bytes_[38] == 0);
  dav::DrawManager::SetAfterimageEnabled(bytes_[39] == 0);
  dav::DrawManager::SetConcentratedBlurEnabled(bytes_[42] == 0);
  dav::DrawManager::SetHeatHazeEnabled(bytes_[41] == 0);

  const int mode = WindowModeOf(bytes_[kWindowMode]);
  int width = 0, height = 0;
  ResolutionOf(bytes_[kResolution], &width, &height);
  float currentWidth = 0.0f, currentHeight = 0.0f;
  Platform::GetAppliedScreenSize(&currentWidth, &currentHeight);
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  if (Platform::GetDisplayMode() == mode && currentWidth == w && currentHeight == h) return;

  const dav::math::Size2 base{static_cast<float>(Platform::GetScreenWidth()),
                              static_cast<float>(Platform::GetScreenHeight())};
  const bool graphics = dav::DrawManager::IsInitialized();
  // A rebuilt screen layer keeps the colour adjustment set above.
  dav::ColorCorrectionParameter adjust;
  if (const dav::Layer* screen = dav::DrawManager::GetScreenLayers().layer)
    adjust = screen->colorAdjust;
  switch (mode) {
    case kFullScreenWindow:
      if (graphics) dav::DrawManager::BuildScreenLayer({w, h});
      Platform::SetDisplayMode(kFullScreenWindow);
      break;
    case kExclusive:
      if (graphics) dav::DrawManager::BuildScreenLayer(base);
      Platform::SetFullScreenSize(w, h);
      Platform::SetDisplayMode(kExclusive);
      break;
    default:
      if (graphics) dav::DrawManager::BuildScreenLayer(base);
      Platform::SetDisplayMode(kWindowed);
      Platform::SetClientSize(w, h);
      break;
  }
  if (dav::Layer* screen = dav::DrawManager::GetScreenLayers().layer) screen->colorAdjust = adjust;
  Platform::SetAppliedScreenSize(w, h);
}

ConfigParameter& GetConfigParameter() {
  static ConfigParameter live;
  return live;
}

}  // namespace SystemBuffer
