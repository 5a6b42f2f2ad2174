#pragma once
// The player's options: 46 one-byte settings in five groups (basic 0..23,
// controller 24..31, sound 32..36, screen 37, PC 38..45), stored in this
// order in the system data right after the content-pack notice sets. One
// global record holds the live options, with the defaults below until
// system data is loaded; the options menu edits a copy and compares it
// with IsEqual.
//
// Bytes with an effect here: 24 and 25 switch the input manager's two
// device switches (on when 1); 32, 33 and 34 are the music, voice and
// effect volumes 0..10; 35 switches the music assignments off (non-zero); 37 the screen level
// 0..100; 38..42 five post-effect switches (an effect is allowed while its byte is 0); 43 the 3-D
// rendering choice (0 multisampling, 1 FXAA, 2 SMAA, 3 none); 44 the window mode (0 window, 1
// exclusive full screen, 2 full-screen window); 45 the resolution. The other bytes are read where
// they apply (the tactical map, the battles, the information line, group dispatch).

#include <cstddef>
#include <cstdint>

#include "common/source/system/save/savestream.h"

namespace SystemBuffer {

class ConfigParameter : public SaveLoad::Serializable {
 public:
  static constexpr size_t kSize = 46;
  // Places of the groups and of the bytes read outside the options menu.
  static constexpr size_t kControllerOffset = 24;
  static constexpr size_t kCamera = 20;
  // Non-zero: the information lines of the menus are not drawn.
  static constexpr size_t kHideInformationLine = 17;
  // Non-zero: the battle HUD hides the unit, pilot and weapon names.
  static constexpr size_t kHideBattleNames = 7;
  static constexpr size_t kInputSwitch1 = 24;
  static constexpr size_t kInputSwitch2 = 25;
  static constexpr size_t kMusicVolume = 32;
  static constexpr size_t kVoiceVolume = 33;
  static constexpr size_t kSeVolume = 34;
  // Non-zero: the music assignments are off and every default plays.
  static constexpr size_t kCustomMusicOff = 35;
  // Non-zero: battle music assignments start without a crossfade.
  static constexpr size_t kCrossfadeOff = 36;
  static constexpr size_t kScreenLevel = 37;
  static constexpr size_t kPostEffectFirst = 38;
  static constexpr size_t kRendering = 43;
  static constexpr size_t kWindowMode = 44;
  static constexpr size_t kResolution = 45;

  static constexpr uint8_t kDefaults[kSize] = {
      1,  1, 0, 1, 1, 0, 0, 0,  1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 163, 0, 0, 1,  // basic
      1,  2, 1, 0, 0, 0, 0, 0,                                                     // controller
      5,  5, 5, 0, 1,                                                              // sound
      50,                                                                          // screen
      0,  0, 0, 0, 0, 1, 1, 16,                                                    // PC
  };
  // The largest value of each byte. Byte 20 is special: bit 7 switches
  // the camera adjustment, bits 0..6 hold its value 0..100.
  static constexpr uint8_t kMaxima[kSize] = {
      1,   1,  2,  1, 1,  1,  1,  1,  1, 1, 1, 1, 3, 2, 1, 1, 2, 1, 1, 3, 0xFF, 1, 1, 3,  // basic
      2,   2,  3,  3, 13, 13, 13, 13,  // controller
      10,  10, 10, 1, 1,               // sound
      100,                             // screen
      1,   1,  1,  1, 1,  3,  2,  17,  // PC
  };
  static constexpr uint8_t kCameraEnable = 0x80;
  static constexpr uint8_t kCameraValueMax = 100;

  ConfigParameter() { Reset(); }
  void Reset();

  uint8_t Get(size_t index) const { return index < kSize ? bytes_[index] : 0; }
  void Set(size_t index, uint8_t value) {
    if (index < kSize) bytes_[index] = value;
  }
  const uint8_t* Data() const { return bytes_; }

  // The input manager's two device switches.
  bool IsInputSwitch1On() const { return bytes_[kInputSwitch1] == 1; }
  bool IsInputSwitch2On() const { return bytes_[kInputSwitch2] == 1; }

  // All 46 bytes equal (false for null).
  bool IsEqual(const ConfigParameter* other) const;
  // Whether a byte's value lies in its range.
  static bool IsInRange(size_t index, uint8_t value);

  // The 46 bytes in the stream's direction. Reading puts every byte
  // outside its range back to its default, with
  // "## SystemBuffer::ConfigParameter::Serialize - ...".
  void Write(SaveLoad::SaveStream& stream) const override;
  void Serialize(SaveLoad::SaveStream& stream) override;

  // Window mode of byte 44 (0 for 0, 2 for 1, 1 for 2, 0 otherwise), and
  // the screen size of byte 45 (800 x 600 for a value not in the table).
  static int WindowModeOf(uint8_t value);
  static void ResolutionOf(uint8_t value, int* width, int* height);

  // Applies the options: the input switches, the three volumes, the
  // screen level, the 3-D rendering choice, the post-effect switches and,
  // when they differ from the current ones, the window mode and size
  // (screen layers rebuilt, the window switched, the size recorded).
  void Apply() const;

 private:
  uint8_t bytes_[kSize] = {};
};

// The live options.
ConfigParameter& GetConfigParameter();

}  // namespace SystemBuffer
