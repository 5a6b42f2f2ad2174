#pragma once
// The movie source the program decodes movie files with: one Reel player
// of the movie library (streamed from the data folder through the
// program's binder). The library steps every player once per frame in the
// middleware server step (MwCore::ExecuteServer); the source fetches the
// due frame, copies its planes into buffers of its own and gives the
// frame back at once.

#include <cstddef>
#include <memory>
#include <string>

#include "common/source/system/movie/movieplayer.h"

namespace Movie {

// A source for the file at `path` (below the data folder); null, after
// one diagnostic, when the movie library is not running, the file is
// missing or the path is too long for the library.
std::unique_ptr<Source> OpenReelSource(const std::string& path);
// A source for a movie in the caller's memory (valid while it plays), not
// streamed; null, after one diagnostic, without data or movie library.
std::unique_ptr<Source> OpenReelMemorySource(const std::string& name, const void* data,
                                             size_t size);

}  // namespace Movie
