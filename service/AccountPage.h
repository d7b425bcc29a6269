// SPDX-License-Identifier: GPL-3.0-or-later
// The account web page the application opens (with #reset, #register or #workspaces).
#pragma once

#include <string>

namespace tl::service {

std::string accountPage();

} // namespace tl::service
