#pragma once
// Builds a model scene from a COLLADA 1.4.1 document (".dae" models and
// ".daa" animated models) held in memory: the node tree of the visual
// scene that <scene> instantiates, with its triangle meshes as render
// objects, its effects as materials and texture samplers, its lights and
// cameras, and the animations that target them. The document is taken as
// Z-up and converted to the engine's Y-up: a point (x, y, z) becomes
// (x, z, -y).
//
// The importer follows references only inside the document ("#id"): no
// other document, file, URL or XML external entity is ever opened.
// Damaged parts of a document are reported through native::Log and left
// out; the rest is imported. Imports may run on any thread; they take
// turns, since the object model library keeps shared tables.

#include <cstddef>
#include <cstdint>

namespace dav {

class Scene;

namespace collada {

// Imports the document of `size` bytes at `data` into a new scene (owned
// by the caller, registered like every scene: delete it with
// Scene::DeleteLater). With `weld`, identical vertices of a primitive are
// merged. Null, with a diagnostic, when the document cannot be read, was
// written by a refused authoring tool, or instantiates no visual scene.
Scene* Import(const uint8_t* data, size_t size, bool weld);

}  // namespace collada
}  // namespace dav
