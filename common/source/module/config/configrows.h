#pragma once
// The rows of the options menu's five pages: what each row is called, how
// many choices it offers, which options byte it writes, which choice the
// stored byte shows as and which texts describe it. Text ids are message
// ids of the language tables.
//
// Pages: 0 basic (24 rows, bytes 0..23), 1 controller (8 rows, bytes
// 24..31), 2 sound (5 rows, bytes 32..36), 3 display (the screen level,
// byte 37, a slider 0..100), 4 PC (row 0 a header, rows 1..8 bytes
// 38..45; row 8 the resolution).

#include <cstddef>
#include <cstdint>

namespace SystemBuffer {
class ConfigParameter;
}

namespace ConfigRows {

enum Page : int32_t { kBasic = 0, kController = 1, kSound = 2, kDisplay = 3, kPc = 4 };
inline constexpr int32_t kPageCount = 5;
inline constexpr int32_t kVisibleRows = 8;
// Basic row 20: the map camera's zoom (bit 7 the default-zoom mark, bits
// 0..6 the percentage).
inline constexpr int32_t kCameraRow = 20;
inline constexpr int32_t kResolutionRow = 8;
inline constexpr int32_t kResolutionCount = 18;
inline constexpr int32_t kVolumeMax = 10;
inline constexpr int32_t kSliderMax = 100;

// Rows of a page (0 for another page); the first row the cursor can stand
// on (the PC page's row 0 is a header).
int32_t RowCount(int32_t page);
int32_t FirstRow(int32_t page);
// Values a row offers: its choices, the 11 volumes 0..10, the 101
// brightness values; 0 outside the table.
int32_t ChoiceCount(int32_t page, int32_t row);
// The options byte a row writes; ConfigParameter::kSize outside the table.
size_t ByteOf(int32_t page, int32_t row);
// The label of a page's tab.
int32_t PageLabelId(int32_t page);
// The row's name, the description of `choice`, and the label of `choice`
// (0 when the row has no such label: volumes, the brightness, the
// resolution, the PC header).
int32_t NameId(int32_t page, int32_t row);
int32_t DescriptionId(int32_t page, int32_t row, int32_t choice);
int32_t ChoiceLabelId(int32_t page, int32_t row, int32_t choice);
// The choice the stored byte shows as: a non-zero byte of a two-choice
// row is choice 1; the camera row shows 0 while its mark is set and 1
// otherwise; other bytes as they are, at most the last choice.
int32_t StoredChoice(const SystemBuffer::ConfigParameter& options, int32_t page, int32_t row);
// Writes a choice into the row's byte. The camera row's choice 0 sets the
// mark and keeps the percentage (choice 1 is the slider's, see
// WriteCameraPercent). Controller rows 2 and 3 also write the other row's
// byte: 1 when the new value is 0, else 0. Nothing outside the table.
void WriteChoice(SystemBuffer::ConfigParameter* options, int32_t page, int32_t row, int32_t choice);
// The camera byte with the percentage (0..100) and without the mark.
void WriteCameraPercent(SystemBuffer::ConfigParameter* options, int32_t percent);
int32_t CameraPercent(const SystemBuffer::ConfigParameter& options);
// A step of `delta` over a row's values: wrapping for choices, stopping at
// the ends for volumes.
int32_t StepChoice(int32_t page, int32_t row, int32_t choice, int32_t delta);
// "1920 × 1080" for resolution value 16 (800 × 600 outside the table).
const char* ResolutionText(int32_t value);

}  // namespace ConfigRows
