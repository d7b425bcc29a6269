// SPDX-License-Identifier: GPL-3.0-or-later
#include "Store.h"

#include "vault/Encoding.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace tl::bench {

// Makes a reproducible project for the benchmarks and supplies their measuring helpers. Item ids
// and kinds follow from the index alone, so prepare() can write the store in one run and
// statusOf() can describe the same items later without reading a file. vaultIn() opens the store
// with the fixed identity and key, assetsOf() lists its items, and the two JSON functions turn
// that list into the service's answers. The remaining functions turn the event loop, take medians
// and read this process's memory from /proc/self.
QString stores(const QString &dir) { return QDir(dir).filePath(u"Tessaloom/Stores"_s); }

namespace {
// The index as 32 hexadecimal digits padded with zeros: 26 gives thirty zeros and then 1a.
QString itemId(int i) { return u"%1"_s.arg(i, 32, 16, QChar(u'0')); }
} // namespace

// Builds a new Vault on each call, which realPath() relies on to time history() on a fresh one.
Vault vaultIn(const QString &dir) { return Vault(project, mode, person, root, stores(dir), {}); }

QList<Asset> assetsOf(const Vault &vault, int n) {
    QList<Asset> all;
    all.reserve(n);
    // Every fifth item, starting with the first, is a credential: with n = 10, items 0 and 5 are
    // credentials and the other eight are notes.
    for (int i = 0; i < n; ++i)
        all.append(Asset{itemId(i), i % 5 == 0 ? kindCredential : kindNote, vault.issuer(), 1});
    return all;
}

Status statusOf(const Vault &vault, int n) {
    Status status;
    status.person = person;
    status.mode = mode;
    status.owner = true;
    status.storageConfigured = true;
    status.assets = assetsOf(vault, n);
    status.members = QList<Person>{{person, u"owner@example.com"_s, true}};
    // These stay empty to agree with statusJson(), which writes them as literal empty arrays.
    status.grants = QList<Grant>();
    status.backups = QList<Backup>();
    status.exposure = QList<Exposure>();
    return status;
}

// Joins the strings without JSON escaping, so ids, kinds and issuer must hold no quotes,
// backslashes or characters outside ASCII. Assets must be set, as they are dereferenced unchecked.
// Only the person, the mode and the assets are read from status; the rest is fixed text, so a
// change to those fields in statusOf() has to be made here as well.
QByteArray statusJson(const Status &status) {
    QByteArray out;
    // An estimate of 200 bytes per item, plus one share for the surrounding text: 1000 items
    // reserve 200200 bytes. A longer answer still works, at the cost of a reallocation.
    out.reserve(200 * (status.assets->size() + 1));
    out += "{\"person\":\"" + status.person.toLatin1() + "\",\"mode\":\"" + status.mode.toLatin1() +
           "\",\"owner\":true,\"storageConfigured\":true,\"assets\":[";
    for (qsizetype i = 0; i < status.assets->size(); ++i) {
        const Asset &asset = status.assets->at(i);
        out += (i ? ",{\"item\":\"" : "{\"item\":\"") + asset.item.toLatin1() + "\",\"kind\":\"" +
               asset.kind.toLatin1() + "\",\"issuer\":\"" + asset.issuer.toLatin1() +
               "\",\"revision\":" + QByteArray::number(asset.revision) + "}";
    }
    out += "],\"grants\":[],\"backups\":[],\"members\":[{\"id\":\"" + status.person.toLatin1() +
           "\",\"email\":\"owner@example.com\",\"owner\":true}],\"exposure\":[]}";
    return out;
}

// Takes the same items in the same order as statusJson(), so the two answers agree on ids, kinds
// and revisions. The same rules on unescaped text and set assets apply.
QByteArray directoryJson(const Status &status) {
    QByteArray out;
    out.reserve(160 * (status.assets->size() + 1));
    out += "{\"people\":[{\"id\":\"" + status.person.toLatin1() +
           "\",\"email\":\"owner@example.com\",\"contributor\":true}],\"folders\":[],\"items\":[";
    for (qsizetype i = 0; i < status.assets->size(); ++i) {
        const Asset &asset = status.assets->at(i);
        out += (i ? ",{\"id\":\"" : "{\"id\":\"") + asset.item.toLatin1() + "\",\"kind\":\"" + asset.kind.toLatin1() +
               "\",\"updated\":\"2025-03-14 09:26:53 UTC\",\"folder\":null,\"label\":null,\"output\":false,"
               "\"revision\":" +
               QByteArray::number(asset.revision) + "}";
    }
    out += "],\"limits\":[]}";
    return out;
}

// Stops at the first file it cannot write and returns 1, leaving the earlier ones in place.
// NewOnly refuses an existing file, so a second run on the same store fails.
int prepare(const QString &dir, int n) {
    const Vault vault = vaultIn(dir);
    const QString text = QString(bodyBytes, u'n');
    for (const Asset &asset : assetsOf(vault, n)) {
        // The title takes the last five digits of the id, so item 26 is "Item 0001a". The body is
        // the same for all of them.
        const QByteArray record =
            LocalRecord{asset, vault.seal(asset, Content{u"Item "_s + asset.item.right(5), text})}.encoded();
        QFile file(vault.file(asset));
        if (!file.open(QIODevice::NewOnly) || file.write(record) != record.size())
            return 1;
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // Settled: the files are older than a refresh's settling time when they are read.
    std::this_thread::sleep_for(std::chrono::milliseconds(3300));
    return 0;
}

// Sorts its own copy. For an even count it takes the upper of the two middle values: 4, 1, 3, 2
// gives 3. An empty list gives 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Returns without turning the loop if done already holds. It has no time limit, so a caller that
// may have to give up puts one inside done, as click() does in RealPath.cpp.
void spinUntil(const std::function<bool()> &done) {
    if (done())
        return;
    QEventLoop loop;
    QTimer check;
    // The timer wakes the sleeping loop about once a millisecond, so a condition is noticed about
    // that long after it becomes true.
    check.setInterval(1);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start();
    loop.exec();
}

// Parses a line such as "VmRSS:   51200 kB" into 51200. Returns -1 if the file cannot be opened or
// has no such line.
long residentKilobytes() {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

void printStage(const char *stage) {
    if (!qEnvironmentVariableIsSet("TL_BENCH_STAGES"))
        return;
    QFile status(u"/proc/self/status"_s);
    long anon = -1, file = -1;
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("RssAnon:"))
                anon = line.mid(8).trimmed().split(' ').first().toLong();
            if (line.startsWith("RssFile:"))
                file = line.mid(8).trimmed().split(' ').first().toLong();
        }
    // uordblks counts bytes in use in the arenas and hblkhd those in separately mapped blocks, so
    // large allocations are missed unless both are added.
    const struct mallinfo2 heap = mallinfo2();
    std::printf("%-16s rss %6ld kB  anon %6ld  file %6ld  malloc in use %6zu kB, free %6zu kB  widgets %lld\n", stage,
                residentKilobytes(), anon, file, (heap.uordblks + heap.hblkhd) / 1024, heap.fordblks / 1024,
                qlonglong(QApplication::allWidgets().size()));
}

void printMappings() {
    if (!qEnvironmentVariableIsSet("TL_BENCH_STAGES"))
        return;
    // In kilobytes, compared with the sum for a name, not with a single mapping.
    constexpr long shownFrom = 256;
    QFile maps(u"/proc/self/smaps"_s);
    if (!maps.open(QIODevice::ReadOnly))
        return;
    // Mappings of one file add up under its path: a library with 300 kB and 20 kB resident shows
    // as 320. Anonymous mappings have their address range in the name and so stay apart.
    QMap<QByteArray, long> resident;
    QByteArray mapping;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        // An Rss line belongs to the last mapping line before it, so the lines must be read in
        // order. A VmFlags line can also have five or more fields; the tests on the first field
        // keep it from passing as a mapping.
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A mapping's own line: its address range, then permissions, offset, device, inode and path.
        if (fields.size() >= 5 && fields.at(0).contains('-') && !fields.at(0).endsWith(':'))
            mapping =
                fields.size() >= 6 ? fields.at(5) : u"anonymous %1"_s.arg(QString::fromLatin1(fields.at(0))).toLatin1();
        else if (fields.size() >= 2 && fields.at(0) == "Rss:")
            resident[mapping] += fields.at(1).toLong();
    }
    // QMap iterates by key, so the output is ordered by name, not by size.
    for (auto i = resident.cbegin(); i != resident.cend(); ++i)
        if (i.value() >= shownFrom)
            std::printf("  %6ld kB  %s\n", i.value(), i.key().constData());
}

} // namespace tl::bench
