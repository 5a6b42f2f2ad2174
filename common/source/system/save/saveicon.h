#pragma once
// The save icon: a copy of the screen taken on the main thread just before
// a tactical-map save, shrunk to 480 x 270 and encoded as a PNG by the
// save job on its worker thread. One process-wide instance exists from the
// first use until Release; its capture signal is given once, so each
// instance holds one capture, which every save made until Release carries
// (encoded once, by the first).

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/renderer/devicetexture.h"

namespace SaveLoad {

inline constexpr uint32_t kSaveIconWidth = 480;
inline constexpr uint32_t kSaveIconHeight = 270;

class SaveIcon {
 public:
  // The instance, made on first use.
  static std::shared_ptr<SaveIcon> Get();
  // The instance when one exists, else null.
  static std::shared_ptr<SaveIcon> Find();
  // Drops the instance (captured texture, PNG bytes, signal). Holders of
  // the shared pointer keep theirs until they let go.
  static void Release();

  SaveIcon();
  ~SaveIcon();
  SaveIcon(const SaveIcon&) = delete;
  SaveIcon& operator=(const SaveIcon&) = delete;

  // Main thread, with the renderer's main context: copies the screen
  // layer's colour buffer into the icon texture. A missing layer, buffer or
  // texture is reported and nothing is captured. Either way the capture
  // signal is given (only the first call counts).
  void Capture();
  // The same with the colour buffer given.
  void Capture(const dav::Texture* colorBuffer);
  // Worker thread holding a renderer context: waits for the capture signal
  // (at most `timeout`; a save whose screen was never captured then goes
  // on without an icon), reads the captured pixels back, shrinks them to
  // 480 x 270 and encodes them as an RGB PNG. False when there is no icon.
  // Once encoded, later calls keep that PNG.
  bool Encode(std::chrono::milliseconds timeout);

  // Bytes of the encoded PNG (0 before Encode or without an icon).
  uint32_t GetPngSize() const;
  std::vector<uint8_t> GetPng() const;

 private:
  mutable std::mutex mutex_;
  std::unique_ptr<dav::Texture> texture_;
  std::promise<void> captured_;
  std::shared_future<void> capturedFuture_;
  bool signalled_ = false;
  std::vector<uint8_t> png_;
};

// Shrinks width x height pixels (rows of rowBytes bytes; format RGBA_8888,
// BGRA_8888, ARGB_8888 as read back from the device, or RGB_888) to
// 480 x 270 packed RGB bytes: each destination pixel is the truncated mean
// of the source block under it (columns floor(x * sx) to
// floor((x + 1) * sx) - 1 with sx = width / 480, rows likewise), a block
// never narrower than one pixel. False for another format or no pixels.
bool ShrinkToIcon(const uint8_t* pixels, uint32_t format, uint32_t width, uint32_t height,
                  uint32_t rowBytes, std::vector<uint8_t>* rgb);

}  // namespace SaveLoad
