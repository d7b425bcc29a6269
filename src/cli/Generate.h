// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// tessaloom-cli generate: prints a new password from the operating system's random source, for a
// credential to be saved with (save reads it from standard input) or used elsewhere.

#include "Command.h"

namespace tl::cli {

CommandSpec generateCommand();

} // namespace tl::cli
