#include "middleware/mware/mp4/testsupport/mp4writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mwtest {
namespace {

[[noreturn]] void Fail(const char* what, const char* type) {
  fprintf(stderr, "Mp4Writer: %s (%s)\n", what, type != nullptr ? type : "");
  abort();
}

}  // namespace

Mp4Writer& Mp4Writer::Open(const char* type) {
  if (strlen(type) != 4) Fail("atom type must have four characters", type);
  atoms_.push_back({type, bytes_.size(), 0});
  open_.push_back(atoms_.size() - 1);
  U32(0);
  bytes_.insert(bytes_.end(), type, type + 4);
  return *this;
}

Mp4Writer& Mp4Writer::Close() {
  if (open_.empty()) Fail("Close without Open", nullptr);
  Atom& atom = atoms_[open_.back()];
  open_.pop_back();
  atom.end = bytes_.size();
  PutBE32(bytes_, atom.offset, static_cast<uint32_t>(atom.end - atom.offset));
  return *this;
}

Mp4Writer& Mp4Writer::Leaf(const char* type, const std::vector<uint8_t>& payload) {
  return Open(type).Bytes(payload).Close();
}

Mp4Writer& Mp4Writer::U16(uint16_t v) {
  bytes_.push_back(static_cast<uint8_t>(v >> 8));
  bytes_.push_back(static_cast<uint8_t>(v));
  return *this;
}

Mp4Writer& Mp4Writer::U32(uint32_t v) {
  U16(static_cast<uint16_t>(v >> 16));
  return U16(static_cast<uint16_t>(v));
}

Mp4Writer& Mp4Writer::Bytes(const std::vector<uint8_t>& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

Mp4Writer& Mp4Writer::Zeros(size_t n) {
  bytes_.insert(bytes_.end(), n, 0);
  return *this;
}

Mp4Writer& Mp4Writer::Ftyp(const char* brand) {
  Open("ftyp");
  bytes_.insert(bytes_.end(), brand, brand + 4);
  U32(0);  // minor version
  for (const char* compatible : {brand, "mp42", "isom"})
    bytes_.insert(bytes_.end(), compatible, compatible + 4);
  return Close();
}

Mp4Writer& Mp4Writer::OpenStsd(uint32_t entry_count) {
  return Open("stsd").U32(0).U32(entry_count);
}

Mp4Writer& Mp4Writer::Mp4a(uint16_t channels, uint16_t rate_integer, uint16_t rate_reserved,
                           uint16_t rate_fraction, bool bare) {
  Open("mp4a");
  Zeros(6);            // reserved
  U16(1);              // data reference index
  Zeros(8);            // version, revision level, vendor
  U16(channels);       // 24
  U16(16);             // sample size
  U16(0);              // compression id
  U16(rate_reserved);  // 30
  U16(rate_integer);   // 32
  U16(rate_fraction);  // 34
  if (!bare)
    Open("esds").U32(0).Bytes({0x03, 0x19, 0x00, 0x01, 0x00, 0x04, 0x11, 0x40, 0x15}).Close();
  return Close();
}

Mp4Writer& Mp4Writer::Mwix(int32_t loop_start, int32_t loop_end, int32_t start_offset,
                           int32_t num_samples) {
  return Open("mwix")
      .U32(static_cast<uint32_t>(loop_start))
      .U32(static_cast<uint32_t>(loop_end))
      .U32(static_cast<uint32_t>(start_offset))
      .U32(static_cast<uint32_t>(num_samples))
      .Close();
}

size_t Mp4Writer::AtomOffset(const char* type, int nth) const {
  for (const Atom& atom : atoms_)
    if (atom.type == type && nth-- == 0) return atom.offset;
  Fail("no such atom", type);
}

size_t Mp4Writer::AtomEnd(const char* type, int nth) const {
  for (const Atom& atom : atoms_)
    if (atom.type == type && nth-- == 0) return atom.end;
  Fail("no such atom", type);
}

std::vector<uint8_t> Mp4Writer::Build() const {
  if (!open_.empty()) Fail("atom left open", atoms_[open_.back()].type.c_str());
  return bytes_;
}

void Mp4Writer::PutBE32(std::vector<uint8_t>& buf, size_t pos, uint32_t v) {
  if (pos + 4 > buf.size()) Fail("PutBE32 past the end", nullptr);
  buf[pos] = static_cast<uint8_t>(v >> 24);
  buf[pos + 1] = static_cast<uint8_t>(v >> 16);
  buf[pos + 2] = static_cast<uint8_t>(v >> 8);
  buf[pos + 3] = static_cast<uint8_t>(v);
}

uint32_t Mp4Writer::GetBE32(const std::vector<uint8_t>& buf, size_t pos) {
  return (uint32_t{buf.at(pos)} << 24) | (uint32_t{buf.at(pos + 1)} << 16) |
         (uint32_t{buf.at(pos + 2)} << 8) | uint32_t{buf.at(pos + 3)};
}

}  // namespace mwtest
