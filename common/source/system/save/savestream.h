#pragma once
// The byte stream every save image is built in and read from: a cursor over
// one flat buffer with a direction, so one routine per stored object can
// both read and write it (a "serialize" routine moves each field towards
// the object when the stream reads and towards the buffer when it writes).
// All values are little-endian and unaligned, with nothing between them.
//
// The stream knows nothing of files, scrambling or cloud storage. A
// transfer that would go past the capacity is refused: nothing is moved,
// the cursor stays, and the stream remembers the overflow (HasOverflowed),
// so a damaged length field can never lead a reader out of the buffer.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#include "common/source/system/input/keyconfigstream.h"

namespace SaveLoad {

// What an image is (the save type).
enum SavedataType : int32_t {
  kSaveTypeNone = 0,
  kSaveTypeSystem = 1,   // system data: options, key configuration, consent
  kSaveTypeTopMenu = 2,  // main data saved outside the tactical map
  kSaveTypeMap = 3,      // main data saved on the tactical map
  kSaveTypeEndroll = 4,  // main data saved outside the map while the staff roll runs
};

inline constexpr int32_t kSystemDataCapacity = 11264000;
inline constexpr int32_t kMainDataCapacity = 2048000;

// 11,264,000 for save type 1, otherwise 2,048,000.
constexpr int32_t CapacityOf(int32_t saveType) {
  return saveType == kSaveTypeSystem ? kSystemDataCapacity : kMainDataCapacity;
}

// A save image's bytes: pages mapped from the system for the buffer
// alone. Fresh pages are zero, and the system makes a page real only when
// it is first written, so an 11 MB image of which a file read or a save
// writes a part costs only that part, and a buffer that is only read
// stays on the shared zero page. Freeing gives every page back at once (a
// heap block of this size would stay with the process).
struct SaveBufferDeleter {
  size_t size = 0;
  void operator()(uint8_t* bytes) const;
};
using SaveBuffer = std::unique_ptr<uint8_t[], SaveBufferDeleter>;
// `size` zero bytes (at least one byte is mapped, so the answer is never
// null); throws std::bad_alloc when the memory is not there.
SaveBuffer MakeSaveBuffer(size_t size);

class SaveStream {
 public:
  SaveStream() = default;
  ~SaveStream() = default;
  SaveStream(const SaveStream&) = delete;
  SaveStream& operator=(const SaveStream&) = delete;

  // Starts writing a new image: a zero-filled buffer of the type's
  // capacity, owned by the stream; version 0. The buffer is made when it
  // is first needed (GetBuffer or a transfer), so a stream that is never
  // used takes no memory.
  void Create(int32_t saveType);
  // Starts reading an image the caller keeps (at least the type's
  // capacity in bytes); version 0; nothing is allocated.
  void Begin(uint8_t* buffer, int32_t saveType);
  // The same with a buffer the stream takes over.
  void Begin(SaveBuffer buffer, int32_t saveType);
  // Gives the owned buffer away (made first when Create still owes it;
  // null when the stream owns none); the stream has no buffer afterwards.
  SaveBuffer Release();
  // Frees an owned buffer; the stream has no buffer afterwards.
  void Free();

  // The image's bytes (null without a buffer); makes the buffer Create
  // owes.
  uint8_t* GetBuffer() {
    MakeOwedBuffer();
    return start_;
  }
  const uint8_t* GetBuffer() const {
    MakeOwedBuffer();
    return start_;
  }
  // Bytes used so far (cursor - start).
  size_t GetUsed() const { return cursor_; }
  // Bytes from the cursor to the end of the image: the capacity, or the
  // readable length when one is set.
  size_t GetRemaining() const { return HasBuffer() && end_ > cursor_ ? end_ - cursor_ : 0; }
  // The image holds only `length` bytes (a file shorter than the
  // capacity): transfers past them are refused as those past the capacity
  // are, and GetRemaining counts to them. Create and Begin lift it.
  void SetReadableLength(size_t length) { end_ = std::min(length, static_cast<size_t>(capacity_)); }
  int32_t GetCapacity() const { return capacity_; }
  // Back to the start of the buffer; the overflow mark is cleared.
  void Rewind() {
    cursor_ = 0;
    overflowed_ = false;
  }
  // Moves the cursor to a byte offset of the buffer (a place the stream
  // has been before, for a second pass); false, leaving the cursor, beyond
  // the capacity.
  bool Seek(size_t offset) {
    if (!HasBuffer() || offset > static_cast<size_t>(capacity_)) return false;
    cursor_ = offset;
    return true;
  }

  bool IsReading() const { return reading_; }
  void SetReading(bool reading) { reading_ = reading; }
  // Major x 100 + minor of the image (600 main data, 1200 + minor system
  // data); 0 until a header routine sets it.
  int32_t GetVersion() const { return version_; }
  void SetVersion(int32_t version) { version_ = version; }
  int32_t GetSaveType() const { return saveType_; }
  void SetSaveType(int32_t saveType) { saveType_ = saveType; }
  // True once a transfer was refused for want of room.
  bool HasOverflowed() const { return overflowed_; }

  // Moves `size` raw bytes in the stream's direction.
  bool SerializeBytes(void* data, size_t size);
  // Writes the bytes on a writing stream; skips as many on a reading one.
  bool WriteBytes(const void* data, size_t size);
  // Reads the bytes (a reading stream only).
  bool ReadBytes(void* data, size_t size);
  // Moves the cursor on; a writing stream leaves the bytes as they are.
  bool Skip(size_t size);

  // One integer or float of its own width, little-endian, in the stream's
  // direction.
  template <typename T>
  requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) bool SerializeValue(T* value) {
    uint8_t bytes[sizeof(T)];
    if (!reading_) Encode(*value, bytes);
    if (!SerializeBytes(bytes, sizeof(T))) return false;
    if (reading_) Decode(bytes, value);
    return true;
  }
  template <typename T>
  requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) bool WriteValue(T value) {
    uint8_t bytes[sizeof(T)];
    Encode(value, bytes);
    return WriteBytes(bytes, sizeof(T));
  }
  bool SerializeInt(int32_t* value) { return SerializeValue(value); }

  // A text as a 32-bit length n, the same n again, then n bytes without a
  // terminator. Writing stops the text at its first NUL byte (the rest of
  // the n bytes are zeros). Reading takes n from the first word and
  // ignores the second.
  bool SerializeString(std::string* text);

  // A key-configuration stream over this stream's buffer from the cursor
  // to the capacity, in this stream's direction and version. Hand it to
  // the key configuration, then move on with Advance(view.GetCursor()).
  Input::KeyConfigStream KeyConfigView();
  // The key configuration at the cursor: read on a reading stream, written
  // on a writing one; the cursor moves on by what was transferred.
  bool SerializeKeyConfig();
  // Reading only.
  bool LoadKeyConfig();

 private:
  bool Reserve(size_t size);
  // Whether the stream has a buffer, made or owed.
  bool HasBuffer() const { return start_ != nullptr || owed_; }
  // Making the owed buffer changes no byte the stream shows (they are
  // zero either way), so it is allowed on a const stream.
  void MakeOwedBuffer() const;

  template <typename T>
  static void Encode(T value, uint8_t* out) {
    using U = std::make_unsigned_t<std::conditional_t<
        std::is_floating_point_v<T>, std::conditional_t<sizeof(T) == 4, int32_t, int64_t>, T>>;
    U bits;
    static_assert(sizeof(U) == sizeof(T));
    std::memcpy(&bits, &value, sizeof(T));
    for (size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
  }
  template <typename T>
  static void Decode(const uint8_t* in, T* value) {
    using U = std::make_unsigned_t<std::conditional_t<
        std::is_floating_point_v<T>, std::conditional_t<sizeof(T) == 4, int32_t, int64_t>, T>>;
    U bits = 0;
    for (size_t i = 0; i < sizeof(T); ++i) bits |= static_cast<U>(static_cast<U>(in[i]) << (8 * i));
    std::memcpy(value, &bits, sizeof(T));
  }

  mutable uint8_t* start_ = nullptr;
  size_t cursor_ = 0;
  bool reading_ = false;
  int32_t version_ = 0;
  int32_t saveType_ = kSaveTypeNone;
  int32_t capacity_ = 0;
  // The end of the image's bytes: the capacity unless a readable length
  // is set.
  size_t end_ = 0;
  bool overflowed_ = false;
  // Create's buffer, not made yet.
  mutable bool owed_ = false;
  mutable SaveBuffer owned_;
};

// Base of everything stored in a save. Write and Serialize of one class
// produce and consume exactly the same bytes.
class Serializable {
 public:
  virtual ~Serializable() = default;
  // Saving: writes the fields on a writing stream; on a reading stream it
  // moves the cursor past them.
  virtual void Write(SaveStream& stream) const = 0;
  // Moves every field in the stream's direction.
  virtual void Serialize(SaveStream& stream) = 0;
  void Save(SaveStream& stream) const { Write(stream); }
  void Load(SaveStream& stream) { Serialize(stream); }
};

// The 24 bytes both save headers begin with: the 16-byte signature, major
// and minor version, language, a zero byte and the patch revision of the
// program that wrote it (little-endian).
struct SaveHeaderFields {
  static constexpr size_t kCommonSize = 24;

  uint8_t signature[16] = {};
  uint8_t majorVersion = 0;
  uint8_t minorVersion = 0;
  uint8_t language = 0;
  uint8_t reserved = 0;
  int32_t patchRevision = 0;

  // The running program's values with the given signature and version: the
  // current language and the boot parameters' patch revision.
  void InitializeCommon(const uint8_t (&programSignature)[16], uint8_t major, uint8_t minor);
  void ReadCommon(const uint8_t* bytes);
  void WriteCommon(uint8_t* out) const;
};

// The first 24 bytes of the system data. The save back end also reads the
// patch revision of main data through it (same offset).
struct SystemDataHeader : SaveHeaderFields {
  static constexpr size_t kSize = 24;
  static constexpr uint8_t kMajorVersion = 12;
  static constexpr uint8_t kMinorVersion = 1;
  // "2SKORVAGATAD", a zero byte, "SYS".
  static constexpr uint8_t kSignature[16] = {'2', 'S', 'K', 'O', 'R', 'V', 'A', 'G',
                                             'A', 'T', 'A', 'D', 0,   'S', 'Y', 'S'};

  // The running program's values: signature, 12.1, the current language,
  // the boot parameters' patch revision.
  void Initialize();
  static SystemDataHeader FromBytes(const uint8_t* bytes);
  void ToBytes(uint8_t* out) const;
  // The four signature words match and the major version is 12.
  bool IsValid() const;
  // The running program's patch revision is at least the stored one.
  bool IsNotNewer() const;
  // Major x 100 + minor.
  int32_t GetVersion() const { return majorVersion * 100 + minorVersion; }
};

}  // namespace SaveLoad
