#pragma once
// The game's movie player: one object per movie on screen. It drives a
// movie source through its status machine (header, prepare, start, play,
// end), routes the movie's two audio tracks to the game's volumes by the
// kind of movie, turns each due frame into three 8-bit plane textures
// (Y, and U and V at half size) and draws the current frame as a sprite
// on the 2-D layer, or binds it to a caller's sprite. It mutes itself
// while the game window is not in the foreground. Screens own one player
// each and call Update and Draw once per frame; main thread only.
//
// The source is what decodes the file: by default a Reel player of the
// movie library (reelsource.h), streamed from the data folder. A movie
// that is missing or cannot be decoded is said once, and the player then
// behaves as a movie that ended (not preparing, not playing, IsError), so
// screens go on with what follows. Tests install a source factory of
// their own (SetSourceFactory).

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace File {
class Handle;
}  // namespace File

namespace dav {
class Sprite;
class Sprite3d;
class Texture;
}  // namespace dav

namespace Movie {

// Status of a movie source.
enum Status : int32_t {
  kStop = 0,
  kDecodingHeader = 1,
  kHeaderDecoded = 2,
  kPreparing = 3,
  kReady = 4,
  kPlaying = 5,
  kPlayEnd = 6,
  kError = 7,
};

// What the header of a movie says.
struct MovieInfo {
  int32_t width = 0;  // decoded picture
  int32_t height = 0;
  int32_t displayWidth = 0;  // the part of the picture that is shown
  int32_t displayHeight = 0;
  uint32_t totalFrames = 0;
  // Frames per second times 1000 (29970 for 29.97).
  uint32_t frameRate1000 = 0;
  // 1: planar YUV 4:2:0; other codecs give no picture.
  int32_t codecType = 0;
  // Alpha streams (0 or 1): each frame then has an alpha plane of the
  // picture's size.
  int32_t alphaStreams = 0;
};

// One decoded frame, valid until the source's next call.
struct Frame {
  int32_t number = -1;
  // Y, U, V and alpha planes with their row pitches in bytes (alpha null
  // without an alpha stream).
  std::array<const uint8_t*, 4> planes{};
  std::array<int32_t, 4> pitches{};
};

// The decoding side of one player.
class Source {
 public:
  virtual ~Source() = default;
  virtual Status GetStatus() const = 0;
  // Status 1, then 2 once the header is read.
  virtual void DecodeHeader() = 0;
  virtual MovieInfo GetMovieInfo() const = 0;
  // Audio tracks and volumes chosen when the header has been read (a sub
  // track of -1: none; track 100: the first track present).
  virtual void SetAudio(int32_t mainTrack, float mainVolume, int32_t subTrack, float subVolume) = 0;
  // Status 3, then 4 once buffered.
  virtual void Prepare() = 0;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  // One decoding step (once per player update).
  virtual void Execute() = 0;
  // The frame due now, if any; it stays held until ReleaseFrame.
  virtual bool FetchFrame(Frame* frame) = 0;
  virtual void ReleaseFrame() = 0;
  // The play position in seconds.
  virtual double GetTime() const = 0;
  virtual void SetVolume(float volume) = 0;
  virtual void SetSubAudioVolume(float volume) = 0;

  // Manual timing: the movie's clock advances only through
  // AdvanceManualTimer, 1/30 second a step.
  virtual void SetManualTiming(bool /*manual*/) {}
  virtual void AdvanceManualTimer() {}
  // The next decoded frame, due or not: 1 with its number; 0 none yet
  // (pictures are still being decoded); -1 none can be produced now.
  virtual int DescribeFrame(int32_t* /*number*/) { return -1; }
  // Gives back the described frame unseen.
  virtual void DiscardFrame() {}
  // The described frame's planes (it stays with the source; the next
  // FetchFrame takes it).
  virtual bool CopyDescribedFrame(Frame* /*frame*/) { return false; }
  // One decoding step on the caller's thread (a seek waits on it).
  virtual void Step() {}
  // Stops and waits (bounded) until the source has stopped.
  virtual void StopAndWait() { Stop(); }
};

// Opens the source of a movie file; null (after printing why) when the
// movie cannot be played.
using SourceFactory = std::function<std::unique_ptr<Source>(const std::string& path)>;
// Opens the source of a movie in the caller's memory (which must stay
// valid while it plays); null (after printing why) when it cannot play.
using MemorySourceFactory =
    std::function<std::unique_ptr<Source>(const std::string& name, const void* data, size_t size)>;
// Installs a factory; null puts the built-in one back.
void SetSourceFactory(SourceFactory factory);
void SetMemorySourceFactory(MemorySourceFactory factory);

// Movie kinds by the stem of the movie name (case-sensitive prefixes):
// 0 "EVBTL000..." (music and effect volumes), 2 other "EVBTL"/"EVCPT"
// (first track, effect volume), 1 eight characters beginning 'G' or 'g'
// (effect and voice volumes), 3 anything else (first track, effect
// volume).
int GetMovieKind(const std::string& name);

class Player {
 public:
  // The screen centre of the design area.
  static constexpr float kDefaultX = 960.0f;
  static constexpr float kDefaultY = 540.0f;

  // `manualTiming`: the movie advances only through Seek (billboards of
  // battle scenes: 1/30 second a frame step). `callerBuffer` is kept for
  // the caller-side frame buffer mode, which no screen uses.
  explicit Player(bool manualTiming = false, bool callerBuffer = false);
  virtual ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Resets, opens the source for the file and prepares it (header, start
  // requested). `wholeFile` reads the file into memory first (through the
  // file layer; the bytes live until the next Open or the destructor).
  void Open(const std::string& path, bool wholeFile = false);
  // Resets and opens a movie in the caller's memory (valid while it
  // plays) under `name` (which chooses its kind): buffered, not started
  // until Start.
  void OpenMemory(const std::string& name, const void* data, size_t size);
  // Open, then buffered but not started until Start.
  void Play(const std::string& path, bool wholeFile = false);
  // Requests playback; an idle player (stopped, or at the movie's end)
  // prepares the same movie again from its beginning.
  void Start();
  // Stops the source; the frame sets are kept (Draw still shows the last
  // frame).
  void Stop();
  // Stop, waiting until the source has stopped.
  void StopImmediately();
  // Stops, frees the frame textures and forgets the current frame.
  void Reset();
  // While playing: moves on to the frame (never back; past the last frame
  // stops at the last), advancing a manual clock by the frames stepped,
  // and shows it. Bounded: a frame that does not come gives up the seek.
  void Seek(int32_t frame);
  // Advances the status machine, applies the window mute and fetches the
  // frame due; false while idle or after an error. A movie on its own clock
  // that neither changes status nor shows a new frame for the stall limit
  // of updates is given up like a decoding error (one log line).
  bool Update();
  // The stall limit (default 30 s, far beyond any pause of a loaded
  // machine); returns the previous one.
  static std::chrono::milliseconds SetStallLimit(std::chrono::milliseconds limit);
  // Draws the current frame on the 2-D layer at the player's priority,
  // position (the frame's centre) and scale.
  void Draw();

  void SetMainVolume(float volume);
  void SetSubVolume(float volume);
  void SetPriority(int32_t priority) { priority_ = priority; }
  void SetPosition(float x, float y) {
    x_ = x;
    y_ = y;
  }
  void SetScale(float x, float y) {
    scaleX_ = x;
    scaleY_ = y;
  }
  // Scales the picture to fill a screen of this size with its aspect kept,
  // centred on it (until the movie's size is known, only centred).
  void FitToScreen(float width, float height);
  float GetScaleX() const { return scaleX_; }
  float GetScaleY() const { return scaleY_; }

  // The source reported a decoding error (the player then gave it up).
  bool IsError() const;
  bool IsStopped() const;
  // A start request, or the source decoding the header up to playing; at
  // the end, until the last uploaded frame has been drawn once.
  bool IsPlaying() const;
  // A prepare request, or the source at status 1 to 3.
  bool IsPreparing() const;
  Status GetStatus() const;

  uint32_t GetTotalFrames() const { return info_.totalFrames; }
  // Frames per second (0 before the header).
  float GetFrameRate() const { return static_cast<float>(info_.frameRate1000) / 1000.0f; }
  // The play position in seconds (0 without a source).
  float GetTime() const;
  int32_t GetCurrentFrame() const { return currentFrame_; }
  int GetKind() const { return kind_; }
  // The movie name as prepared (the path of an opened file).
  const std::string& GetName() const { return name_; }
  const MovieInfo& GetMovieInfo() const { return info_; }
  float GetMainVolume() const { return mainVolume_; }
  float GetSubVolume() const { return subVolume_; }

  // Puts the current frame's planes and display rectangle on a sprite;
  // false when no frame has been decoded.
  bool BindFrameToSprite(dav::Sprite* sprite);
  bool BindFrameToSprite3d(dav::Sprite3d* sprite);
  // The Y plane texture of the current frame (null without one).
  dav::Texture* GetCurrentTexture(int plane) const;

 protected:
  virtual void OnPrepare() {}
  virtual void OnStop() {}
  virtual void OnFrame() {}
  virtual void OnCaption(int32_t* /*priority*/) {}
  virtual void OnDrawFrame() { frameDrawn_ = true; }

 private:
  struct FrameSet {
    // Y, U, V and alpha.
    std::array<std::unique_ptr<dav::Texture>, 4> textures;
    int32_t displayWidth = 0;
    int32_t displayHeight = 0;
  };

  void Prepare(const std::string& name);
  Status UpdateState();
  void OnHeaderDecoded();
  void CreateTextures();
  void ReleaseTextures();
  void FetchFrame();
  void Upload(const Frame& frame);
  void ApplyWindowMute();
  void SeekTo(int32_t target);
  // A fixed-step run: waits (bounded) until the source's status has
  // reached `target` (or failed). A request the source has not taken up
  // yet still reads the status before it: that is waited through too.
  void AwaitStatus(Status target);
  // A fixed-step run: the frame due at this update is decoded and shown.
  void StepFixed();
  void AttachSource(std::unique_ptr<Source> source);
  bool GiveUpIfStalled(Status status);

  std::unique_ptr<Source> source_;
  // The bytes of a movie loaded whole (Open with wholeFile).
  std::unique_ptr<File::Handle> file_;
  bool manualTiming_ = false;
  // Clocked by the run's fixed frame step (the frames it has played).
  bool fixedStep_ = false;
  uint64_t fixedFrames_ = 0;
  MovieInfo info_;
  std::array<FrameSet, 3> sets_;
  int nextSet_ = 0;
  int drawSet_ = -1;
  bool frameDrawn_ = false;
  int32_t priority_ = 0;
  float x_ = kDefaultX;
  float y_ = kDefaultY;
  float scaleX_ = 1.0f;
  float scaleY_ = 1.0f;
  int headerState_ = 0;  // 0 idle, 1 requested, 2 waiting, 3 set up
  bool startRequest_ = false;
  int prepareState_ = 0;  // 0 none, 1 requested, 2 waiting for ready
  int32_t currentFrame_ = -1;
  std::string name_;
  std::string path_;
  int kind_ = 3;
  float mainVolume_ = 1.0f;
  float subVolume_ = 1.0f;
  bool muted_ = false;
  bool failed_ = false;
  // The stall watch: the status and frame last seen, since when, and the
  // time of the last update.
  Status watchedStatus_ = kStop;
  int32_t watchedFrame_ = -1;
  std::chrono::steady_clock::time_point progressAt_{};
  std::chrono::steady_clock::time_point updatedAt_{};
};

}  // namespace Movie
