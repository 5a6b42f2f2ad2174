#include "common/source/module/config/configrows.h"

#include <algorithm>

#include "common/source/module/flow/configparameter.h"

namespace ConfigRows {
namespace {

using SystemBuffer::ConfigParameter;

struct BasicRow {
  int32_t name;
  int32_t description;  // base; the choice is added
  int32_t choices;
  int32_t labels[4];
};

constexpr int32_t kOn = 102910;
constexpr int32_t kOff = 102920;

constexpr BasicRow kBasicRows[24] = {
    {102820, 102825, 2, {kOn, kOff}},
    {102830, 102837, 2, {kOn, kOff}},
    {102840, 102841, 3, {102930, 102816, 102817}},
    {102894, 109180, 2, {kOn, kOff}},
    {102895, 109190, 2, {kOn, kOff}},
    {109380, 109200, 2, {kOn, kOff}},
    {109381, 109210, 2, {kOn, kOff}},
    {109382, 109220, 2, {kOn, kOff}},
    {109385, 109234, 2, {kOn, kOff}},
    {104750, 109236, 2, {kOn, kOff}},
    {100440, 109232, 2, {kOn, kOff}},
    {102896, 109240, 2, {kOn, kOff}},
    {102850, 102851, 4, {102930, 102816, 102818, 102819}},
    {102897, 109250, 3, {102930, 102816, 102905}},
    {102860, 102861, 2, {kOn, kOff}},
    {102865, 102863, 2, {kOn, kOff}},
    {103060, 109365, 3, {102930, 103141, kOff}},
    {102870, 102871, 2, {kOn, kOff}},
    {102880, 102881, 2, {kOn, kOff}},
    {102813, 0, 4, {102906, 102907, 102908, kOff}},
    {102811, 0, 2, {kOn, kOff}},
    {102812, 102911, 2, {kOn, kOff}},
    {102898, 109280, 2, {kOn, kOff}},
    {102899, 109290, 4, {102909, 102930, 102940, 102905}},
};
constexpr int32_t kRow19Descriptions[4] = {109260, 102891, 109261, 102892};

constexpr int32_t kButtonLayoutLabels[4] = {102827, 102835, 102836, 102866};
constexpr int32_t kShortcutLabels[14] = {102970, 103040, 103195, 103194, 103050, 103060, 109384,
                                         100190, 103080, 104130, 102827, 102835, 102836, 102866};
constexpr int32_t kShortcutDescriptions[3][14] = {
    {103001, 103003, 103004, 103005, 103006, 103007, 103008, 103009, 103011, 103012, 103016, 103013,
     103014, 103015},
    {109300, 109301, 109302, 109303, 109304, 109305, 109306, 109307, 109308, 109309, 109310, 109328,
     109322, 109323},
    {109324, 109311, 109313, 109314, 109315, 109316, 109317, 109318, 109319, 109320, 109321, 109329,
     109325, 109326},
};

constexpr int32_t kPcNames[9] = {0, 103092, 103093, 103094, 103095, 103096, 103097, 103098, 103105};
constexpr int32_t kPcDescriptions[9] = {0,      109460, 109462, 109464, 109466,
                                        109468, 109470, 109473, 109477};

bool InTable(int32_t page, int32_t row) { return row >= FirstRow(page) && row < RowCount(page); }

}  // namespace

int32_t RowCount(int32_t page) {
  switch (page) {
    case kBasic:
      return 24;
    case kController:
      return 8;
    case kSound:
      return 5;
    case kDisplay:
      return 1;
    case kPc:
      return 9;
    default:
      return 0;
  }
}

int32_t FirstRow(int32_t page) { return page == kPc ? 1 : 0; }

int32_t ChoiceCount(int32_t page, int32_t row) {
  if (!InTable(page, row)) return 0;
  switch (page) {
    case kBasic:
      return kBasicRows[row].choices;
    case kController:
      return row < 2 ? 3 : row < 4 ? 4 : 14;
    case kSound:
      return row < 3 ? kVolumeMax + 1 : 2;
    case kDisplay:
      return kSliderMax + 1;
    default:
      return row <= 5 ? 2 : row == 6 ? 4 : row == 7 ? 3 : kResolutionCount;
  }
}

size_t ByteOf(int32_t page, int32_t row) {
  if (!InTable(page, row)) return ConfigParameter::kSize;
  switch (page) {
    case kBasic:
      return static_cast<size_t>(row);
    case kController:
      return ConfigParameter::kControllerOffset + static_cast<size_t>(row);
    case kSound:
      return ConfigParameter::kMusicVolume + static_cast<size_t>(row);
    default:
      // The display and PC bytes follow the screen level.
      return ConfigParameter::kScreenLevel + static_cast<size_t>(row);
  }
}

int32_t PageLabelId(int32_t page) {
  constexpr int32_t kLabels[kPageCount] = {102780, 102790, 102800, 102893, 103091};
  return page >= 0 && page < kPageCount ? kLabels[page] : 0;
}

int32_t NameId(int32_t page, int32_t row) {
  if (page == kPc && row == 0) return 0;
  if (!InTable(page, row)) return 0;
  switch (page) {
    case kBasic:
      return kBasicRows[row].name;
    case kController: {
      // The two button-layout rows have no name of their own.
      constexpr int32_t kNames[8] = {102950, 102960, 0, 0, 102913, 102913, 102913, 102913};
      return kNames[row];
    }
    case kSound: {
      constexpr int32_t kNames[5] = {103021, 103022, 103023, 109431, 109421};
      return kNames[row];
    }
    case kDisplay:
      return 102914;
    default:
      return kPcNames[row];
  }
}

int32_t DescriptionId(int32_t page, int32_t row, int32_t choice) {
  if (!InTable(page, row)) return 0;
  choice = std::clamp(choice, 0, ChoiceCount(page, row) - 1);
  switch (page) {
    case kBasic:
      if (row == 19) return kRow19Descriptions[choice];
      if (row == kCameraRow) return choice == 0 ? 102901 : 109270;
      return kBasicRows[row].description + choice;
    case kController:
      if (row == 0) return 102951 + choice;
      if (row == 1) return 102961 + choice;
      if (row < 4) {
        if (choice == 3) return row == 2 ? 102977 : 102978;
        return (row == 2 ? 102971 : 102974) + choice;
      }
      if (row == 4) return 109364;
      return kShortcutDescriptions[row - 5][choice];
    case kSound: {
      constexpr int32_t kVolumes[3] = {103110, 103120, 103130};
      if (row < 3) return kVolumes[row];
      return (row == 3 ? 109432 : 109434) + choice;
    }
    case kDisplay:
      return 109363;
    default:
      if (row == 6 && choice == 3) return 109476;
      if (row == kResolutionRow) return kPcDescriptions[row];
      return kPcDescriptions[row] + choice;
  }
}

int32_t ChoiceLabelId(int32_t page, int32_t row, int32_t choice) {
  if (!InTable(page, row) || choice < 0 || choice >= ChoiceCount(page, row)) return 0;
  switch (page) {
    case kBasic:
      return kBasicRows[row].labels[choice];
    case kController:
      if (row < 2) return 0;
      return row < 4 ? kButtonLayoutLabels[choice] : kShortcutLabels[choice];
    case kSound:
      return row < 3 ? 0 : (choice == 0 ? kOn : kOff);
    case kDisplay:
      return 0;
    default: {
      if (row <= 5) return choice == 0 ? kOn : kOff;
      constexpr int32_t kRow6[4] = {103099, 103100, 103101, kOff};
      constexpr int32_t kRow7[3] = {103102, 103103, 103104};
      if (row == 6) return kRow6[choice];
      if (row == 7) return kRow7[choice];
      return 0;
    }
  }
}

int32_t StoredChoice(const ConfigParameter& options, int32_t page, int32_t row) {
  const size_t at = ByteOf(page, row);
  if (at >= ConfigParameter::kSize) return 0;
  const uint8_t value = options.Get(at);
  if (page == kBasic && row == kCameraRow)
    return (value & ConfigParameter::kCameraEnable) != 0 ? 0 : 1;
  const int32_t count = ChoiceCount(page, row);
  if (count == 2) return value != 0 ? 1 : 0;
  return std::min<int32_t>(value, count - 1);
}

void WriteChoice(ConfigParameter* options, int32_t page, int32_t row, int32_t choice) {
  const size_t at = ByteOf(page, row);
  if (options == nullptr || at >= ConfigParameter::kSize) return;
  choice = std::clamp(choice, 0, ChoiceCount(page, row) - 1);
  if (page == kBasic && row == kCameraRow) {
    if (choice == 0)
      options->Set(at, static_cast<uint8_t>(options->Get(at) | ConfigParameter::kCameraEnable));
    return;
  }
  options->Set(at, static_cast<uint8_t>(choice));
  if (page == kController && (row == 2 || row == 3)) {
    options->Set(ByteOf(page, row == 2 ? 3 : 2), choice == 0 ? 1 : 0);
  }
}

void WriteCameraPercent(ConfigParameter* options, int32_t percent) {
  if (options == nullptr) return;
  options->Set(ConfigParameter::kCamera,
               static_cast<uint8_t>(std::clamp<int32_t>(percent, 0, kSliderMax)));
}

int32_t CameraPercent(const ConfigParameter& options) {
  return options.Get(ConfigParameter::kCamera) & 0x7F;
}

int32_t StepChoice(int32_t page, int32_t row, int32_t choice, int32_t delta) {
  const int32_t count = ChoiceCount(page, row);
  if (count <= 0) return 0;
  if ((page == kSound && row < 3) || page == kDisplay)
    return std::clamp(choice + delta, 0, count - 1);
  return ((choice + delta) % count + count) % count;
}

const char* ResolutionText(int32_t value) {
  constexpr const char* kTexts[kResolutionCount] = {
      "800 × 600",  "1024 × 768",  "1152 × 864",  "1176 × 664", "1280 × 720",  "1280 × 768",
      "1280 × 800", "1280 × 960",  "1028 × 1024", "1360 × 768", "1366 × 768",  "1440 × 900",
      "1600 × 900", "1600 × 1024", "1680 × 1050", "1768 × 992", "1920 × 1080", "3840 × 2160"};
  return value >= 0 && value < kResolutionCount ? kTexts[value] : kTexts[0];
}

}  // namespace ConfigRows
