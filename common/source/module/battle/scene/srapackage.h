#pragma once
// Image sequence packages (".sra"): a zip archive of numbered frame pictures
// whose entry names carry each frame's placement, streamed a few frames
// ahead of the one shown.
//
// Entry names: up to six whole numbers (frame number, x offset, y offset,
// width, height, scale in percent) separated by '_' or 'x' and ended by the
// extension's '.'; a '-' among a number's characters makes it negative,
// missing numbers are 0, anything after the sixth number is not read. Only
// ".tga" and ".gnf" entries are frames; a name with any other character in
// its numbers, or a number of more than nine digits, is left out. Of two
// frames with one number the first in the archive is kept. Width or height
// 0 means the picture's own; scale 0 means 100 percent.
//
// Frames are keyed by twice their number. The package keeps up to five
// frames inflated from the wanted key on (on the decompression threads),
// releases those behind it, and decodes the chosen frame into one of three
// textures used in turn. TGA frames are decoded here; GNF frames are not
// supported on this platform: uploading one logs a line and leaves that
// texture empty.
//
// The package never owns the archive memory: the caller keeps it alive
// until the package is destroyed. Main thread only (textures are made with
// the render device's context current).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/source/system/drawing/texture.h"
#include "common/source/system/file/zip.h"

namespace Scene {

struct SraFrame {
  int32_t key = 0;    // twice the frame number
  int32_t entry = 0;  // entry index in the archive
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;   // 0: the picture's own
  int32_t height = 0;  // 0: the picture's own
  float scale = 1.0f;
};

// What an entry name says. False for an entry that is no frame (no '.', an
// extension other than ".tga"/".gnf", a stray character or an oversized
// number in the numbers part). `frame->entry` is left alone.
bool ParseSraFrameName(const char* name, SraFrame* frame);

class SraPackage : public Zip::Handle {
 public:
  enum State : int32_t {
    kIdle = 0,
    kLoading = 1,
    kReady = 2,
    kEnded = 3,  // the wanted key lies beyond the last frame
    kResetting = 4,
    kFailed = 5,  // no frame, or a backwards GetFrame without a rewind
  };
  static constexpr int kSlotCount = 5;
  static constexpr int kTextureCount = 3;

  SraPackage() = default;
  ~SraPackage() override;

  // Resets, opens the archive (`size` bytes, not owned) and builds the
  // frame table: idle, or failed when there is no frame.
  void Open(const void* image, size_t size);
  // Only when idle: wanted key = key, loading.
  void Request(int32_t key);
  // Loading, ready or ended: resets back to idle once no entry is busy.
  void Rewind();
  // Advances the state machine; call regularly.
  void Poll();
  // The texture of the decoded frame nearest at or below `key` (else the
  // nearest above), decoding and uploading it when it changed; the outputs
  // are written only then. Null when no frame is decoded yet. A key below
  // the wanted key fails the package (rewind first).
  Drawing::Texture* GetFrame(int32_t key, int32_t* x, int32_t* y, int32_t* width, int32_t* height,
                             float* scale);
  // Closes the archive and forgets everything (state idle).
  void Reset();

  int32_t GetState() const { return state_; }
  int32_t GetWantedKey() const { return wantedKey_; }
  bool AreFramesTga() const { return framesAreTga_; }
  const std::vector<SraFrame>& GetFrames() const { return frames_; }
  // Frames inflated or being inflated.
  int GetSlotsInUse() const;

 private:
  struct Slot {
    int32_t record = -1;  // index into frames_, -1 for none
    bool ready = false;
  };

  void Schedule();
  bool AnySlotInFlight() const;
  void ClearSlotsAndTextures();
  void Upload(const SraFrame& frame);

  int32_t state_ = kIdle;
  int32_t wantedKey_ = 0;
  int32_t resetKind_ = 0;  // 0 none, 1 back to idle, 2 to failed
  std::vector<SraFrame> frames_;
  int32_t nextRecord_ = 0;
  Slot slots_[kSlotCount];
  int32_t currentSlot_ = -1;
  Drawing::Texture textures_[kTextureCount];
  int32_t textureIndex_ = 0;
  bool framesAreTga_ = false;
};

// Decodes a TGA frame into `texture`. True when the texture was replaced
// (made, or released for a picture of a depth other than 24 or 32 bits);
// false, with the texture as it was, for a picture that does not decode, one
// with an image identification field, and a grey one.
bool UploadTgaFrame(const uint8_t* data, size_t size, Drawing::Texture* texture);

}  // namespace Scene
