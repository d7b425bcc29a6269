// SPDX-License-Identifier: GPL-3.0-or-later
#include "Masker.h"

#include <algorithm>
#include <cstring>

namespace tl::cli {

namespace {

// The most of a write that is taken at once; pending never holds more than holdBytes, the longest
// value and one piece.
constexpr qsizetype pieceBytes = 16 * 1024;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

QByteArrayView trimmed(QByteArrayView bytes) {
    qsizetype from = 0, to = bytes.size();
    while (from < to && isSpace(bytes[from]))
        ++from;
    while (to > from && isSpace(bytes[to - 1]))
        --to;
    return bytes.sliced(from, to - from);
}

std::vector<qsizetype> failureOf(QByteArrayView pattern) {
    std::vector<qsizetype> failure(std::size_t(pattern.size()), 0);
    qsizetype k = 0;
    for (qsizetype i = 1; i < pattern.size(); ++i) {
        while (k > 0 && pattern[i] != pattern[k])
            k = failure[std::size_t(k - 1)];
        if (pattern[i] == pattern[k])
            ++k;
        failure[std::size_t(i)] = k;
    }
    return failure;
}

} // namespace

Masker::Masker(const std::vector<QByteArrayView> &values) {
    std::vector<QByteArrayView> forms;
    for (QByteArrayView value : values)
        for (QByteArrayView form : {value, trimmed(value)})
            if (!form.isEmpty() && std::find(forms.begin(), forms.end(), form) == forms.end())
                forms.push_back(form);
    for (QByteArrayView form : forms) {
        patterns.push_back(Pattern{SecretBuffer(form), failureOf(form), 0});
        longest = std::max(longest, form.size());
    }
    pending = SecretBuffer(QByteArrayView(), holdBytes + longest + pieceBytes);
}

void Masker::feed(QByteArrayView bytes, QByteArray &out) {
    while (!bytes.isEmpty()) {
        const qsizetype size = std::min(bytes.size(), pieceBytes);
        feedPiece(bytes.first(size), out);
        bytes = bytes.sliced(size);
    }
}

void Masker::feedPiece(QByteArrayView piece, QByteArray &out) {
    if (patterns.empty()) {
        out.append(piece.data(), piece.size());
        return;
    }
    const qsizetype from = pending.size();
    pending.append(piece);
    scan(from);
    // The earliest place where a value may be under way.
    qsizetype underway = 0;
    for (const Pattern &pattern : patterns)
        underway = std::max(underway, pattern.matched);
    emit(base + pending.size() - underway, out, pending.size() > holdBytes + longest);
}

void Masker::finish(QByteArray &out) {
    emit(base + pending.size(), out, false);
    for (Pattern &pattern : patterns)
        pattern.matched = 0;
}

// Runs every value's matcher over the new bytes, noting each occurrence completed.
void Masker::scan(qsizetype from) {
    const char *bytes = pending.data();
    for (Pattern &pattern : patterns) {
        const char *value = pattern.bytes.data();
        const qsizetype length = pattern.bytes.size();
        qsizetype k = pattern.matched;
        for (qsizetype i = from; i < pending.size(); ++i) {
            while (k > 0 && bytes[i] != value[k])
                k = pattern.failure[std::size_t(k - 1)];
            if (bytes[i] == value[k])
                ++k;
            if (k == length) {
                found.push_back({base + i + 1 - length, base + i + 1});
                k = pattern.failure[std::size_t(k - 1)];
            }
        }
        pattern.matched = k;
    }
}

// Writes the stream up to cut, each run of overlapping occurrences as one "<concealed>". A run that cut
// falls inside waits whole for its end, unless mayCutAValue: then its "<concealed>" goes now and the rest
// of the run is known to be concealed.
void Masker::emit(qint64 cut, QByteArray &out, bool mayCutAValue) {
    std::sort(found.begin(), found.end(), [](const Span &a, const Span &b) { return a.start < b.start; });
    struct Run {
        qint64 start, end;
        bool announced;
    };
    std::vector<Run> runs;
    if (concealedUntil > base)
        runs.push_back({base, concealedUntil, true});
    for (const Span &span : found) {
        if (!runs.empty() && span.start < runs.back().end)
            runs.back().end = std::max(runs.back().end, span.end);
        else
            runs.push_back({span.start, span.end, false});
    }
    for (const Run &run : runs)
        if (run.start < cut && cut < run.end && !mayCutAValue) {
            cut = run.start;
            break;
        }

    const char *bytes = pending.data();
    qint64 at = base;
    for (const Run &run : runs) {
        if (run.start >= cut)
            break;
        out.append(bytes + (at - base), run.start - at);
        if (!run.announced)
            out.append(concealedText);
        at = std::min(run.end, cut);
        concealedUntil = std::max(concealedUntil, run.end);
    }
    if (at < cut)
        out.append(bytes + (at - base), cut - at);

    // What was written leaves pending; the rest moves to its front, and the place it left is wiped.
    pending.removeFront(qsizetype(cut - base));
    base = cut;
    std::erase_if(found, [cut](const Span &span) { return span.end <= cut || span.start < cut; });
}

} // namespace tl::cli
