// SPDX-License-Identifier: GPL-3.0-or-later
#include "QrCode.h"

#include <memory>
#include <stdexcept>

#include <qrencode.h>

namespace tl::service {
namespace {

constexpr int quietModules = 4;

struct FreeCode {
    void operator()(QRcode *code) const { QRcode_free(code); }
};

} // namespace

std::string qrSvg(const std::string &text) {
    // Version 0: the smallest that holds the text; case-sensitive 8-bit data.
    std::unique_ptr<QRcode, FreeCode> code(QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1));
    if (!code)
        throw std::runtime_error("The QR code could not be made.");
    const int width = code->width;
    const std::string size = std::to_string(width + 2 * quietModules);
    std::string path;
    for (int y = 0; y < width; ++y)
        for (int x = 0; x < width; ++x)
            // The lowest bit of each module's byte says dark or light.
            if ((code->data[y * width + x] & 1) != 0)
                path += "M" + std::to_string(x + quietModules) + " " + std::to_string(y + quietModules) + "h1v1h-1z";
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + size + " " + size +
           "\" shape-rendering=\"crispEdges\"><rect width=\"" + size + "\" height=\"" + size +
           "\" fill=\"#fff\"/><path fill=\"#000\" d=\"" + path + "\"/></svg>";
}

} // namespace tl::service
