// Mesh import: every <triangles> of an instanced geometry's <mesh> becomes
// one render object with a geometry of its own (interleaved floats in the
// order of the primitive's inputs, 16-bit indices when the vertices allow
// it), grouped per geometry into a mesh of the scene.

#include <memory>
#include <numeric>

#include "engine/collada/colladainternal.h"
#include "engine/scenegraph/geometry.h"
#include "engine/scenegraph/renderobject.h"
#include "engine/scenegraph/scene.h"

namespace dav::collada {
namespace {

// Vertex layout locations (VertexLayout semantics).
constexpr uint8_t kLocationPosition = 0;
constexpr uint8_t kLocationNormal = 2;
constexpr uint8_t kLocationColor = 3;
constexpr uint8_t kLocationTexCoord = 8;
constexpr uint8_t kLocationLastTexCoord = 15;
constexpr uint8_t kLocationNone = 18;
// The most values one vertex attribute can feed a shader input.
constexpr uint64_t kMaxComponents = 4;
// Above this many kept vertices the indices need 32 bits.
constexpr size_t kMax16BitVertices = 0xFFFF;

const dom::domListOfFloats* FloatsOf(dom::domSource* source) {
  if (source == nullptr || source->getFloat_array() == nullptr) return nullptr;
  return &source->getFloat_array()->getValue();
}

uint32_t StrideOf(dom::domSource* source) {
  if (source == nullptr || source->getTechnique_common() == nullptr ||
      source->getTechnique_common()->getAccessor() == nullptr) {
    return 0;
  }
  const uint64_t stride = source->getTechnique_common()->getAccessor()->getStride();
  // Anything past what a vertex attribute can hold is refused later.
  return static_cast<uint32_t>(std::min<uint64_t>(stride, kMaxComponents + 1));
}

}  // namespace

uint8_t GetVertexSemantic(std::string_view semantic) {
  if (semantic == "VERTEX" || semantic == "POSITION") return kLocationPosition;
  if (semantic == "NORMAL") return kLocationNormal;
  if (semantic == "COLOR") return kLocationColor;
  if (semantic == "TEXCOORD") return kLocationTexCoord;
  if (semantic == "TEXTANGENT") return kVertexSemanticTangent;
  if (semantic == "TEXBINORMAL") return kVertexSemanticBinormal;
  return kLocationNone;
}

RenderObject* CreateRenderObject(Scene* scene, const std::string& name) {
  auto* object = new RenderObject;
  scene->renderObjects.push_back(object);
  if (!name.empty()) scene->renderObjectNames.emplace(name, object);
  return object;
}

void CreateGeometry(RenderObject* object) {
  GeometryPtr geometry(new Geometry);
  geometry->primitive = kPrimitiveTriangles;
  object->geometry = geometry.get();
  object->ownedGeometry = std::move(geometry);
}

Mesh* FindMesh(Scene* scene, const std::string& name) {
  auto it = scene->meshes.find(name);
  return it != scene->meshes.end() ? it->second : nullptr;
}

Mesh* GetOrCreateMesh(Scene* scene, const std::string& name) {
  Mesh*& mesh = scene->meshes[name];
  if (mesh == nullptr) mesh = new Mesh;
  return mesh;
}

bool BuildVertexLayout(dom::domTriangles* triangles, VertexLayout* layout,
                       std::vector<VertexStream>* streams, const std::string& geometryId) {
  const dom::domInputLocalOffset_Array& inputs = triangles->getInput_array();
  if (inputs.getCount() == 0) {
    Report("BuildVertexLayout", "<triangles> of geometry \"%s\" has no inputs: skipped",
           geometryId.c_str());
    return false;
  }
  if (inputs.getCount() > VertexLayout::kMaxAttributes) {
    Report("BuildVertexLayout",
           "<triangles> of geometry \"%s\" has %zu inputs (at most %u are drawn): skipped",
           geometryId.c_str(), static_cast<size_t>(inputs.getCount()),
           VertexLayout::kMaxAttributes);
    return false;
  }
  streams->clear();
  uint64_t vertexOffset = 0;
  for (size_t i = 0; i < inputs.getCount(); ++i) {
    VertexStream stream;
    stream.semantic = Text(inputs[i]->getSemantic());
    stream.offset = inputs[i]->getOffset();
    uint64_t location = GetVertexSemantic(stream.semantic);
    const uint64_t set = inputs[i]->getSet();
    if (set > 0) location += set - 1;
    stream.location = static_cast<uint8_t>(std::min<uint64_t>(location, kLocationNone));
    if (stream.semantic == "VERTEX") {
      vertexOffset = stream.offset;
    } else {
      auto* source = daeSafeCast<dom::domSource>(Resolve(inputs[i]->getSource()));
      stream.data = FloatsOf(source);
      stream.components = StrideOf(source);
    }
    streams->push_back(stream);
  }

  // The mesh's <vertices> supply the data of the VERTEX input.
  auto* mesh = daeSafeCast<dom::domMesh>(triangles->getParentElement());
  dom::domVertices* vertices = mesh != nullptr ? mesh->getVertices().cast() : nullptr;
  if (vertices != nullptr) {
    const dom::domInputLocal_Array& vertexInputs = vertices->getInput_array();
    for (size_t i = 0; i < vertexInputs.getCount(); ++i) {
      const uint8_t location = GetVertexSemantic(Text(vertexInputs[i]->getSemantic()));
      for (VertexStream& stream : *streams) {
        if (stream.location != location) continue;
        auto* source = daeSafeCast<dom::domSource>(Resolve(vertexInputs[i]->getSource()));
        stream.offset = vertexOffset;
        stream.data = FloatsOf(source);
        stream.components = StrideOf(source);
        break;
      }
    }
  }

  *layout = VertexLayout();
  for (const VertexStream& stream : *streams) {
    if (stream.components == 0 || stream.components > kMaxComponents) {
      Report("BuildVertexLayout",
             "input \"%s\" of geometry \"%s\" has %u values per vertex (1 to 4 are drawn): "
             "<triangles> skipped",
             stream.semantic.c_str(), geometryId.c_str(), stream.components);
      return false;
    }
    if (!layout->AddAttribute(static_cast<uint8_t>(stream.components), kVertexElementFloat,
                              stream.location)) {
      return false;
    }
  }
  return true;
}

void ImportTriangles(Scene* scene, Mesh* mesh, dom::domTriangles* triangles,
                     const MaterialBindings& bindings, bool weld, const std::string& nodeName) {
  daeElement* geometryElement = triangles->getAncestor("geometry");
  const std::string geometryId = IdOf(geometryElement);
  VertexLayout layout;
  std::vector<VertexStream> streams;
  if (!BuildVertexLayout(triangles, &layout, &streams, geometryId)) return;

  static const dom::domListOfUInts kNoIndices;
  const dom::domListOfUInts& p = triangles->getP() ? triangles->getP()->getValue() : kNoIndices;
  const uint64_t indexCount = p.getCount();
  // One vertex of <p> holds as many indices as the highest input offset
  // asks for (inputs may share an offset).
  uint64_t maxOffset = 0;
  for (const VertexStream& stream : streams) maxOffset = std::max(maxOffset, stream.offset);
  const uint64_t perVertex = maxOffset < indexCount ? maxOffset + 1 : 0;
  const uint64_t triangleCount = triangles->getCount();
  if (triangleCount == 0) return;
  if (perVertex == 0 || triangleCount > indexCount / perVertex / 3) {
    Report("ImportTriangles",
           "%llu triangles of geometry \"%s\" need more indices than the %llu of <p>: skipped",
           static_cast<unsigned long long>(triangleCount), geometryId.c_str(),
           static_cast<unsigned long long>(indexCount));
    return;
  }
  const size_t vertexCount = static_cast<size_t>(triangleCount * 3);
  const uint32_t floatsPerVertex = layout.stride / sizeof(float);

  std::vector<float> vertices;
  vertices.reserve(vertexCount * floatsPerVertex);
  for (size_t v = 0; v < vertexCount; ++v) {
    for (const VertexStream& stream : streams) {
      const auto k = static_cast<uint32_t>(p[perVertex * v + stream.offset]);
      const uint64_t c = stream.components;
      const uint64_t available = stream.data != nullptr ? stream.data->getCount() : 0;
      if (c * k + c > available) {
        Report("ImportTriangles",
               "index %u of input \"%s\" lies past the %llu values of its source in geometry "
               "\"%s\": <triangles> skipped",
               k, stream.semantic.c_str(), static_cast<unsigned long long>(available),
               geometryId.c_str());
        return;
      }
      const size_t first = vertices.size();
      for (uint64_t j = 0; j < c; ++j) {
        float value = 0.0f;
        if (!ToFiniteFloat((*stream.data)[c * k + j], &value)) {
          Report("ImportTriangles",
                 "a value of input \"%s\" is not a finite number in geometry \"%s\": "
                 "<triangles> skipped",
                 stream.semantic.c_str(), geometryId.c_str());
          return;
        }
        vertices.push_back(value);
      }
      // Texture coordinates count v from the top; positions and normals
      // turn from Z up to Y up.
      if (c >= 2 && stream.location >= kLocationTexCoord &&
          stream.location <= kLocationLastTexCoord) {
        vertices[first + 1] = 1.0f - vertices[first + 1];
      }
      if (c >= 2 && (stream.location == kLocationPosition || stream.location == kLocationNormal)) {
        const float a = vertices[first + c - 2];
        const float b = vertices[first + c - 1];
        vertices[first + c - 2] = b;
        vertices[first + c - 1] = -a;
      }
    }
  }

  std::vector<uint32_t> indices;
  if (weld) {
    indices = WeldVertices(&vertices, floatsPerVertex);
  } else {
    indices.resize(vertexCount);
    std::iota(indices.begin(), indices.end(), 0u);
  }
  const size_t kept = vertices.size() / floatsPerVertex;

  RenderObject* object = CreateRenderObject(scene, nodeName);
  mesh->renderObjects.push_back(object);
  CreateGeometry(object);
  if (kept > kMax16BitVertices) {
    object->geometry->Build(kPrimitiveTriangles, layout, vertices.data(),
                            static_cast<uint32_t>(kept), indices.data(),
                            static_cast<uint32_t>(indices.size()), sizeof(uint32_t));
  } else {
    const std::vector<uint16_t> shortIndices(indices.begin(), indices.end());
    object->geometry->Build(kPrimitiveTriangles, layout, vertices.data(),
                            static_cast<uint32_t>(kept), shortIndices.data(),
                            static_cast<uint32_t>(shortIndices.size()), sizeof(uint16_t));
  }

  const std::string symbol = Text(triangles->getMaterial());
  if (!symbol.empty()) {
    auto bound = bindings.find(symbol);
    if (bound != bindings.end() && bound->second != nullptr) object->sharedMaterial = bound->second;
  }
}

Mesh* ImportGeometry(Scene* scene, dom::domGeometry* geometry, const MaterialBindings& bindings,
                     bool weld, const std::string& nodeName) {
  const std::string id = IdOf(geometry);
  if (id.empty()) return nullptr;
  if (Mesh* existing = FindMesh(scene, id)) return existing;
  dom::domMesh* source = geometry->getMesh();
  if (source == nullptr) return nullptr;
  Mesh* mesh = GetOrCreateMesh(scene, id);
  const dom::domTriangles_Array& triangles = source->getTriangles_array();
  for (size_t i = 0; i < triangles.getCount(); ++i) {
    ImportTriangles(scene, mesh, triangles[i], bindings, weld, nodeName);
  }
  return mesh;
}

Mesh* ImportInstanceGeometry(Scene* scene, dom::domInstance_geometry* instance, bool weld,
                             AnimationGroupList* groups, const std::string& nodeName) {
  auto* geometry = daeSafeCast<dom::domGeometry>(Resolve(instance->getUrl()));
  if (geometry == nullptr) {
    Report("ImportInstanceGeometry", "geometry \"%s\" of node \"%s\" is not in the document",
           instance->getUrl().originalStr().c_str(), nodeName.c_str());
    return nullptr;
  }
  const MaterialBindings bindings = ImportBindMaterial(scene, instance->getBind_material(), groups);
  return ImportGeometry(scene, geometry, bindings, weld, nodeName);
}

Mesh* ImportInstanceController(Scene* scene, dom::domInstance_controller* instance, bool weld,
                               AnimationGroupList* groups, const std::string& nodeName) {
  auto* controller = daeSafeCast<dom::domController>(Resolve(instance->getUrl()));
  if (controller == nullptr) {
    Report("ImportInstanceController", "controller \"%s\" of node \"%s\" is not in the document",
           instance->getUrl().originalStr().c_str(), nodeName.c_str());
    return nullptr;
  }
  const MaterialBindings bindings = ImportBindMaterial(scene, instance->getBind_material(), groups);
  // Only a skin names a geometry (drawn in its bind pose); morphs are not
  // imported.
  if (controller->getSkin() == nullptr) return nullptr;
  auto* geometry = daeSafeCast<dom::domGeometry>(Resolve(controller->getSkin()->getSource()));
  if (geometry == nullptr) {
    Report("ImportInstanceController",
           "skin geometry \"%s\" of controller \"%s\" is not in the "
           "document",
           controller->getSkin()->getSource().originalStr().c_str(), IdOf(controller).c_str());
    return nullptr;
  }
  return ImportGeometry(scene, geometry, bindings, weld, nodeName);
}

}  // namespace dav::collada
