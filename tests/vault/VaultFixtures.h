// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Shared fixtures of the vault tests: the format vectors, a temporary stores folder, small file helpers.

#include "vault/Encoding.h"
#include "vault/Json.h"
#include "vault/Vault.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <sys/mount.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace tl::testing {

inline json::Object loadFormats() {
    QFile file(QStringLiteral(TL_VECTORS_DIR "/formats.json"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("formats.json is missing");
    return json::parseObject(file.readAll());
}

inline const json::Object &formats() {
    static const json::Object object = loadFormats();
    return object;
}

struct Person {
    QString name, project, mode, person;
    QByteArray root;
    QString issuer, device, sharedDir, keyDir;
};

inline Person person(const QString &name) {
    for (const json::Value &value : formats().array(QStringLiteral("vaults"))) {
        const json::Object &v = value.toObject();
        if (v.string(QStringLiteral("name")) != name)
            continue;
        return Person{name,
                      v.string(QStringLiteral("project")),
                      v.string(QStringLiteral("mode")),
                      v.string(QStringLiteral("person")),
                      parseHex(v.string(QStringLiteral("recovery_key")), 32),
                      v.string(QStringLiteral("issuer")),
                      v.string(QStringLiteral("device")),
                      v.string(QStringLiteral("shared_dir")),
                      v.string(QStringLiteral("key_dir"))};
    }
    throw std::runtime_error("no such vector person");
}

inline Asset vectorAsset() { return Asset::fromJson(formats().object(QStringLiteral("asset"))); }

inline Content vectorContent() {
    const json::Object &c = formats().object(QStringLiteral("content"));
    return Content{c.string(QStringLiteral("title")), c.string(QStringLiteral("text"))};
}

inline QString vectorString(const QString &section, const QString &member) {
    return formats().object(section).string(member);
}

inline QByteArray vectorBytes(const QString &section, const QString &member) {
    return unbase64(vectorString(section, member).toLatin1()).value();
}

// A temporary stores folder with vaults made in it.
class Stores : public ::testing::Test {
protected:
    QTemporaryDir temp;
    QString stores() const { return temp.path() + QStringLiteral("/Stores"); }

    Vault vaultOf(const Person &p, const QSet<QString> &expected = {}) const {
        return Vault(p.project, p.mode, p.person, p.root, stores(), expected);
    }
    Vault alice() const { return vaultOf(person(QStringLiteral("alice"))); }
    Vault bob() const { return vaultOf(person(QStringLiteral("bob"))); }
};

// A file system of the given type mounted on a temporary folder for the life of the test; the test is
// skipped where nothing may be mounted.
class Mounted : public Stores {
protected:
    Mounted(const char *type, const char *options) : type(type), options(options) {}
    QString mountPoint;

    void SetUp() override {
        mountPoint = temp.path() + QStringLiteral("/mounted");
        QDir().mkpath(mountPoint);
        if (::mount(type, QFile::encodeName(mountPoint).constData(), type, MS_NOSUID | MS_NODEV, options) != 0)
            GTEST_SKIP() << "cannot mount a " << type << " here: " << std::strerror(errno);
        mounted = true;
    }
    void TearDown() override {
        if (mounted)
            ::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH);
    }

private:
    const char *type;
    const char *options;
    bool mounted = false;
};

inline QByteArray readBytes(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("unreadable test file");
    return file.readAll();
}

inline void writeBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("unwritable test file");
}

inline unsigned permissions(const QString &path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return ~0u;
    return unsigned(info.st_mode) & 07777u;
}

// Every file below a folder with its bytes and change time: equal snapshots mean nothing was written.
inline QMap<QString, QByteArray> snapshot(const QString &folder) {
    QMap<QString, QByteArray> files;
    QDir dir(folder);
    for (const QFileInfo &info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        struct stat st {};
        ::lstat(QFile::encodeName(info.filePath()).constData(), &st);
        const QByteArray stamp = QByteArray::number(qint64(st.st_ino)) + ' ' +
                                 QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' +
                                 QByteArray::number(qint64(st.st_mtim.tv_nsec));
        if (info.isDir() && !info.isSymLink()) {
            files.insert(info.fileName() + QStringLiteral("/"), stamp);
            const auto inner = snapshot(info.filePath());
            for (auto it = inner.begin(); it != inner.end(); ++it)
                files.insert(info.fileName() + QStringLiteral("/") + it.key(), it.value());
        } else {
            files.insert(info.fileName(), stamp + ' ' + readBytes(info.filePath()));
        }
    }
    return files;
}

inline QStringList entries(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Runs f and returns the text of the Failure it raises ("" when it raises nothing).
template <typename F>
QString failureOf(F &&f) {
    try {
        f();
    } catch (const Failure &failure) {
        return failure.text();
    }
    return QString();
}

// Runs f on a thread and returns what it returns or raises what it raises. A call stuck opening the FIFO
// `fifo` fails the test instead of hanging it: a writer opening the FIFO releases it.
template <typename F>
auto withoutBlockingOn(const QString &fifo, F &&f) {
    auto result = std::async(std::launch::async, std::forward<F>(f));
    while (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "blocked opening a FIFO";
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }
    return result.get();
}

inline void makeFifo(const QString &path) {
    if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
        throw std::runtime_error("mkfifo failed");
}

// A sparse file that claims `size` bytes and occupies none: reading it whole would need that much memory.
inline void makeSparse(const QString &path, qint64 size) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    const bool made = fd >= 0 && ::ftruncate(fd, off_t(size)) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!made)
        throw std::runtime_error("cannot make a sparse file");
}

// A file whose modification time lies `seconds` in the past (links themselves, not their targets).
inline void backdate(const QString &path, int seconds) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const struct timespec times[2] = {{now.tv_sec - seconds, 0}, {now.tv_sec - seconds, 0}};
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("cannot set the file's times");
}

// A content of exactly `bytes` bytes of JSON.
inline Content contentOfSize(qsizetype bytes, const QString &title = QStringLiteral("t")) {
    const qsizetype overhead = Content{title, QStringLiteral("x")}.encoded().size() - 1;
    return Content{title, QString(bytes - overhead, u'x')};
}

} // namespace tl::testing

// gtest prints QString values readably.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray &b, std::ostream *os) { *os << "bytes(" << b.size() << ")"; }
QT_END_NAMESPACE
