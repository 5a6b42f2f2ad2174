#pragma once
// What a screen asked for and the data does not hold: a message id its
// string table lacks, a layout node its layout lacks, a texture no loaded
// dictionary has, a file that cannot be read. Each is a fault of the data
// (or of the code that names it); the screen goes on without it, and the
// place that found it logs it in its own words. Every such place also
// reports it here, so that a watcher (tests that walk every screen) can
// fail on it by kind and name.

#include <functional>
#include <string>

namespace AssetReport {

enum class Kind { kTextId, kLayoutNode, kTexture, kFile };

// "text id", "layout node", "texture", "file".
const char* KindName(Kind kind);

// `name` is what was asked for (the id, the node, the texture, the path),
// `where` what asked for it (a table, layout or dictionary; may be empty).
using Observer = std::function<void(Kind kind, const std::string& name, const std::string& where)>;

// The observer (empty: none). Reports come from any thread (the file
// manager reads on its own), one at a time.
void SetObserver(Observer observer);

// Tells the observer, if any; true the first time this kind and name are
// reported (the place that found it logs it then, not at every frame).
// Any thread.
bool Missing(Kind kind, const std::string& name, const std::string& where = {});

}  // namespace AssetReport
