#include "engine/collada/colladaimport.h"

#include <dae/daeErrorHandler.h>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlreader.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>

#include "engine/collada/colladainternal.h"
#include "engine/scenegraph/scene.h"
#include "native/log.h"

namespace dav::collada {
namespace {

// Documents of this authoring tool are refused: its exports do not follow
// the conventions the importer reads.
constexpr char kRefusedAuthoringTool[] = "FBX COLLADA exporter";
// The COLLADA schema version the object model library is built for.
constexpr char kSpecVersion[] = "1.4.1";

// collada-dom keeps process-wide tables (its string table, the error
// handler, the loading flag): one import at a time.
std::mutex& ImportMutex() {
  static std::mutex mutex;
  return mutex;
}

// The library's errors and warnings (unreadable XML, schema violations)
// join the program's diagnostics.
class LogErrorHandler final : public daeErrorHandler {
 public:
  void handleError(daeString message) override { Forward(message); }
  void handleWarning(daeString message) override { Forward(message); }

 private:
  static void Forward(daeString message) {
    std::string text = Text(message);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
      text.pop_back();
    }
    for (char& c : text) {
      if (c == '\n') c = ' ';
    }
    Report("Import", "%s", text.c_str());
  }
};

// No XML external entity is ever loaded (no file, no network).
xmlParserInputPtr RefuseExternalEntity(const char* url, const char* id, xmlParserCtxtPtr) {
  Report("Import", "external entity \"%s\" is not loaded",
         url != nullptr ? url : (id != nullptr ? id : ""));
  return nullptr;
}

// libxml2's own messages (those it does not hand to the object model
// library) arrive in pieces; whole lines are logged.
thread_local std::string libxmlLine;

void CollectLibxmlMessage(void*, const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  libxmlLine += buffer;
  size_t end;
  while ((end = libxmlLine.find('\n')) != std::string::npos) {
    const std::string line = libxmlLine.substr(0, end);
    libxmlLine.erase(0, end + 1);
    if (!line.empty()) Report("Import", "libxml2: %s", line.c_str());
  }
}

void InstallProcessHooks() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Sets up libxml2's shared state before any thread parses (it is not
    // safe to do on first use from several threads).
    xmlInitParser();
    static LogErrorHandler handler;
    daeErrorHandler::setErrorHandler(&handler);
    xmlSetExternalEntityLoader(&RefuseExternalEntity);
  });
}

// Resolves URI references to elements of the referring document only;
// the library's own resolvers would open other documents, raw files and
// URLs.
class SameDocumentResolver final : public daeURIResolver {
 public:
  explicit SameDocumentResolver(DAE& dae) : daeURIResolver(dae) {}

  daeElement* resolveElement(const daeURI& uri) override {
    const std::string& reference = uri.originalStr();
    if (reference.empty()) return nullptr;
    if (reference[0] != '#') {
      Report("Import", "reference \"%s\" points outside the document: not followed",
             reference.c_str());
      return nullptr;
    }
    daeElement* container = uri.getContainer();
    daeDocument* document = container != nullptr ? container->getDocument() : nullptr;
    if (document == nullptr || reference.size() < 2) return nullptr;
    return dae->getDatabase()->idLookup(reference.substr(1), document);
  }
  daeString getName() override { return "SameDocumentResolver"; }
};

void UseSameDocumentResolver(DAE& dae) {
  daeTArray<daeURIResolver*>& resolvers = dae.getURIResolvers().list();
  for (size_t i = 0; i < resolvers.getCount(); ++i) delete resolvers[i];
  resolvers.clear();
  resolvers.append(new SameDocumentResolver(dae));
}

// Routes libxml2's generic messages of this thread to the log while it
// lives.
class ScopedLibxmlMessages {
 public:
  ScopedLibxmlMessages() : previous_(xmlGenericError), previousContext_(xmlGenericErrorContext) {
    xmlSetGenericErrorFunc(nullptr, &CollectLibxmlMessage);
  }
  ~ScopedLibxmlMessages() {
    if (!libxmlLine.empty()) {
      Report("Import", "libxml2: %s", libxmlLine.c_str());
      libxmlLine.clear();
    }
    xmlSetGenericErrorFunc(previousContext_, previous_);
  }
  ScopedLibxmlMessages(const ScopedLibxmlMessages&) = delete;
  ScopedLibxmlMessages& operator=(const ScopedLibxmlMessages&) = delete;

 private:
  xmlGenericErrorFunc previous_;
  void* previousContext_;
};

// Whether the document's type declaration declares entities. COLLADA
// needs none, and the object model library expands entity references in
// element text without limit (an exponential entity expansion would not
// end), so such documents are refused before they are read. Only the
// prolog is parsed: the declarations come before the first element.
bool DeclaresEntities(const std::string& text) {
  xmlTextReaderPtr reader =
      xmlReaderForMemory(text.data(), static_cast<int>(text.size()), "", nullptr,
                         XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (reader == nullptr) return false;
  while (xmlTextReaderRead(reader) == 1 &&
         xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT) {
  }
  // Asking for the document keeps the reader from freeing it.
  xmlDocPtr document = xmlTextReaderCurrentDoc(reader);
  const bool declares =
      document != nullptr && document->intSubset != nullptr &&
      (document->intSubset->entities != nullptr || document->intSubset->pentities != nullptr);
  xmlFreeTextReader(reader);
  if (document != nullptr) xmlFreeDoc(document);
  return declares;
}

}  // namespace

void Report(const char* where, const char* format, ...) {
  char message[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof(message), format, args);
  va_end(args);
  native::Log("## dav::collada::%s - %s\n", where, message);
}

std::string IdOf(daeElement* element) {
  return element != nullptr ? Text(element->getID()) : std::string();
}

std::string AttributeOf(daeElement* element, const char* name) {
  if (element == nullptr || !element->hasAttribute(name)) return std::string();
  return element->getAttribute(name);
}

std::vector<daeElement*> ChildrenNamed(daeElement* element, std::string_view name) {
  std::vector<daeElement*> found;
  if (element == nullptr) return found;
  daeTArray<daeElementRef> children = element->getChildren();
  for (size_t i = 0; i < children.getCount(); ++i) {
    daeElement* child = children[i];
    if (child != nullptr && Text(child->getElementName()) == name) found.push_back(child);
  }
  return found;
}

daeElement* FirstChildNamed(daeElement* element, std::string_view name) {
  if (element == nullptr) return nullptr;
  daeTArray<daeElementRef> children = element->getChildren();
  for (size_t i = 0; i < children.getCount(); ++i) {
    daeElement* child = children[i];
    if (child != nullptr && Text(child->getElementName()) == name) return child;
  }
  return nullptr;
}

bool ToFiniteFloat(double value, float* out) {
  if (!std::isfinite(value) || std::fabs(value) > static_cast<double>(FLT_MAX)) return false;
  *out = static_cast<float>(value);
  return true;
}

math::Matrix4x4 ConvertMatrix(const float values[16]) {
  // Rx(+90) and Rx(-90) with their exact entries.
  static const math::Matrix4x4 kUp =
      math::Matrix4x4::FromRows({1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f},
                                {0.0f, -1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f});
  static const math::Matrix4x4 kDown =
      math::Matrix4x4::FromRows({1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f, 0.0f},
                                {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f});
  math::Matrix4x4 transposed;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) transposed(row, column) = values[column * 4 + row];
  }
  return math::Matrix4x4::Multiply(math::Matrix4x4::Multiply(kUp, transposed), kDown);
}

daeElement* Resolve(const daeURI& uri) { return uri.getElement(); }

bool CheckAuthoringTool(dom::domCOLLADA* root) {
  if (root == nullptr) return false;
  dom::domAsset* asset = root->getAsset();
  if (asset == nullptr) return true;
  const dom::domAsset::domContributor_Array& contributors = asset->getContributor_array();
  for (size_t i = 0; i < contributors.getCount(); ++i) {
    dom::domAsset::domContributor::domAuthoring_tool* tool = contributors[i]->getAuthoring_tool();
    if (tool != nullptr && Text(tool->getValue()) == kRefusedAuthoringTool) {
      Report("CheckAuthoringTool", "documents of \"%s\" are not imported", kRefusedAuthoringTool);
      return false;
    }
  }
  return true;
}

Scene* ImportDocument(dom::domCOLLADA* root, bool weld) {
  if (!CheckAuthoringTool(root)) return nullptr;
  AnimationGroupList groups;
  ReadAnimationGroups(root, &groups);

  dom::domCOLLADA::domScene* sceneElement = root->getScene();
  if (sceneElement == nullptr) {
    Report("ImportDocument", "the document has no <scene>");
    return nullptr;
  }
  dom::domInstanceWithExtra* instance = sceneElement->getInstance_visual_scene();
  if (instance == nullptr) {
    Report("ImportDocument", "<scene> instantiates no visual scene");
    return nullptr;
  }
  auto* visualScene = daeSafeCast<dom::domVisual_scene>(Resolve(instance->getUrl()));
  if (visualScene == nullptr) {
    Report("ImportDocument", "visual scene \"%s\" is not in the document",
           instance->getUrl().originalStr().c_str());
    return nullptr;
  }

  auto* scene = new Scene(IdOf(visualScene));
  try {
    const dom::domNode_Array& nodes = visualScene->getNode_array();
    for (size_t i = 0; i < nodes.getCount(); ++i) {
      ImportNode(scene, nullptr, nodes[i], weld, &groups);
    }
    scene->RebuildAnimationBounds();
  } catch (...) {
    Scene::DeleteLater(scene);
    throw;
  }
  return scene;
}

Scene* Import(const uint8_t* data, size_t size, bool weld) {
  if (data == nullptr || size == 0) {
    Report("Import", "no document (%zu bytes)", size);
    return nullptr;
  }
  // The library reads the document as a C string: a NUL byte would end it
  // early and leave the rest unread.
  std::string text(reinterpret_cast<const char*>(data), size);
  const size_t nul = text.find('\0');
  if (nul != std::string::npos) {
    Report("Import", "the document holds a NUL byte at offset %zu", nul);
    return nullptr;
  }

  if (text.size() > static_cast<size_t>(INT_MAX)) {
    Report("Import", "the document of %zu bytes is too large", text.size());
    return nullptr;
  }

  std::lock_guard<std::mutex> lock(ImportMutex());
  InstallProcessHooks();
  ScopedLibxmlMessages messages;
  if (DeclaresEntities(text)) {
    Report("Import", "the document declares XML entities: not imported");
    return nullptr;
  }
  try {
    DAE dae(nullptr, nullptr, kSpecVersion);
    daeURIResolver::setAutoLoadExternalDocuments(false);
    UseSameDocumentResolver(dae);
    auto* root = static_cast<dom::domCOLLADA*>(dae.openFromMemory("", text.c_str()));
    if (root == nullptr) {
      Report("Import", "the document could not be read");
      return nullptr;
    }
    return ImportDocument(root, weld);
  } catch (const std::exception& e) {
    Report("Import", "import stopped: %s", e.what());
    return nullptr;
  }
}

}  // namespace dav::collada
