// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the application's style changes on a widget when it polishes it, and takes back when it
// unpolishes it: the palette roles its drawing cannot reach, the backgrounds a transparent role leaves
// out, and hover tracking for the effects under the pointer.

class QWidget;

namespace tl::screens::style {

void polish(QWidget *widget);
void unpolish(QWidget *widget);

} // namespace tl::screens::style
