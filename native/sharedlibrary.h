#pragma once
// Shared libraries loaded while the program runs, for features that only
// some sessions use: the program starts without mapping them and their
// own dependencies, and a missing library disables only that feature.
//
// A library, once loaded, stays loaded until the process ends (its code
// may still be referenced by objects it handed out).

#include <string>

namespace native {

// Loads the library by its file or soname (searched like the libraries the
// program links) with every symbol bound at once. Null when it cannot be
// loaded; *error (when given) then says why.
void* LoadSharedLibrary(const char* name, std::string* error);

// The address of a function or variable of a loaded library; null when
// the library has no such symbol, with the reason in *error (when given).
void* FindSharedLibrarySymbol(void* library, const char* symbol, std::string* error);

// FindSharedLibrarySymbol stored as a function pointer of the slot's type;
// false (and the slot null) when the library has no such symbol.
template <typename Function>
bool FindSharedLibraryFunction(void* library, const char* symbol, Function* slot,
                               std::string* error) {
  *slot = reinterpret_cast<Function>(FindSharedLibrarySymbol(library, symbol, error));
  return *slot != nullptr;
}

}  // namespace native
