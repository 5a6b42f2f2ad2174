#pragma once
// The battle's model and animation loaders: a model drawer's scene from a
// ".pmdl" model file or a COLLADA document (".dae", ".daa"), and its
// animation library from a ".panm" file. The kind is taken from the
// extension of the given name (a path or just the extension), compared
// without regard to case.
//
// A failed load leaves the drawer's scene as it was: the new scene is read
// on its own and replaces the old one (which goes to deferred deletion)
// only when it is complete. Malformed model and animation files (the
// archive's exceptions, see engine/serialization/portablearchive.h) and
// COLLADA documents report their damage in the log and fail.

#include <cstddef>
#include <cstdint>

namespace dav {
class ModelDrawer;
}

namespace Btl {

// With `weld`, identical vertices of a COLLADA document's primitives are
// merged. True when the drawer has a new scene; false for a document that
// gave none, a model file of a class version that is not read, or a name
// of another kind.
bool LoadModel(dav::ModelDrawer* drawer, const char* name, const uint8_t* data, size_t size,
               bool weld);
// LoadModel, then raises the content-changed flag of the drawer's scene
// (when it has one), whatever LoadModel answered.
bool LoadModelAndMark(dav::ModelDrawer* drawer, const char* name, const uint8_t* data, size_t size,
                      bool weld);
// Replaces the animation library of the drawer's scene and rebinds it
// (marking the drawer dirty). False for a name of another kind or a
// drawer without a scene.
bool LoadAnimationLibrary(dav::ModelDrawer* drawer, const char* name, const uint8_t* data,
                          size_t size);

}  // namespace Btl
