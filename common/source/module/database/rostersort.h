#pragma once
// Sorting the roster lists of the campaign block by up to three keys, each
// named by the message id of its label, and one direction. The whole
// physical array of the list is reordered in place: used entries first in
// key order, free entries after. The sort is stable and every comparison
// is a strict weak order, so equal entries keep their relative order.
//
// With ascending set the smaller value comes first; keys marked inverted
// (stats, level, strength, price ...) put the larger value first under
// ascending. When the keys leave two entries equal, the list's default
// comparison decides in the sort's direction: the spec's list order for
// machines and characters, the ability id for option parts, machines
// before option parts (each by list order or id) for captures. Main
// thread only.

#include <cstdint>
#include <functional>
#include <span>

#include "common/source/module/database/specid.h"

namespace Briefing {

void SortUnitList(std::span<const uint32_t> keys, bool ascending);
void SortWarshipList(std::span<const uint32_t> keys, bool ascending);
void SortSFSList(std::span<const uint32_t> keys, bool ascending);
void SortCharaList(std::span<const uint32_t> keys, bool ascending);
void SortOPartsList(std::span<const uint32_t> keys, bool ascending);
void SortCaptureList(std::span<const uint32_t> keys, bool ascending);

// The order SortCaptureList gives two used capture entries (an id and its
// new flag): negative when the first goes before the second, 0 when the
// keys and the default comparison leave them equal. For lists that keep
// capture entries of their own.
using CaptureComparator =
    std::function<int(const Database::SpecId& a, bool aNew, const Database::SpecId& b, bool bNew)>;
CaptureComparator MakeCaptureComparator(std::span<const uint32_t> keys, bool ascending);

}  // namespace Briefing
