// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/Opening.h"

#include "vault/Crypto.h"
#include "vault/Encoding.h"
#include "vault/Wipe.h"

#include <QTextBoundaryFinder>

namespace tl {

namespace {

// Tracks how a project's root key is obtained and yields its bytes. The constructor and reset()
// both start from initialStage(), where a stored device key outranks an earlier verification;
// generate() and recover() then move the stage on. material() reads the text that belongs to the
// current stage. Assignment, reset() and destruction wipe the key texts held until then.
Opening::Stage initialStage(Keys::Availability saved, bool verified) {
    if (saved == Keys::Availability::stored)
        return Opening::Stage::device;
    return verified ? Opening::Stage::recover : Opening::Stage::start;
}

// Surrounding white space and line breaks go; inner characters stay, so a space inside is refused.
QString normalised(const QString &key) { return key.trimmed().toLower(); }

// Characters as the person sees them (grapheme clusters), not UTF-16 code units: an emoji or a letter
// with a combining accent is one character.
qsizetype characters(const QString &text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // At the end the finder returns -1, so empty text counts 0; "e" plus a combining accent gives
    // 2, then -1, and counts 1.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

} // namespace

Opening::Opening(bool local, bool backed, Keys::Availability saved)
    : stage(initialStage(saved, local || backed)), savedKey(saved), verified(local || backed) {}

Opening &Opening::operator=(const Opening &other) {
    // Without this test wipeKeys() would erase the very texts about to be copied.
    if (this == &other)
        return *this;
    wipeKeys();
    stage = other.stage;
    generated = other.generated;
    entered = other.entered;
    repeatEntry = other.repeatEntry;
    remember = other.remember;
    accessed = other.accessed;
    savedCopy = other.savedCopy;
    savedKey = other.savedKey;
    verified = other.verified;
    return *this;
}

Opening &Opening::operator=(Opening &&other) noexcept {
    if (this == &other)
        return *this;
    wipeKeys();
    stage = other.stage;
    generated = std::move(other.generated);
    entered = std::move(other.entered);
    repeatEntry = std::move(other.repeatEntry);
    remember = other.remember;
    accessed = other.accessed;
    savedCopy = other.savedCopy;
    savedKey = other.savedKey;
    verified = other.verified;
    return *this;
}

Opening::~Opening() { wipeKeys(); }

// A copy of this record that shares a text keeps it; wipe() leaves shared text alone.
void Opening::wipeKeys() {
    wipe(generated);
    wipe(entered);
    wipe(repeatEntry);
}

void Opening::generate() {
    require(stage == Stage::start && !verified && savedKey != Keys::Availability::stored, useSavedKey);
    const crypto::Secret bytes(random(rootBytes));
    QString text = hex(bytes.bytes());
    // After the swap, text holds the previous key, so the wipe below clears that one and not the
    // new one.
    std::swap(generated, text);
    wipe(text);
    stage = Stage::save;
}

void Opening::recover() {
    // In the save stage this does nothing, so a freshly generated key is not left behind; reset()
    // is the way back.
    if (stage == Stage::start || stage == Stage::device)
        stage = Stage::recover;
}

void Opening::reset() {
    stage = initialStage(savedKey, verified);
    wipeKeys();
    remember = true;
    accessed = false;
    savedCopy = false;
}

QByteArray Opening::material() const {
    switch (stage) {
    case Stage::recover: {
        const SecretText key(normalised(entered));
        // 32 bytes make 64 hex digits: 64 with a trailing newline pass, 63 are refused before the
        // second entry is looked at.
        require(characters(key.text()) == rootBytes * 2, pasteAllCharacters);
        if (!verified) {
            // Both entries are normalised, so a difference in case alone does not count as a
            // mismatch.
            const SecretText repeated(normalised(repeatEntry));
            require(repeated.text() == key.text(), entriesDiffer);
        }
        return parseHex(key.text(), rootBytes);
    }
    case Stage::save: require(accessed && savedCopy, saveKeyFirst); return parseHex(generated, rootBytes);
    case Stage::start:
    case Stage::device: break;
    }
    // The device stage has no key text in this record, so it ends here just as start does.
    throw Problem(chooseHowToOpen);
}

} // namespace tl
