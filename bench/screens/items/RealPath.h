// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The workspace as a person reaches it: the window at project home, a click on the project's "Open"
// until the overview has painted the project's items, then a click on "Project files" until the item
// list has painted, against a scripted service that answers the project list, the directory and the
// status. Each stage's time runs from the click to the end of that paint, with the longest gap between
// two turns of the event loop on the way.
//
//   realPath(DIR, N, REPS)   prints history_ms (a fresh vault's history() on the same store, in turn
//                            with the stages), overview_ms, files_ms, overview_stall_ms and
//                            files_stall_ms: medians of REPS rounds, each from project home and back
//   realPathMemory(DIR, N)   prints the resident memory at project home, after the overview and after
//                            the item list (rss_home_kb, rss_overview_kb, rss_files_kb), in one pass

#include <QString>

namespace tl::bench {

int realPath(const QString &dir, int n, int reps);
int realPathMemory(const QString &dir, int n);

} // namespace tl::bench
