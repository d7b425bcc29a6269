// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MemoryPlatform.h"

namespace tl {

// A null http is replaced here because http() dereferences network without a check.
MemoryPlatform::MemoryPlatform(QString applicationSupport, std::unique_ptr<HttpSession> http)
    : network(http ? std::move(http) : makeSystemHttp()), support(std::move(applicationSupport)) {}

} // namespace tl
