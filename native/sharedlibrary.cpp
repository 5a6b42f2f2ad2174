#include "native/sharedlibrary.h"

#include <dlfcn.h>

namespace native {
namespace {

// dlerror's text belongs to the calling thread and is cleared by reading.
std::string LastError() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown error";
}

}  // namespace

void* LoadSharedLibrary(const char* name, std::string* error) {
  dlerror();
  void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (library == nullptr && error != nullptr) *error = LastError();
  return library;
}

void* FindSharedLibrarySymbol(void* library, const char* symbol, std::string* error) {
  dlerror();
  void* address = library != nullptr ? dlsym(library, symbol) : nullptr;
  if (address == nullptr && error != nullptr)
    *error = library != nullptr ? LastError() : std::string("no library");
  return address;
}

}  // namespace native
