#pragma once
// Merging of identical vertices, for the COLLADA mesh import.

#include <cstdint>
#include <vector>

namespace dav::collada {

// `vertices` holds `floatsPerVertex` floats per vertex. Keeps each distinct
// vertex once (values compared with ==, so -0 equals 0), in the order of
// first appearance, and returns one index per given vertex: that of the
// first equal kept vertex. Runs in time linear in the vertex count.
std::vector<uint32_t> WeldVertices(std::vector<float>* vertices, uint32_t floatsPerVertex);

}  // namespace dav::collada
