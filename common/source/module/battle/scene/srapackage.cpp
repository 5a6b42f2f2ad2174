#include "common/source/module/battle/scene/srapackage.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "engine/image/imagedecoder.h"
#include "engine/image/tgadecoder.h"
#include "engine/renderer/devicetexture.h"
#include "engine/renderer/pixelconvert.h"
#include "engine/renderer/pixelformat.h"
#include "native/log.h"

namespace Scene {
namespace {

constexpr int kNumberCount = 6;
// More digits could overflow the key (twice the frame number).
constexpr int kMaxDigits = 9;
constexpr size_t kTgaHeaderBytes = 18;

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(tail[i])) != suffix[i]) return false;
  }
  return true;
}

// The extension of an entry name (from its last '.'), or "" without one.
std::string_view Extension(const char* name) {
  const std::string_view text(name);
  const size_t dot = text.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : text.substr(dot);
}

}  // namespace

bool ParseSraFrameName(const char* name, SraFrame* frame) {
  if (name == nullptr || frame == nullptr) return false;
  const std::string_view extension = Extension(name);
  if (extension.empty()) return false;
  if (!EndsWithIgnoringCase(extension, ".tga") || extension.size() != 4) {
    if (!EndsWithIgnoringCase(extension, ".gnf") || extension.size() != 4) return false;
  }
  int32_t numbers[kNumberCount] = {};
  int count = 0;
  int32_t value = 0;
  int digits = 0;
  bool negative = false;
  for (const char* c = name; count < kNumberCount; ++c) {
    if (*c >= '0' && *c <= '9') {
      if (++digits > kMaxDigits) return false;
      value = value * 10 + (*c - '0');
    } else if (*c == '-') {
      negative = true;
    } else if (*c == '_' || *c == 'x' || *c == '.') {
      numbers[count++] = negative ? -value : value;
      value = 0;
      digits = 0;
      negative = false;
      if (*c == '.') break;
    } else {
      return false;  // includes the end of a name whose '.' came earlier
    }
  }
  frame->key = numbers[0] * 2;
  frame->x = numbers[1];
  frame->y = numbers[2];
  frame->width = numbers[3];
  frame->height = numbers[4];
  frame->scale = static_cast<float>(numbers[5] == 0 ? 100 : numbers[5]) / 100.0f;
  return true;
}

bool UploadTgaFrame(const uint8_t* data, size_t size, Drawing::Texture* texture) {
  if (data == nullptr || texture == nullptr || size < kTgaHeaderBytes || size > UINT32_MAX) {
    return false;
  }
  const uint8_t idLength = data[0];
  const uint8_t imageType = data[2];
  if (idLength != 0 || (imageType & 3) == 3) return false;
  const bool mapped = (imageType & 3) == 1;
  const uint8_t depth = mapped ? data[7] : data[16];
  if (depth != 24 && depth != 32) {
    texture->Release();
    return true;
  }
  dav::TgaDecoder decoder(data, static_cast<uint32_t>(size));
  dav::DecodedImage image;
  if (!decoder.ReadImage(&image, 0)) return false;
  if (image.format == dav::kPixelFormatRgba8888) {
    dav::PremultiplyAlphaInPlace(image.format, image.pixels.data(),
                                 uint64_t{image.width} * image.height);
  }
  Drawing::Texture made;
  if (!made.CreateFromPixels(image.pixels.data(), static_cast<int>(image.width),
                             static_cast<int>(image.height), image.format, false)) {
    return false;
  }
  texture->Release();
  *texture = made;
  return true;
}

SraPackage::~SraPackage() { Reset(); }

void SraPackage::Reset() {
  close();  // cancels the entries still being inflated
  frames_.clear();
  state_ = kIdle;
  wantedKey_ = 0;
  resetKind_ = 0;
  nextRecord_ = 0;
  ClearSlotsAndTextures();
  framesAreTga_ = false;
}

void SraPackage::ClearSlotsAndTextures() {
  for (Slot& slot : slots_) slot = Slot();
  currentSlot_ = -1;
  for (Drawing::Texture& texture : textures_) texture.Release();
  textureIndex_ = 0;
}

void SraPackage::Open(const void* image, size_t size) {
  Reset();
  open(image, size);
  std::unordered_set<int32_t> keys;
  for (int i = 0; i < getCount(); ++i) {
    const char* name = getName(i);
    if (name == nullptr || std::strchr(name, '.') == nullptr) continue;
    framesAreTga_ = EndsWithIgnoringCase(Extension(name), ".tga");
    SraFrame frame;
    if (!ParseSraFrameName(name, &frame)) continue;
    frame.entry = i;
    if (keys.insert(frame.key).second) frames_.push_back(frame);
  }
  std::stable_sort(frames_.begin(), frames_.end(),
                   [](const SraFrame& a, const SraFrame& b) { return a.key < b.key; });
  if (frames_.empty()) {
    close();
    state_ = kFailed;
  }
}

void SraPackage::Request(int32_t key) {
  if (state_ != kIdle) return;
  wantedKey_ = key;
  state_ = kLoading;
}

void SraPackage::Rewind() {
  if (state_ != kLoading && state_ != kReady && state_ != kEnded) return;
  state_ = kResetting;
  resetKind_ = 1;
  nextRecord_ = static_cast<int32_t>(frames_.size());
}

bool SraPackage::AnySlotInFlight() const {
  return std::any_of(std::begin(slots_), std::end(slots_),
                     [](const Slot& slot) { return slot.record >= 0 && !slot.ready; });
}

int SraPackage::GetSlotsInUse() const {
  return static_cast<int>(std::count_if(std::begin(slots_), std::end(slots_),
                                        [](const Slot& slot) { return slot.record >= 0; }));
}

void SraPackage::Schedule() {
  const int32_t tableSize = static_cast<int32_t>(frames_.size());
  // Frames behind the wanted key are not shown again: free their memory.
  if (nextRecord_ < tableSize) {
    for (int i = 0; i < kSlotCount; ++i) {
      Slot& slot = slots_[i];
      if (i == currentSlot_ || slot.record < 0 || !slot.ready) continue;
      const SraFrame& frame = frames_[static_cast<size_t>(slot.record)];
      if (frame.key < wantedKey_) {
        unload(frame.entry);
        slot = Slot();
      }
    }
  }
  for (int i = 0; i < kSlotCount; ++i) {
    if (i == currentSlot_) continue;
    Slot& slot = slots_[i];
    if (slot.record < 0) {
      while (nextRecord_ < tableSize &&
             frames_[static_cast<size_t>(nextRecord_)].key < wantedKey_) {
        ++nextRecord_;
      }
      if (nextRecord_ >= tableSize) continue;
      load(frames_[static_cast<size_t>(nextRecord_)].entry);
      slot.record = nextRecord_++;
      slot.ready = false;
    } else if (!slot.ready && !isBusy(frames_[static_cast<size_t>(slot.record)].entry)) {
      slot.ready = true;
    }
  }
}

void SraPackage::Poll() {
  if (state_ == kIdle || state_ == kFailed) return;
  Schedule();
  if (resetKind_ != 0) {
    if (isAnyBusy()) return;
    unload(-1);
    state_ = resetKind_ == 1 ? kIdle : kFailed;
    wantedKey_ = 0;
    resetKind_ = 0;
    nextRecord_ = 0;
    ClearSlotsAndTextures();
    return;
  }
  if (state_ == kLoading && nextRecord_ > 0 && !AnySlotInFlight()) state_ = kReady;
  if (state_ == kReady && !frames_.empty() && wantedKey_ > frames_.back().key &&
      !AnySlotInFlight()) {
    state_ = kEnded;
  }
}

void SraPackage::Upload(const SraFrame& frame) {
  Drawing::Texture& texture = textures_[textureIndex_];
  const uint8_t* data = getData(frame.entry);
  if (framesAreTga_) {
    const size_t size = getLoadedSize(frame.entry);
    if (!UploadTgaFrame(data, size, &texture)) {
      native::Log("## SraPackage - frame \"%s\" is not a picture that can be shown\n",
                  getName(frame.entry));
    }
  } else {
    native::Log("## SraPackage - GNF frames are not supported on this platform (\"%s\")\n",
                getName(frame.entry));
    texture.Release();
  }
}

Drawing::Texture* SraPackage::GetFrame(int32_t key, int32_t* x, int32_t* y, int32_t* width,
                                       int32_t* height, float* scale) {
  if (key < wantedKey_) {
    state_ = kResetting;
    resetKind_ = 2;
    return nullptr;
  }
  if (frames_.empty()) return nullptr;
  wantedKey_ = std::min(key, frames_.back().key);
  const int32_t previous = currentSlot_;
  currentSlot_ = -1;
  int32_t best = 0;
  for (int i = 0; i < kSlotCount; ++i) {
    const Slot& slot = slots_[i];
    if (slot.record < 0 || !slot.ready) continue;
    const int32_t slotKey = frames_[static_cast<size_t>(slot.record)].key;
    if (slotKey <= key && (currentSlot_ < 0 || key - slotKey < best)) {
      currentSlot_ = i;
      best = key - slotKey;
    }
  }
  if (currentSlot_ < 0) {
    for (int i = 0; i < kSlotCount; ++i) {
      const Slot& slot = slots_[i];
      if (slot.record < 0 || !slot.ready) continue;
      const int32_t slotKey = frames_[static_cast<size_t>(slot.record)].key;
      if (slotKey >= key && (currentSlot_ < 0 || slotKey - key < best)) {
        currentSlot_ = i;
        best = slotKey - key;
      }
    }
  }
  if (currentSlot_ < 0) return nullptr;
  if (currentSlot_ != previous) {
    textureIndex_ = (textureIndex_ + 1) % kTextureCount;
    const SraFrame& frame = frames_[static_cast<size_t>(slots_[currentSlot_].record)];
    Upload(frame);
    const dav::Texture* held = textures_[textureIndex_].texture;
    const dav::DeviceTexture* device = held != nullptr ? held->Get() : nullptr;
    if (x != nullptr) *x = frame.x;
    if (y != nullptr) *y = frame.y;
    if (width != nullptr) {
      *width = frame.width != 0 ? frame.width : device != nullptr ? device->GetWidth() : 0;
    }
    if (height != nullptr) {
      *height = frame.height != 0 ? frame.height : device != nullptr ? device->GetHeight() : 0;
    }
    if (scale != nullptr) *scale = frame.scale;
  }
  return &textures_[textureIndex_];
}

}  // namespace Scene
