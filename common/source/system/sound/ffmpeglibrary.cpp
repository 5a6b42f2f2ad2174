#include "common/source/system/sound/ffmpeglibrary.h"

#include <libavutil/macros.h>

#include <iterator>

#include "native/log.h"
#include "native/sharedlibrary.h"

namespace Sound {

const FfmpegLibraryNames& BuiltFfmpegLibraryNames() {
  // FFmpeg's sonames carry the major version of each library.
  static const FfmpegLibraryNames names{
      "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
      "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
      "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
      "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)};
  return names;
}

bool LoadFfmpegFunctions(const FfmpegLibraryNames& names, FfmpegFunctions* functions,
                         std::string* error) {
  *functions = FfmpegFunctions{};
  const char* const order[] = {names.avutil, names.swresample, names.avcodec, names.avformat};
  void* libraries[std::size(order)] = {};
  for (size_t i = 0; i < std::size(order); ++i) {
    std::string reason;
    libraries[i] = native::LoadSharedLibrary(order[i], &reason);
    if (libraries[i] == nullptr) {
      *error = std::string("cannot load ") + order[i] + ": " + reason;
      return false;
    }
  }
  FfmpegFunctions found;
  // Each function is looked up in every library, so it does not matter
  // which of them (or which of their dependencies) defines it.
  auto resolve = [&](const char* symbol, auto& slot) {
    for (void* library : libraries) {
      if (native::FindSharedLibraryFunction(library, symbol, &slot, nullptr)) return true;
    }
    *error = std::string("no function ") + symbol + " in the FFmpeg libraries";
    return false;
  };
#define TAVIS_FFMPEG_FUNCTION(name) \
  if (!resolve(#name, found.name)) return false;
#include "common/source/system/sound/ffmpegfunctions.inc"
#undef TAVIS_FFMPEG_FUNCTION
  *functions = found;
  return true;
}

const FfmpegFunctions* GetFfmpegFunctions() {
  static const FfmpegFunctions* const functions = []() -> const FfmpegFunctions* {
    static FfmpegFunctions loaded;
    std::string error;
    if (!LoadFfmpegFunctions(BuiltFfmpegLibraryNames(), &loaded, &error)) {
      native::Log(
          "## UserMusicReader - FFmpeg を読み込めません。ユーザー音楽は再生されません (%s)\n",
          error.c_str());
      return nullptr;
    }
    // What stops a file is reported through our own log; the library's own
    // messages (on every damaged frame, while probing) stay quiet.
    loaded.av_log_set_level(AV_LOG_QUIET);
    return &loaded;
  }();
  return functions;
}

}  // namespace Sound
