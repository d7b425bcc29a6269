// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Conceals values in a stream of bytes: every place where one of the values occurs is replaced by
// "<concealed>", wherever the stream's writes happen to be cut. What could still grow into a value is
// held back until the next bytes decide it (or the stream ends); occurrences that overlap or touch one
// inside another become one "<concealed>". Matching is on bytes, so a value in any encoding is found
// as it was given (UTF-8 text included), and bytes of the text around it pass unchanged.

#include "SecretBuffer.h"

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace tl::cli {

inline const QByteArray concealedText = QByteArrayLiteral("<concealed>");

class Masker {
public:
    // Each value is concealed as given and also without the white space around it (a value saved with a
    // line end still hides where it is printed inside a line). Empty values are left out.
    explicit Masker(const std::vector<QByteArrayView> &values);

    // Adds bytes of the stream; appends to out what may be written now.
    void feed(QByteArrayView bytes, QByteArray &out);
    // The stream has ended: appends the rest.
    void finish(QByteArray &out);

    // Bytes held back beyond this are written even in the middle of a run of overlapping values (as one
    // "<concealed>" that goes on), so that no stream is held in memory whole.
    static constexpr qsizetype holdBytes = 64 * 1024;

private:
    struct Pattern {
        SecretBuffer bytes;
        std::vector<qsizetype> failure; // the longest proper border of each prefix
        qsizetype matched = 0;          // how much of it the stream now ends with
    };
    struct Span {
        qint64 start, end; // stream offsets
    };

    void scan(qsizetype from);
    void emit(qint64 cut, QByteArray &out, bool mayCutAValue);
    void feedPiece(QByteArrayView piece, QByteArray &out);

    std::vector<Pattern> patterns;
    qsizetype longest = 0;
    SecretBuffer pending;      // not written yet
    qint64 base = 0;           // stream offset of pending's first byte
    qint64 concealedUntil = 0; // a concealed run already announced goes on to here
    std::vector<Span> found;   // occurrences not wholly written yet
};

} // namespace tl::cli
