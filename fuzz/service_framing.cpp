// SPDX-License-Identifier: GPL-3.0-or-later
// Where the development service finds the end of a request in the bytes of a connection: fed whole and
// fed in pieces it reaches the same outcome, a request never ends past the bytes given or past its
// limits, and a refusal carries one of its statuses.

#include "Check.h"

#include "Framing.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using tl::service::Framing;
using tl::service::FramingLimits;

namespace {

constexpr FramingLimits limits{512, 128};
// Chunk lines and line ends may add up to eight times the body limit.
constexpr std::size_t longest = 512 + 9 * 128 + 1024;

struct Outcome {
    Framing::State state;
    std::size_t size;
    int status;
};

Outcome scan(std::string_view bytes, unsigned step) {
    Framing framing(limits);
    Framing::State state = Framing::State::more;
    for (std::size_t given = step == 0 ? bytes.size() : 0; state == Framing::State::more;) {
        given = std::min(bytes.size(), given + (step == 0 ? 0 : step));
        state = framing.scan(bytes.substr(0, given));
        if (given == bytes.size())
            break;
    }
    return {state, framing.size(), framing.status()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the size of the pieces; the rest is what the connection received.
    const unsigned step = 1 + data[0] % 61;
    const std::string_view bytes(reinterpret_cast<const char *>(data) + 1, size - 1);
    const Outcome whole = scan(bytes, 0);
    const Outcome pieces = scan(bytes, step);
    FUZZ_CHECK(whole.state == pieces.state);
    if (whole.state == Framing::State::complete) {
        FUZZ_CHECK(whole.size == pieces.size);
        FUZZ_CHECK(whole.size > 0 && whole.size <= bytes.size());
        FUZZ_CHECK(whole.size <= longest);
    }
    if (whole.state == Framing::State::refused) {
        FUZZ_CHECK(whole.status == pieces.status);
        FUZZ_CHECK(whole.status == 400 || whole.status == 413 || whole.status == 431 || whole.status == 501);
    }
    return 0;
}
