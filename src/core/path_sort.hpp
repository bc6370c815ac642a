#pragma once

// The order of a working list: the files of a listing that pass the
// containment test, sorted by their lower-cased path.

#include "core/working_list.hpp"
#include "platform/path_list.hpp"
#include "platform/text.hpp"

namespace quorvane {

// The files of `listed` that pass the containment test for `needle`, with
// their stem keys, ordered by the lower-cased path below the list's root
// (the folder part all paths share), code point by code point; equal keys
// keep the listing order. Large listings are split in two halves that are
// filtered, keyed and sorted on both cores, then merged (a stable merge
// keeps the first half's entries first among equals).
WorkingList sorted_matching(const PathList& listed, TextView needle);

}  // namespace quorvane
