// Lookups in a mounted BPK: by path (binary search when the TOC is sorted),
// by TOC row, by file ID (the ID map or the ID-only tables), by ITOC position
// and by group member.
#include "middleware/mware/fs/mwfs_bpk.h"

#include <climits>
#include <cstring>

#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/fs/mwfs_bpk_internal.h"

using namespace mwfs_bpk_internal;

namespace {

// ---- Path comparison ----

unsigned Fold(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c + ('a' - 'A');
  if (c == '\\') return '/';
  return c;
}

const char* SkipLeadingSeparator(const char* path) {
  return path[0] == '/' || path[0] == '\\' ? path + 1 : path;
}

// Compares "directory/name" (or "name" with no directory) with path; the
// sign of the first difference, 0 for a match.
int32_t ComparePath(const char* directory, const char* name, const char* path) {
  const char* parts[3] = {directory, "/", name};
  const int first = directory != nullptr && directory[0] != '\0' ? 0 : 2;
  const char* p = path;
  for (int i = first; i < 3; ++i) {
    for (const char* k = parts[i] != nullptr ? parts[i] : ""; *k != '\0'; ++k, ++p) {
      const int32_t d = static_cast<int32_t>(Fold(static_cast<unsigned char>(*k))) -
                        static_cast<int32_t>(Fold(static_cast<unsigned char>(*p)));
      if (d != 0) return d;
    }
  }
  return -static_cast<int32_t>(Fold(static_cast<unsigned char>(*p)));
}

}  // namespace

namespace mwfs_bpk_internal {

void ClearInfo(MwBpkFileInfo* out) {
  if (out == nullptr) return;
  memset(out, 0, sizeof *out);
  out->id = -1;
}

}  // namespace mwfs_bpk_internal

int32_t mwBpkAnalyzer_HasToc(const MwBpkAnalyzer* a) {
  return Mounted(a) && a->header.toc_size != 0 ? 1 : 0;
}

int32_t mwBpkAnalyzer_HasItoc(const MwBpkAnalyzer* a) {
  return Mounted(a) && a->header.itoc_size != 0 ? 1 : 0;
}

int32_t mwBpkAnalyzer_GetIoError(const MwBpkAnalyzer* a) { return a != nullptr ? a->io_error : -1; }

int32_t mwBpkAnalyzer_FindByPath(const MwBpkAnalyzer* a, const char* path, MwBpkFileInfo* out) {
  ClearInfo(out);
  if (!Mounted(a) || path == nullptr || out == nullptr || a->toc.table == nullptr) return 0;
  const char* p = SkipLeadingSeparator(path);
  const MwUtfTable* t = a->toc.table;
  auto compare = [&](int32_t row) {
    return ComparePath(mwUtf_GetString(t, row, 0), mwUtf_GetString(t, row, 1), p);
  };
  int32_t row = -1;
  if (a->toc.sorted) {
    int32_t low = 0;
    int32_t high = a->toc.files;
    while (low < high) {
      const int32_t mid = low + (high - low) / 2;
      const int32_t c = compare(mid);
      if (c == 0) {
        row = mid;
        break;
      }
      if (c < 0) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
  } else {
    for (int32_t r = 0; r < a->toc.files && row < 0; ++r) {
      if (compare(r) == 0) row = r;
    }
  }
  return row >= 0 && TocRow(a, row, out) ? 1 : 0;
}

int32_t mwBpkAnalyzer_FindByTocRow(const MwBpkAnalyzer* a, int32_t row, MwBpkFileInfo* out) {
  ClearInfo(out);
  if (!Mounted(a) || out == nullptr) return 0;
  if (a->toc.table == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, kMsgNoToc);
    return 0;
  }
  if (row < 0 || row >= a->toc.files) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, kMsgRowBeyond);
    return 0;
  }
  return TocRow(a, row, out) ? 1 : 0;
}

int32_t mwBpkAnalyzer_FindById(const MwBpkAnalyzer* a, int32_t id, MwBpkFileInfo* out) {
  ClearInfo(out);
  if (!Mounted(a) || out == nullptr || a->itoc.table == nullptr) return 0;
  if (a->itoc.eid != 0) {
    // The ID map: rows sorted by ID, each naming a TOC row.
    if (a->toc.table == nullptr) return 0;
    const MwUtfTable* map = a->itoc.table;
    const uint32_t key = static_cast<uint32_t>(id);
    int32_t low = 0;
    int32_t high = mwUtf_GetRowCount(map);
    while (low < high) {
      const int32_t mid = low + (high - low) / 2;
      if (mwUtf_GetUint32(map, mid, 0) < key) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    if (low >= mwUtf_GetRowCount(map) || mwUtf_GetUint32(map, low, 0) != key) return 0;
    const uint32_t row = mwUtf_GetUint32(map, low, 1);
    // A map row naming no TOC row is not followed.
    return row <= static_cast<uint32_t>(INT32_MAX) && TocRow(a, static_cast<int32_t>(row), out) ? 1
                                                                                                : 0;
  }
  return ItocInfo(a, id, out) ? 1 : 0;
}

int32_t mwBpkAnalyzer_FindByItocPosition(const MwBpkAnalyzer* a, int32_t position,
                                         MwBpkFileInfo* out) {
  ClearInfo(out);
  if (!Mounted(a) || out == nullptr) return 0;
  if (a->toc.table != nullptr) return mwBpkAnalyzer_FindByTocRow(a, position, out);
  if (position < 0 || position > 0xFFFF) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2015052127", MW_RESULT_INVALID_PARAMETER);
    return 0;
  }
  const MwBpkItoc& itoc = a->itoc;
  if (itoc.data_l == nullptr || itoc.data_h == nullptr) return 0;
  const int32_t rows_l = mwUtf_GetRowCount(itoc.data_l);
  int32_t id = -1;
  if (position < rows_l) {
    id = mwUtf_GetUint16(itoc.data_l, position, 0);
  } else if (position - rows_l < mwUtf_GetRowCount(itoc.data_h)) {
    id = mwUtf_GetUint16(itoc.data_h, position - rows_l, 0);
  }
  return id >= 0 && ItocInfo(a, id, out) ? 1 : 0;
}

int32_t mwBpkAnalyzer_FindGroupMember(const MwBpkAnalyzer* a, const char* group_path, int32_t index,
                                      MwBpkFileInfo* out) {
  ClearInfo(out);
  if (!Mounted(a) || out == nullptr || group_path == nullptr || a->gtoc.groups == nullptr) return 0;
  const MwUtfTable* groups = a->gtoc.groups;
  const int32_t count = mwUtf_GetRowCount(groups);
  if (count <= 0) return 0;
  int32_t group = 0;  // the root
  const char* p = SkipLeadingSeparator(group_path);
  while (*p != '\0') {
    size_t length = 0;
    while (p[length] != '\0' && p[length] != '/' && p[length] != '\\') ++length;
    if (length == 0) return 0;  // an empty component
    int32_t child = static_cast<int32_t>(mwUtf_GetUint32(groups, group, 2));
    // Walk the children; a chain longer than the table is a loop.
    for (int32_t steps = 0; child >= 0 && child < count && steps < count; ++steps) {
      const char* name = mwUtf_GetString(groups, child, 0);
      bool same = name != nullptr && strlen(name) == length;
      for (size_t i = 0; same && i < length; ++i) {
        same = Fold(static_cast<unsigned char>(name[i])) == Fold(static_cast<unsigned char>(p[i]));
      }
      if (same) break;
      child = static_cast<int32_t>(mwUtf_GetUint32(groups, child, 1));
    }
    if (child < 0 || child >= count) return 0;
    group = child;
    p += length;
    if (*p != '\0') ++p;
  }
  const uint32_t first = mwUtf_GetUint32(groups, group, 3);
  const uint32_t members = mwUtf_GetUint32(groups, group, 4);
  if (index < 0 || static_cast<uint32_t>(index) >= members) return 0;
  const uint64_t member = uint64_t{first} + static_cast<uint32_t>(index);
  if (member >= static_cast<uint64_t>(mwUtf_GetRowCount(a->gtoc.members))) return 0;
  const uint32_t row = mwUtf_GetUint32(a->gtoc.members, static_cast<int32_t>(member), 1);
  return row <= static_cast<uint32_t>(INT32_MAX) && TocRow(a, static_cast<int32_t>(row), out) ? 1
                                                                                              : 0;
}
