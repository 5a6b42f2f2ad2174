#pragma once
// The resident common data of the layout screens: the "messagestring" text
// table and the common layout package "data/layout/common/
// commonlayout_static.pkd", loaded once at start-up and kept for the run.

namespace CommonDataManager {

inline constexpr const char* kCommonLayoutPath = "data/layout/common/commonlayout_static.pkd";
inline constexpr const char* kCommonLayoutName = "commonlayout_static";

// Loads the text table and the package (registered as a resident package
// of the global layout manager). A missing package is reported; start-up
// goes on without it. Returns true when both are there.
bool Initialize();
// Frees what Initialize loaded; safe when it never ran.
void Release();

}  // namespace CommonDataManager
