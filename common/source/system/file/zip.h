#pragma once
// Zip archives read in place from a memory image, and the decompression
// pool whose three worker threads copy stored entries and inflate deflated
// ones on demand.
//
// The image is loaded whole by someone else and stays theirs; a
// Zip::Handle lists the entries of its local headers in archive order and
// produces each entry's uncompressed bytes when asked (Handle::load). Every
// read of the image is bounded by the image size given to Handle::open, so
// a cut or lying archive never makes the reader look past its end.
//
// Entry outcome, once busy has cleared after a load:
//   done   - failed clear, loadedSize == the recorded uncompressed size;
//   short  - failed clear, loadedSize below the recorded size: a deflate
//            stream ended early but is whole (its CRC-32 matches), only
//            the size field was too large;
//   failed - failed set: the data could not be produced whole (inflate
//            error, stream longer than recorded, data cut by the end of the
//            image, CRC-32 mismatch, unknown method, a stored entry whose
//            recorded size differs from its stored bytes, a deflated entry
//            whose recorded size no stored data of that length could give,
//            the zip64 size placeholder, no memory, unsafe name). data then
//            holds the loadedSize bytes that were really produced (possibly
//            0), or is null; a failure found from the header alone
//            allocates nothing.
// A buffer the handle allocates always holds the recorded size, and the
// bytes from loadedSize to the end of the buffer (own or the caller's) are
// zero: never stale or uninitialised. The one exception is a zip64 entry:
// its recorded size is only the placeholder, and a caller's buffer is left
// as it was.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Drawing {
struct Texture;
}

namespace Zip {

// The first word of a zip image (its first local header).
inline constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
// Stored names hold at most kMaxNameLength characters plus the NUL.
inline constexpr size_t kMaxNameLength = 63;

// Entry::method values that can be loaded.
inline constexpr int kMethodStored = 0;
inline constexpr int kMethodDeflated = 8;

using Callback = void (*)(uintptr_t userValue);

// One entry of an archive, in archive order.
struct Entry {
  Entry() = default;
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;

  // The entry name without folders, NUL-terminated.
  char name[kMaxNameLength + 1] = {};
  // The uncompressed bytes, or null. Heap memory from Memory::Alloc unless
  // callerBuffer is set.
  uint8_t* data = nullptr;
  // The entry's local header inside the image.
  const uint8_t* header = nullptr;

  // Read from the local header when the archive is opened.
  const uint8_t* stored = nullptr;  // first stored (compressed) byte
  uint32_t storedAvailable = 0;     // stored bytes inside the image (<= compressedSize)
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  uint32_t crc = 0;
  uint16_t method = 0;
  uint16_t flags = 0;
  // Set when the full name has a ".." component; every load fails.
  uint8_t unsafeName = 0;

  // Completion function and its argument, called on the worker thread when
  // the entry's data is ready (before busy clears). Both null after open;
  // the caller sets them before load.
  Callback callback = nullptr;
  uintptr_t userValue = 0;

  // Set from load until the data is ready. The hand-over: the caller reads
  // data, loadedSize and failed only once it has seen busy clear.
  std::atomic<uint8_t> busy{0};
  // Set when data is a buffer the caller supplied (never freed here).
  uint8_t callerBuffer = 0;
  // Result of the last load (see the outcome table above).
  uint8_t failed = 0;
  uint32_t loadedSize = 0;

  // Decompression pool bookkeeping, guarded by the pool mutex.
  uint8_t cancelRequested = 0;
};

// A read-only view of a zip image. Indexes are entry indexes; where all
// entries are meant a negative index is given; an index past the end is
// ignored or gives null, 0 or false.
class Handle {
 public:
  Handle() = default;
  // Runs close.
  virtual ~Handle();
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  // Cancels busy entries, frees the data the handle owns (caller buffers
  // are left alone), empties the table and forgets the image.
  virtual void close();

  // Closes, then lists the entries of the image (imageSize bytes, not
  // owned; it must outlive the handle's use of it). Entries whose stripped
  // name is longer than 63 characters are left out with a message. Returns
  // true when the walk reached the end record; the entries found before a
  // damaged record are kept either way.
  bool open(const void* image, size_t imageSize);

  // Queues entries for decompression. index < 0: every entry (busy ones are
  // cancelled first, own data freed; an entry with a caller buffer is
  // filled into it again). One entry: cancelled when busy, own data freed;
  // a non-null buffer (at least getSize bytes) becomes data and
  // callerBuffer is set, otherwise callerBuffer is cleared.
  void load(int index, void* buffer = nullptr);
  // Frees data that is not a caller buffer and clears it. The entry must
  // not be busy.
  void unload(int index);
  // Clears data without freeing it: ownership passes to whoever took it
  // (release it with Memory::Free).
  void forgetData(int index);
  // The entry's data (null out of range); with detach, forgetData follows.
  // Ask once isBusy says the entry is done.
  uint8_t* getData(int index, bool detach = false);

  // A texture made from the entry's data and its recorded uncompressed
  // size (Drawing::Texture::FromData). Ask once the entry is loaded and no
  // longer busy. Both pointers are null for an index out of range (nothing
  // is made) and for a busy entry; an entry without data gives the
  // texture layer's null-data message.
  Drawing::Texture getTexture(int index);

  // Completion function and argument for the entry's next loads.
  void setCallback(int index, Callback callback, uintptr_t userValue);

  int getCount() const { return static_cast<int>(entries_.size()); }
  // The stored name, or null.
  const char* getName(int index) const;
  // The uncompressed size recorded in the local header, or 0.
  uint32_t getSize(int index) const;
  // The bytes really produced by the last load, or 0.
  uint32_t getLoadedSize(int index) const;
  // True when the last load of the entry failed (see the outcome table).
  bool isFailed(int index) const;
  // Index of the first entry whose name equals name ignoring ASCII case;
  // -1 when none.
  int find(const char* name) const;

  // The busy flag (false out of range). With block, runs idle frames
  // (WaitFrame) while it is set and then returns false.
  bool isBusy(int index, bool block = false);
  // True while any entry is busy; with block, runs idle frames until none
  // is and then returns false.
  bool isAnyBusy(bool block = false);

  // Direct access for the archive kinds built on this one; null out of
  // range.
  Entry* getEntry(int index);
  const Entry* getEntry(int index) const;
  const uint8_t* getImage() const { return image_; }
  size_t getImageSize() const { return imageSize_; }

 protected:
  bool inRange(int index) const { return index >= 0 && index < getCount(); }
  // Clears the last result and queues the entry (not busy, data set up).
  void loadOne(Entry& entry);
  // Frees and clears data unless it is a caller buffer.
  static void releaseOwnData(Entry& entry);

  // The entry table. Its elements never move while the handle is open
  // (the workers hold pointers to queued entries).
  std::vector<Entry> entries_;
  const uint8_t* image_ = nullptr;
  size_t imageSize_ = 0;
};

}  // namespace Zip

// The three decompression threads, one process-wide pool.
namespace DecompressionPool {

inline constexpr int kThreadCount = 3;
inline constexpr const char* kThreadName = "QZ-A_DecompThread";
inline constexpr int kThreadPriorityClass = 4;  // lowest
inline constexpr size_t kThreadStackSize = 16384;

// Starts the worker threads (start-up). Nothing when already started. A
// thread that cannot be created leaves its slot empty; the pool works with
// the threads it has.
void Start();
// Empties the queue, wakes and joins every worker (each finishes the entry
// it runs) and destroys the threads (shutdown). Nothing when not started.
void Stop();

// Marks the entry busy and queues it (the entry must not be busy; its
// data and callerBuffer are set up as Handle::load does). While no worker
// thread runs (before
// Start, after Stop, or when none could be created) the entry is
// decompressed at once on the calling thread instead, so no entry stays
// busy for ever.
// While the frame loop holds loads (dav::AreLoadsHeld) an entry queued is
// held
// until ReleaseHeld, which the frame loop calls between frames and a
// synchronous wait calls as it begins: a decompression asked for in a
// frame never ends within that frame, so every run sees it end at the same
// frame.
void Queue(Zip::Entry* entry);
void ReleaseHeld();

// Cancels one entry, or every entry when null: queued occurrences are
// removed and their busy flag cleared; an entry a worker is running is
// waited for (PumpServices runs meanwhile) and its own data freed. The
// pool mutex is not held while waiting, so the jobs the wait pumps and the
// completion callbacks in flight may queue or cancel entries themselves.
// Call from the main thread.
void Cancel(Zip::Entry* entry);

// Worker threads that exist.
int GetThreadCount();
// Entries queued or being decompressed (their completion callbacks
// included).
size_t GetOutstandingCount();
// True between Start and Stop.
bool IsStarted();

// Decompresses one entry on the calling thread as a worker does: fills
// data, loadedSize and failed and runs the completion callback. Does not
// touch busy.
void Decompress(Zip::Entry* entry);

}  // namespace DecompressionPool
