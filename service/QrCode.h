// SPDX-License-Identifier: GPL-3.0-or-later
// A QR code as an SVG picture, drawn on the service so that the page needs no script.
#pragma once

#include <string>

namespace tl::service {

// Dark modules on a white square with the standard quiet zone, so that it scans on a dark page too; medium
// error correction. Throws when the text does not fit a QR code.
std::string qrSvg(const std::string &text);

} // namespace tl::service
