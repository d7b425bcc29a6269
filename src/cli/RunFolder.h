// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The private folder of one `run` below the person's runtime folder ($XDG_RUNTIME_DIR, a memory-backed
// folder that only they can enter), holding the files that carry credentials to a command. Each file is
// readable by the person alone; when the folder goes, every file in it is overwritten with zeros and
// removed with it. A run holds a lock on its folder while it lives; the folders of runs that were killed
// (their lock free, their process gone) are removed by the next run.

#include "vault/Files.h"
#include "vault/Text.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

namespace tl::cli {

inline constexpr Text runtimeUnsetText{
    QT_TRANSLATE_NOOP("Tessaloom", "Files for --file go in your runtime folder, but XDG_RUNTIME_DIR is not set.")};
inline constexpr Text runtimeMissingText{
    QT_TRANSLATE_NOOP("Tessaloom", "Files for --file go in your runtime folder, which is missing: %1")};
inline constexpr Text runtimeNotOwnText{
    QT_TRANSLATE_NOOP("Tessaloom", "Files for --file go in your runtime folder, which is not yours alone: %1")};

// Names begin with this, then the process id of their run.
inline constexpr char runFolderPrefix[] = "tessaloom-run.";

class RuntimeFolder {
public:
    // $XDG_RUNTIME_DIR, opened; Problem when it is not set, missing or not a folder, or not the person's
    // own (another owner, or open to others).
    static RuntimeFolder open();

    const QString &path() const { return where; }
    int descriptor() const { return fd.get(); }

    // Removes the folders of runs that ended without removing theirs. Never one whose run still lives.
    void removeLeftovers() const;

private:
    RuntimeFolder(QString path, files::Descriptor fd) : where(std::move(path)), fd(std::move(fd)) {}
    QString where;
    files::Descriptor fd;
};

class RunFolder {
public:
    // Creates the run's folder (0700) in runtime and takes its lock.
    explicit RunFolder(const RuntimeFolder &runtime);
    ~RunFolder();
    RunFolder(const RunFolder &) = delete;
    RunFolder &operator=(const RunFolder &) = delete;

    // Writes a new file (0600) named name holding bytes; its full path.
    QByteArray write(const QByteArray &name, QByteArrayView bytes);
    const QByteArray &path() const { return where; }

    // Overwrites and removes every file, then the folder. Also done when it goes.
    void remove();

private:
    int runtime; // the runtime folder's descriptor, owned by the RuntimeFolder
    QByteArray name;
    QByteArray where;
    files::Descriptor fd;
};

} // namespace tl::cli
