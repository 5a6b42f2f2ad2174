#pragma once
// Image decoders: one small object per file format that turns an image
// held in memory into pixels (ReadImage) or into a device texture
// (DecodeToTexture). A decoder never reads files and never owns the data
// it is given; the caller keeps the bytes alive while the decoder is used.
//
// Every decoder checks each offset and size it reads against the attached
// data, and refuses images larger than kMaxImageDimension on a side or
// whose decoded pixels would take more than kMaxImageBytes.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace dav {

class Texture;

// Largest width or height any decoder accepts.
constexpr uint32_t kMaxImageDimension = 16384;
// Largest pixel buffer any decoder allocates (decoded or detiled pixels).
constexpr uint64_t kMaxImageBytes = uint64_t{256} << 20;

// One decoded image: its pixel format (the engine numbering of
// pixelformat.h), size, and width x height x bytes-per-pixel bytes of
// pixels, rows packed without gaps. Block-compressed formats have no
// bytes per pixel, so their pixel buffer stays empty.
struct DecodedImage {
  uint8_t format = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;
};

class DecoderBase {
 public:
  DecoderBase() = default;
  virtual ~DecoderBase() = default;
  DecoderBase(const DecoderBase&) = delete;
  DecoderBase& operator=(const DecoderBase&) = delete;

  // Inspects the attached header and records what the later calls need.
  // Runs on every Attach.
  virtual void Probe() = 0;
  // How many images the data holds; 0 when the data is not usable.
  virtual int GetImageCount() const = 0;
  // Copies image `index` into `image`. On failure `image` is untouched.
  virtual bool ReadImage(DecodedImage* image, int index) = 0;
  // Creates the device texture of image `index` with the current render
  // device and installs it in `texture`, deleting its previous device
  // texture. On failure `texture` is untouched. Must run where a GL
  // context of the device is current.
  virtual bool DecodeToTexture(Texture* texture, int index) = 0;

  // Keeps `data` (not owned) and `size`, then probes.
  void Attach(const void* data, uint32_t size);
  // DecodeToTexture when data is attached, `texture` is given and `index`
  // is below GetImageCount(); otherwise false.
  bool Decode(Texture* texture, int index);

  const uint8_t* GetData() const { return data_; }
  uint32_t GetDataSize() const { return size_; }

 protected:
  const uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
};

// A new decoder without data for a file extension (with its dot, exact
// and case-sensitive: ".dds", ".gnf", ".gtf", ".gxt", ".png", ".tga");
// null for any other.
std::unique_ptr<DecoderBase> CreateDecoder(std::string_view extension);

}  // namespace dav
