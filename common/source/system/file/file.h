#pragma once
// File requests: every file the game reads from its data folder comes
// through a File::Handle and the one File::Manager.
//
// A caller opens a handle on a path relative to the data root, asks it to
// read (the whole file or a range, into a buffer of the layer's own or one
// the caller supplies) and then polls it with wait(false), or waits with
// wait(true), which keeps the frame alive (WaitFrame) meanwhile. The read
// runs on the "File Manager" thread, which serves requests in arrival order
// through the middleware file system: the path is bound once to the
// program's binder and loaded by a middleware loader whose job runs on the
// file-access device thread.
//
// After a successful load the caller may ask the handle to recognise an
// archive in the bytes (detectArchive): a zip image, a texture dictionary
// or a PKD package, by the first 32-bit word and the file extension. The
// archive view reads the handle's bytes in place; the bytes stay the
// handle's.
//
// Paths: relative to the data root (MwCore::Fs::GetRootPath, "./", so the
// program's folder when it runs there); '/' and '\' both separate folders;
// letter case counts. An absolute path, a drive or device prefix (any ':'),
// or a ".." component is refused, so data can never name a file outside
// the data folder.
//
// Buffers the layer allocates come from Memory::Alloc; a buffer a caller
// takes over (getData(true), LoadFileSync, LoadWholeFileSync) is released
// with File::FreeBuffer.
//
// Threads: a handle is used by one thread at a time (normally the main
// thread). The completion callback runs on the "File Manager" thread. The
// request state becomes 2 or 3 only after the callback has returned, and
// the file thread never touches the handle after writing it, so a poller
// that sees the end of a request may close or destroy the handle at once.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/source/system/file/txd.h"
#include "common/source/system/file/zip.h"

namespace File {

using Callback = void (*)(uintptr_t userValue);

// Archive kinds reported by Handle::detectArchive.
enum ArchiveType : int32_t {
  kArchiveNone = 0,
  kArchiveZip = 1,
  kArchivePkd = 2,
  kArchiveTxd = 3,
};

namespace Interface {

// A view over an archive image loaded by a handle. The view never owns the
// image; zip views own only the entry data they inflate.
class Base {
 public:
  explicit Base(int32_t type) : type_(type) {}
  virtual ~Base() = default;
  Base(const Base&) = delete;
  Base& operator=(const Base&) = delete;

  // True when the bytes are accepted as this kind of archive.
  virtual bool open(const uint8_t* data, size_t size) = 0;
  virtual void close() {}

  int32_t getType() const { return type_; }

 private:
  int32_t type_;
};

// A zip image; every image is accepted (damaged parts just give fewer
// entries).
class Zip : public Base {
 public:
  Zip() : Base(kArchiveZip) {}
  ~Zip() override { handle_.close(); }
  bool open(const uint8_t* data, size_t size) override;
  void close() override { handle_.close(); }
  ::Zip::Handle& getHandle() { return handle_; }

 private:
  ::Zip::Handle handle_;
};

// A texture dictionary; read like a zip image.
class Txd : public Base {
 public:
  Txd() : Base(kArchiveTxd) {}
  ~Txd() override { handle_.close(); }
  bool open(const uint8_t* data, size_t size) override;
  void close() override { handle_.close(); }
  ::Txd::Handle& getHandle() { return handle_; }

 private:
  ::Txd::Handle handle_;
};

// A PKD package: accepted when its header checks out; keeps the image.
class Pkd : public Base {
 public:
  Pkd() : Base(kArchivePkd) {}
  bool open(const uint8_t* data, size_t size) override;
  const uint8_t* getImage() const { return image_; }
  size_t getImageSize() const { return imageSize_; }

 private:
  const uint8_t* image_ = nullptr;
  size_t imageSize_ = 0;
};

}  // namespace Interface

class Manager;

// One file request.
class Handle {
 public:
  // Buffer size of the full path, terminator included.
  static constexpr size_t kPathCapacity = 1024;

  enum State : int32_t {
    kIdle = 0,
    kLoading = 1,  // queued or being read
    kDone = 2,
    kError = 3,
  };

  Handle();
  // Runs close.
  ~Handle();
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  // Closes, then takes the path (relative to the data root) and binds it.
  // False, with the handle left idle and unbound, for a null path, a path
  // too long for the path buffer once the root is put in front, and a path
  // that leaves the data folder. A path that exists nowhere still opens
  // (its reads then fail).
  bool open(const char* path);

  // Queues a read of size bytes from offset (size 0: the whole file from
  // offset). A request still loading is cancelled first; a buffer the
  // handle owns is released. A non-null buffer (at least size bytes, so
  // size must then be given) is filled instead of a buffer of the handle's
  // own and is never freed by the handle. The callback set with
  // setCallback runs on the file thread when the read has ended.
  void read(uint32_t offset = 0, uint32_t size = 0, void* buffer = nullptr);

  // True while the request is queued or loading. With block, runs idle
  // frames (WaitFrame) until it has ended and returns false.
  bool wait(bool block);

  // Cancels a request still loading, releases a buffer the handle owns,
  // deletes the archive view and releases the binding. The handle is idle
  // and may be opened again.
  void close();

  // The loaded bytes: null before a read and after a failed one (a caller
  // buffer stays set). With detach the caller takes them over
  // (detachData).
  uint8_t* getData(bool detach = false);
  // Waits (WaitFrame) while the request is loading, then forgets the
  // bytes without freeing them: the caller owns them and frees them with
  // File::FreeBuffer (a caller buffer stays the caller's, as ever).
  uint8_t* detachData();

  // Recognises an archive in the bytes of a successful read and attaches
  // its view; returns the ArchiveType attached (kArchiveNone when none).
  // A view attached before is deleted first. The view reads the handle's
  // bytes in place: a caller who detaches them keeps them alive while the
  // view is in use.
  int32_t detectArchive();
  // The zip handle of the view when a zip is attached, else null.
  ::Zip::Handle* getZip();
  // The dictionary of the view when a texture dictionary is attached.
  ::Txd::Handle* getTxd();
  // The package image when a PKD view is attached, else null.
  const uint8_t* getPkd() const;
  Interface::Base* getArchive() const { return archive_.get(); }
  // Closes and deletes the archive view; the loaded bytes stay.
  void closeArchive();

  // Completion function and its argument for the following reads (null
  // for none). The function runs on the "File Manager" thread; inside it
  // getState() is still kLoading and getResult() tells the outcome. It may
  // read the handle's data and size, and may close, re-read or destroy its
  // own handle (the file thread then leaves the handle alone).
  void setCallback(Callback callback, uintptr_t userValue);

  // Request state (State). Once it reads kDone or kError the data, size
  // and result are final.
  int32_t getState() const { return state_.load(std::memory_order_acquire); }
  // Outcome of the last read that ended: kDone or kError (kIdle before
  // any). Already set when the completion callback runs.
  int32_t getResult() const { return result_; }
  // Read offset, and the size: the size asked for until the read ends,
  // then the bytes really loaded (0 after a failed read).
  uint32_t getOffset() const { return offset_; }
  uint32_t getSize() const { return size_; }
  // The full path (data root + relative path); empty when not open.
  const char* getPath() const { return path_; }
  uint32_t getBinderId() const { return binderId_; }
  bool isCallerBuffer() const { return callerBuffer_ != 0; }

 private:
  friend class Manager;

  // Frees a buffer of the handle's own; forgets the data either way.
  void releaseBuffer();

  char path_[kPathCapacity] = {};
  uint8_t* data_ = nullptr;
  uint32_t offset_ = 0;
  uint32_t size_ = 0;
  Callback callback_ = nullptr;
  uintptr_t userValue_ = 0;
  std::atomic<int32_t> state_{kIdle};
  int32_t result_ = kIdle;
  uint8_t callerBuffer_ = 0;
  uint32_t binderId_ = 0;
  std::unique_ptr<Interface::Base> archive_;
};

// The process-wide request service and its "File Manager" thread.
class Manager {
 public:
  Manager() = delete;

  static constexpr const char* kThreadName = "File Manager";
  static constexpr int kThreadPriorityClass = 2;  // normal

  // Creates the worker thread (start-up, after the middleware). Nothing
  // when already started.
  static void Start();
  // Drops the queued requests (they return to idle), lets the read in
  // flight finish, joins and destroys the thread (shutdown). Nothing when
  // not started.
  static void Stop();
  static bool IsStarted();

  // Binds the handle's path through the program's binder, sharing one
  // binding between handles on the same path. False, with a message, when
  // the bind fails (the handle keeps binder id 0 and its reads fail).
  static bool Open(Handle* handle);
  // Gives back the handle's share of its binding; the last one unbinds.
  static void Close(Handle* handle);
  // Queues a read (the handle's offset, size and buffer are set up). A
  // handle already queued or loading stays where it is. Before Start and
  // after Stop the read fails at once (state kError).
  static void Request(Handle* handle);
  // While the frame loop holds loads (dav::AreLoadsHeld) a request is held until
  // ReleaseHeld, which the frame loop calls between frames and a
  // synchronous wait calls as it begins: a read asked for in a frame never
  // ends within that frame, so every run sees it end at the same frame.
  static void ReleaseHeld();
  // Cancels one request, or every one when handle is null (soft reset):
  // queued requests leave the queue and return to idle; a read in flight
  // is waited for (PumpServices runs meanwhile) and the buffer it filled is
  // freed unless it is a caller buffer. The request mutex is not held
  // while waiting.
  static void Cancel(Handle* handle);

  // Prints every path the thread reads ("Reading file - ..."). Off.
  static void SetTrace(bool on);

  // Number of queued requests (not counting the one in flight).
  static size_t GetQueuedCount();
  // Requests queued or in flight (its completion callback included).
  static size_t GetOutstandingCount();
  // Number of distinct paths bound at the moment.
  static size_t GetBoundPathCount();

 private:
  static void LoadThread(void* user);
  // Runs one request: bind status, size, buffer, loader. Returns true when
  // the load completed; the handle's size then holds the loaded bytes.
  static bool LoadThroughMw(Handle* handle);
};

// Reads a range of the file (size 0: to its end) and waits for it with
// idle frames. Returns the bytes (the caller's buffer when one was given,
// else a new buffer the caller frees with FreeBuffer) or null on any
// failure. outSize, when not null, receives the bytes loaded (0 on
// failure).
uint8_t* LoadFileSync(const char* path, uint32_t offset, uint32_t size, void* buffer = nullptr,
                      uint32_t* outSize = nullptr);
// The whole file into a new buffer; outSize receives its size on success.
uint8_t* LoadWholeFileSync(const char* path, uint32_t* outSize = nullptr);

// Frees a buffer the file layer handed over; null is ignored.
void FreeBuffer(void* buffer);
// Frees *buffer when not null and clears it.
void FreeBufferAndClear(uint8_t** buffer);

}  // namespace File
