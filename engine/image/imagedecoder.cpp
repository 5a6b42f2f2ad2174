#include "engine/image/imagedecoder.h"

#include <map>
#include <string>

#include "engine/image/ddsdecoder.h"
#include "engine/image/gnfdecoder.h"
#include "engine/image/gtfdecoder.h"
#include "engine/image/gxtdecoder.h"
#include "engine/image/pngdecoder.h"
#include "engine/image/tgadecoder.h"

namespace dav {

void DecoderBase::Attach(const void* data, uint32_t size) {
  data_ = static_cast<const uint8_t*>(data);
  size_ = data_ ? size : 0;
  Probe();
}

bool DecoderBase::Decode(Texture* texture, int index) {
  if (!data_ || !texture || index < 0 || index >= GetImageCount()) return false;
  return DecodeToTexture(texture, index);
}

namespace {

using Factory = std::unique_ptr<DecoderBase> (*)();

template <typename T>
std::unique_ptr<DecoderBase> Make() {
  return std::make_unique<T>();
}

// Built once on first use (a function-local static, so thread-safe) and
// only read afterwards.
const std::map<std::string, Factory, std::less<>>& Registry() {
  static const std::map<std::string, Factory, std::less<>> registry = {
      {".dds", &Make<DdsDecoder>}, {".gnf", &Make<GnfDecoder>}, {".gtf", &Make<GtfDecoder>},
      {".gxt", &Make<GxtDecoder>}, {".png", &Make<PngDecoder>}, {".tga", &Make<TgaDecoder>},
  };
  return registry;
}

}  // namespace

std::unique_ptr<DecoderBase> CreateDecoder(std::string_view extension) {
  const auto& registry = Registry();
  auto it = registry.find(extension);
  return it == registry.end() ? nullptr : it->second();
}

}  // namespace dav
