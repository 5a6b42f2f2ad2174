#include "common/source/system/file/txd.h"

#include <cstring>
#include <string_view>

#include "engine/platform/filesystem/path.h"

namespace Txd {

Handle::~Handle() { close(); }

int Handle::findTexture(const char* name) const {
  if (name == nullptr || name[0] == '\0') return -1;
  const int exact = find(name);
  if (exact >= 0) return exact;
  const size_t length = std::strlen(name);
  for (int i = 0; i < getCount(); ++i) {
    const char* stored = getName(i);
    const char* dot = std::strrchr(stored, '.');
    if (dot == nullptr || static_cast<size_t>(dot - stored) != length) continue;
    if (dav::filesystem::EqualsNoCase(std::string_view(stored, length), name) == 0) return i;
  }
  return -1;
}

Drawing::Texture Handle::getTexture(const char* name) {
  const int index = findTexture(name);
  if (index < 0) return {};
  return getTexture(index);
}

Drawing::Texture Handle::loadTexture(const char* name) {
  const int index = findTexture(name);
  if (index < 0) return {};
  load(index);
  isBusy(index, true);
  Drawing::Texture texture;
  if (!isFailed(index)) texture = getTexture(index);
  unload(index);
  return texture;
}

}  // namespace Txd
