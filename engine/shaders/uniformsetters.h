#pragma once
// Where every non-sampler uniform of the engine's shaders gets its value.
//
// One fixed table maps a uniform's name (compared without regard to case)
// to a setter. A program looks each of its uniforms up once, when it is
// created; at every draw the setter runs with the program's parameter and
// the render object being drawn. Values come from the render object (its
// world transform, material, render state and parameter blocks), from
// the renderer's current camera, lights and flags, and from the draw
// manager's screen size. Names missing from the table are never written.
//
// Matrices are handed to the parameter row by row for row vectors (it
// uploads them transposed). Packed matrices (a light's param_2, the fog's
// param) are laid out so that GLSL column c holds the documented values:
// engine element (row r, column c) is the component r of that column.

#include <cstddef>
#include <span>

#include "engine/renderer/cgglprogram.h"

namespace dav {

// The table: 69 entries.
std::span<const UniformSetterEntry> GetUniformSetterTable();

// Installs the table for programs created from now on
// (SetUniformSetterTable), and the source of the material texture
// bindings that programs bind to their samplers (the render object's
// shared material when set, else its own). Call once at graphics start-up,
// before the first program is created.
void InstallUniformSetters();

}  // namespace dav
