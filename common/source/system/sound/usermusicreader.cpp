#include "common/source/system/sound/usermusicreader.h"

#include <mpg123.h>

#include <mutex>

#include "native/log.h"

namespace Sound {

struct UserMusicReader::Handle {
  mpg123_handle* mh = nullptr;
  ~Handle() {
    if (mh == nullptr) return;
    mpg123_close(mh);
    mpg123_delete(mh);
  }
};

namespace {

void InitializeLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
}

}  // namespace

std::unique_ptr<UserMusicReader> UserMusicReader::Open(const char* path) {
  if (path == nullptr) return nullptr;
  InitializeLibrary();
  std::unique_ptr<UserMusicReader> reader(new UserMusicReader);
  reader->handle_ = std::make_unique<Handle>();
  int error = MPG123_OK;
  mpg123_handle* mh = mpg123_new(nullptr, &error);
  if (mh == nullptr) return nullptr;
  reader->handle_->mh = mh;
  // Only MPEG frames from the start: no search through other data for
  // something that looks like a frame, no messages of the library's own.
  mpg123_param(mh, MPG123_RESYNC_LIMIT, 0, 0.0);
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  // 16-bit signed output at the file's own rate and channel count.
  mpg123_format_none(mh);
  const long* rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; ++i)
    mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  if (mpg123_open(mh, path) != MPG123_OK) return nullptr;
  long rate = 0;
  int channels = 0, encoding = 0;
  mpg123_frameinfo info{};
  if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK ||
      mpg123_info(mh, &info) != MPG123_OK || info.layer != 3 || rate <= 0 ||
      (channels != 1 && channels != 2))
    return nullptr;
  reader->channels_ = channels;
  reader->rate_ = static_cast<int>(rate);
  return reader;
}

UserMusicReader::~UserMusicReader() = default;

UserMusicReader::Block UserMusicReader::GetNextBlock() {
  if (state_ != kRunning) return {};
  for (;;) {
    off_t frame = 0;
    unsigned char* audio = nullptr;
    size_t bytes = 0;
    const int result = mpg123_decode_frame(handle_->mh, &frame, &audio, &bytes);
    if (result == MPG123_OK) {
      if (bytes == 0) continue;
      return {audio, bytes};
    }
    if (result == MPG123_NEW_FORMAT) {
      // Still 16-bit; the channel count or rate may change within a file.
      long rate = 0;
      int channels = 0, encoding = 0;
      if (mpg123_getformat(handle_->mh, &rate, &channels, &encoding) == MPG123_OK && rate > 0 &&
          (channels == 1 || channels == 2)) {
        rate_ = static_cast<int>(rate);
        channels_ = channels;
      }
      continue;
    }
    if (result == MPG123_DONE) {
      state_ = kEndOfFile;
      return {};
    }
    native::Log("## UserMusicReader - デコードエラー (%s)\n", mpg123_strerror(handle_->mh));
    state_ = kError;
    return {};
  }
}

bool UserMusicReader::Rewind() {
  if (state_ == kError || mpg123_seek(handle_->mh, 0, SEEK_SET) < 0) return false;
  state_ = kRunning;
  return true;
}

}  // namespace Sound
