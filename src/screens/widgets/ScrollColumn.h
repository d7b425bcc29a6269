// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A page that scrolls vertically around one column of at most a given width, kept to the leading side,
// with padding on all sides: a form or a text to read, which should not stretch across a wide window.

class QScrollArea;
class QVBoxLayout;

namespace tl::screens {

// Makes scroll such a page and returns the column's layout; widgets added to it take the column
// (layout->parentWidget()) as their parent.
QVBoxLayout *scrollColumn(QScrollArea *scroll, int width, int padding, int spacing);

} // namespace tl::screens
