// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Project files chosen from a folder: the strict listing, the change checks between listing and
// reading, and the one-file bundle text that becomes an item's content.

#include "vault/Asset.h"
#include "vault/Text.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

#include <sys/stat.h>

namespace tl {

inline constexpr Text folderOutsideSecrets{
    QT_TRANSLATE_NOOP("Tessaloom", "Choose a project outside hidden, secret or credential folders.")};
inline constexpr Text cannotList{QT_TRANSLATE_NOOP("Tessaloom", "Cannot list this folder.")};
inline constexpr Text smallerProject{QT_TRANSLATE_NOOP("Tessaloom", "Choose a smaller project folder.")};
inline constexpr Text smallerFolder{
    QT_TRANSLATE_NOOP("Tessaloom", "Choose a smaller folder (up to 2,000 listed files).")};
inline constexpr Text ambiguousNames{QT_TRANSLATE_NOOP("Tessaloom", "Ambiguous filenames.")};
inline constexpr Text snapshotSize{QT_TRANSLATE_NOOP("Tessaloom", "Select up to 29 KB per encrypted snapshot.")};
inline constexpr Text folderUnavailable{QT_TRANSLATE_NOOP("Tessaloom", "Folder unavailable.")};
inline constexpr Text pathChanged{QT_TRANSLATE_NOOP("Tessaloom", "Path changed. Select the folder again.")};
inline constexpr Text fileChanged{QT_TRANSLATE_NOOP("Tessaloom", "File changed. Review the selection again.")};
inline constexpr Text fileChangedOrUnavailable{QT_TRANSLATE_NOOP("Tessaloom", "File changed or unavailable.")};
inline constexpr Text snapshotEncoded{
    QT_TRANSLATE_NOOP("Tessaloom", "This snapshot exceeds 40 KB after encoding. Select fewer or smaller files.")};

// One eligible file as it was when the folder was listed.
struct FileChoice {
    QString path;     // relative to the root, pieces joined by "/"
    struct stat info; // lstat at listing time
};

// One file inside a bundle.
struct SharedFile {
    static inline const QString prefix =
        QStringLiteral("Tessaloom files v1\n"); // untranslated: the format's first line

    QString path;
    QByteArray data;

    // The bundle text: prefix, then [{"path":…,"data":…},…] compact, in the given order.
    static QString text(const QList<SharedFile> &files);
    // nullopt when the text is not a bundle; never raises.
    static std::optional<QList<SharedFile>> decode(const QString &text);

    bool operator==(const SharedFile &) const = default;
};

// Paths in the order of FolderSelection::files: by the code points of their canonical composition, so
// that upper-case ASCII letters come before lower-case ones and a name sorts as its composed form.
QStringList sortedPaths(const QSet<QString> &paths);

class FolderSelection {
public:
    static constexpr int entryLimit = 20000;   // the 20000th entry fails, as soon as its name is read
    static constexpr int fileLimit = 2000;     // the 2001st eligible file fails
    static constexpr qint64 fileBytes = 29500; // one eligible file, and one bundle in total

    // Scans the folder; raises Problem with the texts above, or SystemError for a failing property read.
    explicit FolderSelection(const QString &chosen);

    // What the listing passed over, by reason, so that a person can be told.
    struct Skipped {
        int hidden = 0;        // names that begin with "."
        int links = 0;         // symbolic links
        int excluded = 0;      // key, credential, secret, build and dependency names
        int large = 0;         // files over fileBytes
        int hardLinked = 0;    // files with more than one name
        int special = 0;       // neither a regular file nor a folder (a device, a socket, a FIFO)
        int closedFolders = 0; // folders that could not be entered
        int unnamed = 0;       // names that are not UTF-8 text
    };

    QString root;            // the chosen folder, every link in its path resolved
    QList<FileChoice> files; // sorted by the code points of the NFC form of path
    QSet<QString> selected;  // ticked paths; empty after listing
    Skipped skipped;

    // Every folder that holds at least one listed file, sorted.
    QStringList folders() const;
    // Listed paths inside the folder prefix; all of them for an empty prefix.
    QSet<QString> paths(const QString &prefix) const;
    // Reads the selected files and packs them into one bundle.
    Content bundle() const;

    // The same listing with another selection.
    FolderSelection with(QSet<QString> selection) const;

private:
    SharedFile read(const FileChoice &choice) const;
};

} // namespace tl
