#pragma once
// The FFmpeg functions the user-music reader calls, resolved from the
// FFmpeg shared libraries when the first music file is opened instead of
// being linked into the program: the game starts without mapping FFmpeg
// and its many codec libraries, and a machine without them loses only the
// player's own music.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include <string>

namespace Sound {

struct FfmpegFunctions {
#define TAVIS_FFMPEG_FUNCTION(name) decltype(&::name) name = nullptr;
#include "common/source/system/sound/ffmpegfunctions.inc"
#undef TAVIS_FFMPEG_FUNCTION
};

// The sonames of the four libraries, in the order they are loaded.
struct FfmpegLibraryNames {
  const char* avutil;
  const char* swresample;
  const char* avcodec;
  const char* avformat;
};

// The sonames of the FFmpeg the program was built against (their major
// versions come from the headers it was compiled with).
const FfmpegLibraryNames& BuiltFfmpegLibraryNames();

// Loads the libraries and resolves every function; false, with a
// sentence naming the library or function that is missing in *error,
// when any of them fails (the functions are then all null).
bool LoadFfmpegFunctions(const FfmpegLibraryNames& names, FfmpegFunctions* functions,
                         std::string* error);

// The process's table, loaded from the built sonames on the first call
// (from any thread; later calls wait for the first). Null when FFmpeg is
// missing: that is logged once, on the first call.
const FfmpegFunctions* GetFfmpegFunctions();

}  // namespace Sound
