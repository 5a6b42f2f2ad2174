#include "common/source/system/save/saveicon.h"

#include <algorithm>
#include <cmath>

#include "engine/image/pngencoder.h"
#include "engine/layer/defaultlayers.h"
#include "engine/renderer/glfunctions.h"
#include "engine/renderer/pixelformat.h"
#include "engine/renderer/renderer.h"
#include "native/log.h"

namespace SaveLoad {
namespace {

std::mutex& InstanceMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<SaveIcon>& Instance() {
  static std::shared_ptr<SaveIcon> instance;
  return instance;
}

// First and last source index under destination index i (inclusive),
// clamped to the image and never an empty block.
void BlockRange(uint32_t i, double scale, uint32_t size, uint32_t* first, uint32_t* last) {
  const int64_t limit = static_cast<int64_t>(size) - 1;
  int64_t a = static_cast<int64_t>(std::floor(i * scale));
  int64_t b = static_cast<int64_t>(std::floor((i + 1) * scale)) - 1;
  a = std::clamp<int64_t>(a, 0, limit);
  b = std::clamp<int64_t>(b, 0, limit);
  if (b < a) b = a;
  *first = static_cast<uint32_t>(a);
  *last = static_cast<uint32_t>(b);
}

}  // namespace

std::shared_ptr<SaveIcon> SaveIcon::Get() {
  std::lock_guard<std::mutex> lock(InstanceMutex());
  if (!Instance()) Instance() = std::make_shared<SaveIcon>();
  return Instance();
}

std::shared_ptr<SaveIcon> SaveIcon::Find() {
  std::lock_guard<std::mutex> lock(InstanceMutex());
  return Instance();
}

void SaveIcon::Release() {
  std::shared_ptr<SaveIcon> dropped;
  {
    std::lock_guard<std::mutex> lock(InstanceMutex());
    dropped.swap(Instance());
  }
}

SaveIcon::SaveIcon() : capturedFuture_(captured_.get_future().share()) {}

SaveIcon::~SaveIcon() = default;

void SaveIcon::Capture() {
  // A frame composed straight into the window left the layer's image out.
  dav::DrawManager::ComposeScreenImage();
  dav::TexturePtr colorBuffer;
  const dav::Layer* screen = dav::DrawManager::GetScreenLayers().layer;
  if (screen && screen->view) {
    if (dav::DeviceFrameBuffer* target = screen->view->GetFrameBuffer())
      colorBuffer = target->GetColorTexture(0);
  }
  Capture(colorBuffer.get());
}

void SaveIcon::Capture(const dav::Texture* colorBuffer) {
  std::lock_guard<std::mutex> lock(mutex_);
  const dav::DeviceTexture* source = colorBuffer ? colorBuffer->Get() : nullptr;
  dav::Renderer* renderer = dav::Renderer::GetInstance();
  if (!source || !renderer) {
    native::Log(
        "## error: SaveIcon::Capture, dav::LayerScreen().GetColorBuffer() func is failed!!\n");
  } else {
    if (!texture_ || !texture_->Get()) {
      // Any small texture will do: the copy takes the source's size and format.
      texture_ = std::make_unique<dav::Texture>(
          renderer->CreateTexture(dav::kPixelFormatLuminance8, 1, 1, nullptr, 0, 0, 0));
    }
    if (texture_->Get()) {
      texture_->Get()->CopyFrom(*source);
      // The worker reads the copy on its own context: it must be complete.
      dav::gl::Finish();
      native::Log(">> info: SaveIcon::Capture was captured.\n");
    }
  }
  if (!signalled_) {
    signalled_ = true;
    captured_.set_value();
  }
}

bool SaveIcon::Encode(std::chrono::milliseconds timeout) {
  if (capturedFuture_.wait_for(timeout) != std::future_status::ready) {
    native::Log("## SaveIcon::Encode - no screen was captured; the save has no icon\n");
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // Every save made from one capture carries the same icon.
  if (!png_.empty()) return true;
  dav::DeviceTexture* device = texture_ ? texture_->Get() : nullptr;
  if (!device || device->GetWidth() < 1 || device->GetHeight() < 1) return false;
  const uint32_t format = device->GetFormat();
  std::vector<uint8_t> rgb;
  const bool shrunk = ShrinkToIcon(
      device->GetPixels(), device->GetFormat(), static_cast<uint32_t>(device->GetWidth()),
      static_cast<uint32_t>(device->GetHeight()), device->GetRowBytes(), &rgb);
  // The copy was only needed for this read-back.
  texture_.reset();
  if (!shrunk) {
    native::Log("## SaveIcon::Encode - the captured %s image cannot be shrunk\n",
                dav::GetPixelFormatName(format));
    return false;
  }
  dav::PngEncoderSettings settings;
  settings.flip = false;
  settings.output = dav::PngEncoderSettings::kOutputRgb;
  return dav::PngEncoder(settings).EncodePixels(false, kSaveIconWidth, kSaveIconHeight, rgb.data(),
                                                &png_);
}

uint32_t SaveIcon::GetPngSize() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<uint32_t>(png_.size());
}

std::vector<uint8_t> SaveIcon::GetPng() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return png_;
}

bool ShrinkToIcon(const uint8_t* pixels, uint32_t format, uint32_t width, uint32_t height,
                  uint32_t rowBytes, std::vector<uint8_t>* rgb) {
  // Byte offsets of red, green and blue in one pixel as read back.
  uint32_t bpp = 0, r = 0, g = 0, b = 0;
  switch (format) {
    case dav::kPixelFormatRgba8888:
    case dav::kPixelFormatBgra8888:
      bpp = 4, r = 0, g = 1, b = 2;
      break;
    case dav::kPixelFormatArgb8888:  // a, b, g, r
      bpp = 4, r = 3, g = 2, b = 1;
      break;
    case dav::kPixelFormatRgb888:
      bpp = 3, r = 0, g = 1, b = 2;
      break;
    default:
      return false;
  }
  if (!pixels || width == 0 || height == 0 || rowBytes < width * bpp) return false;
  const double sx = static_cast<double>(width) / kSaveIconWidth;
  const double sy = static_cast<double>(height) / kSaveIconHeight;
  rgb->assign(size_t{kSaveIconWidth} * kSaveIconHeight * 3, 0);
  uint8_t* out = rgb->data();
  for (uint32_t y = 0; y < kSaveIconHeight; ++y) {
    uint32_t y0, y1;
    BlockRange(y, sy, height, &y0, &y1);
    for (uint32_t x = 0; x < kSaveIconWidth; ++x) {
      uint32_t x0, x1;
      BlockRange(x, sx, width, &x0, &x1);
      uint64_t sum[3] = {0, 0, 0};
      for (uint32_t sy0 = y0; sy0 <= y1; ++sy0) {
        const uint8_t* row = pixels + size_t{sy0} * rowBytes;
        for (uint32_t sx0 = x0; sx0 <= x1; ++sx0) {
          const uint8_t* p = row + size_t{sx0} * bpp;
          sum[0] += p[r];
          sum[1] += p[g];
          sum[2] += p[b];
        }
      }
      const uint64_t count = uint64_t{x1 - x0 + 1} * (y1 - y0 + 1);
      *out++ = static_cast<uint8_t>(sum[0] / count);
      *out++ = static_cast<uint8_t>(sum[1] / count);
      *out++ = static_cast<uint8_t>(sum[2] / count);
    }
  }
  return true;
}

}  // namespace SaveLoad
