// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The open-project (recovery key) flow that the open-project screen drives.

#include "model/Keys.h"
#include "vault/Text.h"

#include <QByteArray>
#include <QString>

namespace tl {

inline constexpr Text useSavedKey{QT_TRANSLATE_NOOP("Tessaloom", "Use your saved recovery key.")};
inline constexpr Text pasteAllCharacters{
    QT_TRANSLATE_NOOP("Tessaloom", "Paste all 64 characters of your personal recovery key.")};
inline constexpr Text entriesDiffer{
    QT_TRANSLATE_NOOP("Tessaloom", "The two entries don’t match. Check your saved key.")};
inline constexpr Text saveKeyFirst{QT_TRANSLATE_NOOP("Tessaloom", "Save your recovery key before you continue.")};
inline constexpr Text chooseHowToOpen{QT_TRANSLATE_NOOP("Tessaloom", "Choose how to open this project.")};

class Opening {
public:
    enum class Stage { start, save, device, recover };

    static constexpr qsizetype rootBytes = 32;

    explicit Opening(bool local = false, bool backed = false,
                     Keys::Availability saved = Keys::Availability::unavailable);
    // The key texts are the root key in hex: the last holder of each wipes it, when the record goes or
    // is overwritten.
    Opening(const Opening &) = default;
    Opening(Opening &&) noexcept = default;
    Opening &operator=(const Opening &other);
    Opening &operator=(Opening &&other) noexcept;
    ~Opening();

    Stage stage;
    Keys::Availability saved() const { return savedKey; }
    bool verifiedIdentity() const { return verified; }
    QString generated;
    QString entered;
    QString repeatEntry;
    bool remember = true;
    bool accessed = false;
    bool savedCopy = false;

    bool needsConfirmation() const { return !verified; }

    // Creates a new recovery key; Problem(useSavedKey) outside a first visit.
    void generate();
    void recover();
    // Back to the initial stage; the typed and generated texts are wiped.
    void reset();
    // The 32-byte root key for the current stage, or a Problem with a text for the person.
    QByteArray material() const;

    bool operator==(const Opening &) const = default;

private:
    void wipeKeys();

    Keys::Availability savedKey;
    bool verified;
};

} // namespace tl
