#include "engine/collada/vertexweld.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace dav::collada {
namespace {

// Bit pattern of a float for hashing; -0 hashes as 0, since the two compare
// equal.
uint32_t HashBits(float value) {
  if (value == 0.0f) return 0;
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

}  // namespace

std::vector<uint32_t> WeldVertices(std::vector<float>* vertices, uint32_t floatsPerVertex) {
  const size_t count = floatsPerVertex != 0 ? vertices->size() / floatsPerVertex : 0;
  std::vector<uint32_t> indices;
  indices.reserve(count);
  std::vector<float> kept;
  kept.reserve(vertices->size());
  // Hash of a vertex's values -> the kept vertices with that hash.
  std::unordered_multimap<size_t, uint32_t> byHash;
  byHash.reserve(count);
  for (size_t v = 0; v < count; ++v) {
    const float* vertex = vertices->data() + v * floatsPerVertex;
    size_t hash = 0;
    for (uint32_t i = 0; i < floatsPerVertex; ++i) {
      hash = hash * 0x100000001B3ull ^ HashBits(vertex[i]);
    }
    // Kept vertices are all different, so at most one can match.
    bool found = false;
    uint32_t match = 0;
    auto [begin, end] = byHash.equal_range(hash);
    for (auto it = begin; it != end && !found; ++it) {
      const float* candidate = kept.data() + static_cast<size_t>(it->second) * floatsPerVertex;
      if (std::equal(vertex, vertex + floatsPerVertex, candidate)) {
        match = it->second;
        found = true;
      }
    }
    if (!found) {
      match = static_cast<uint32_t>(kept.size() / floatsPerVertex);
      kept.insert(kept.end(), vertex, vertex + floatsPerVertex);
      byHash.emplace(hash, match);
    }
    indices.push_back(match);
  }
  vertices->swap(kept);
  return indices;
}

}  // namespace dav::collada
