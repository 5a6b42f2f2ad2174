#pragma once
// The common user-interface data of the layout screens, loaded once at
// start-up and kept for the whole run: the "messagestring" text table and
// the common layouts packed in "data/layout/common/commonlayout_static.pkd".
//
// The package's zip entries named in the resident-layout table are
// registered as resident packages of the global layout manager (under the
// layout names the screens look for); the other zip entries are kept as
// in-memory copies that screens add to a manager themselves. The resident
// packages refer into the package image, so Release (which frees it) runs
// after the global manager has released its packages.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace CommonDataManager {

inline constexpr const char* kCommonLayoutPath = "data/layout/common/commonlayout_static.pkd";

// An in-memory copy of a common package: its bytes and its entry name
// (with the extension).
struct DataEntry {
  std::vector<uint8_t> data;
  std::string name;
};

// The layout name a package entry is registered under, or null when the
// entry is not a resident layout.
const char* GetResidentLayoutName(const char* entryName);

// Loads the text table and the package. A missing or damaged package is
// reported; start-up goes on without it. Returns true when both loaded.
bool Initialize();
// Frees what Initialize loaded; safe when it never ran.
void Release();

// The copy of a common package that was not registered as a resident
// layout (first entry of that exact name), or null.
const DataEntry* FindCommonZipData(const char* name);

}  // namespace CommonDataManager
