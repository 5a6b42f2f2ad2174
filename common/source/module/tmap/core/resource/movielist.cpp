#include "common/source/module/tmap/core/resource/movielist.h"

#include <algorithm>

#include "common/source/module/tmap/core/data/datareader.h"
#include "native/log.h"

namespace TMap {
namespace {

bool ReadMovieTable(DataReader* in, std::vector<MovieList::Record>* table) {
  const uint16_t count = in->ReadU16();
  if (in->IsOverrun()) {
    native::Log("[TMapMovieList] データが途中で切れています。\n");
    return false;
  }
  table->reserve(table->size() + std::min<size_t>(count, in->GetRemaining() / 4));
  for (uint16_t i = 0; i < count; ++i) {
    MovieList::Record record;
    record.fadeBgm = in->ReadU8() != 0;
    record.movieId = in->ReadU8();
    record.value = in->ReadU16();
    if (in->IsOverrun()) {
      native::Log("[TMapMovieList] データが途中で切れています。(%u / %u)\n", i, count);
      return false;
    }
    table->push_back(record);
  }
  return true;
}

}  // namespace

bool MovieList::Read(const uint8_t* image, size_t size) {
  DataReader in(image, size);
  const uint32_t magic = in.ReadU32();
  if (magic != kMagic) {
    native::Log("[TMapMovieList] 違うタイプのデータです。(FourCC = %X)\n", magic);
    return false;
  }
  return ReadMovieTable(&in, &firstTable_) && ReadMovieTable(&in, &secondTable_);
}

bool MovieList::IsBgmFade(int32_t kind, int32_t movieId) const {
  const std::vector<Record>* table = kind == 0 ? &secondTable_ : kind == 1 ? &firstTable_ : nullptr;
  if (table == nullptr) return false;
  const auto it = std::find_if(table->begin(), table->end(),
                               [movieId](const Record& r) { return r.movieId == movieId; });
  return it != table->end() && it->fadeBgm;
}

}  // namespace TMap
