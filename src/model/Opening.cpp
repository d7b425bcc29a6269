#include "model/Opening.h"

#include "vault/Encoding.h"

#include <QTextBoundaryFinder>

namespace tl {

namespace {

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
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

} // namespace

Opening::Opening(bool local, bool backed, Keys::Availability saved)
    : stage(initialStage(saved, local || backed)), savedKey(saved), verified(local || backed) {}

void Opening::generate() {
    require(stage == Stage::start && !verified && savedKey != Keys::Availability::stored, useSavedKey);
    const QByteArray bytes = random(rootBytes);
    generated = hex(bytes);
    stage = Stage::save;
}

void Opening::recover() {
    if (stage == Stage::start || stage == Stage::device)
        stage = Stage::recover;
}

void Opening::reset() {
    stage = initialStage(savedKey, verified);
    generated.clear();
    entered.clear();
    repeatEntry.clear();
    remember = true;
    accessed = false;
    savedCopy = false;
}

QByteArray Opening::material() const {
    QString key;
    switch (stage) {
    case Stage::recover:
        key = normalised(entered);
        require(characters(key) == rootBytes * 2, pasteAllCharacters);
        if (!verified)
            require(normalised(repeatEntry) == key, entriesDiffer);
        break;
    case Stage::save:
        require(accessed && savedCopy, saveKeyFirst);
        key = generated;
        break;
    case Stage::start:
    case Stage::device:
        throw Problem(chooseHowToOpen);
    }
    return parseHex(key, rootBytes);
}

} // namespace tl
