// SPDX-License-Identifier: GPL-3.0-or-later
// Each operation next to its floor: the same work done with the bare primitives, no JSON, no checks.

#include "vault/Crypto.h"
#include "vault/Encoding.h"
#include "vault/StoreIndex.h"
#include "vault/Vault.h"
#include "vault/VaultKeys.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <chrono>
#include <map>
#include <memory>
#include <thread>

using namespace tl;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype contentBytes = 40000;
// Longer than a file takes to settle after its last change (history() reads an unsettled one again).
constexpr auto settling = std::chrono::milliseconds(3300);
const QString project = u"ws-94462040d58384af63e8467364aeac7c"_s;
const QString mode = u"hybrid"_s;
const QString alicePerson = u"656051e03cd6374569bd62aba44e99dc"_s;
const QString bobPerson = u"76bff6272ebe9c7cb1a12c75c6eec3e3"_s;
const QByteArray aliceRoot = QByteArray(32, '\x11');
const QByteArray bobRoot = QByteArray(32, '\x22');
const QString challenge = QString(64, u'c');

Content bigContent() {
    const qsizetype overhead = Content{u"t"_s, u"x"_s}.encoded().size() - 1;
    return Content{u"t"_s, QString(contentBytes - overhead, u'x')};
}

Asset assetOf(const Vault &vault, qint64 revision, int item = 0) {
    return Asset{QStringLiteral("%1").arg(item, 32, 16, QChar(u'0')), kindNote, vault.issuer(), revision};
}

QByteArray readPosix(const QByteArray &path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    ::fstat(fd, &info);
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (n <= 0)
            break;
        filled += n;
    }
    ::close(fd);
    return bytes;
}

void writeQuick(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::abort();
}

// A durable create-only write with the bare calls: a temporary file, flushed, linked to the target and
// removed, then the folder flushed.
bool writeDurably(const QByteArray &folder, const QByteArray &target, const QByteArray &record) {
    const QByteArray temp = folder + '/' + QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper();
    const int fd = ::open(temp.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool written = ::write(fd, record.constData(), size_t(record.size())) == record.size() && ::fsync(fd) == 0;
    ::close(fd);
    written = ::link(temp.constData(), target.constData()) == 0 && written;
    ::unlink(temp.constData());
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(dir);
    ::close(dir);
    return written;
}

// A store of n revisions of 40000-byte content, written once per size and kept for the run.
struct Store {
    QTemporaryDir temp;
    std::unique_ptr<Vault> vault;
    struct File {
        QByteArray path;
        QString label; // local key label
        QByteArray aad;
        qsizetype boxStart = 0, boxLength = 0; // where the Base64 stands in the file
    };
    std::vector<File> files;
    std::chrono::steady_clock::time_point written;

    Store(int n, const QString &person, const QByteArray &root) {
        vault = std::make_unique<Vault>(project, mode, person, root, temp.path() + u"/Stores"_s, QSet<QString>{});
        const Content content = bigContent();
        for (int i = 0; i < n; ++i) {
            // Distinct items and revisions; one sealed box per file, as in a real store.
            const Asset asset = assetOf(*vault, 1 + i % 97, i);
            const QByteArray json = LocalRecord{asset, vault->seal(asset, content)}.encoded();
            writeQuick(vault->file(asset), json);
            const QString ctx = vault->context(asset);
            const qsizetype start = json.indexOf("\"box\":\"") + 7;
            files.push_back({QFile::encodeName(vault->file(asset)), u"local|"_s + ctx + u'|' + person, utf(ctx), start,
                             json.size() - 2 - start});
        }
        written = std::chrono::steady_clock::now();
    }

    // Waits until every file has settled, then lets history() verify them all once: the state of a
    // store that a refresh finds unchanged.
    void settle() {
        std::this_thread::sleep_until(written + settling);
        if (vault->history().size() != qsizetype(files.size()))
            std::abort();
    }
};

Store &storeOf(int n) {
    static std::map<int, std::unique_ptr<Store>> stores;
    auto &slot = stores[n];
    if (!slot)
        slot = std::make_unique<Store>(n, alicePerson, aliceRoot);
    return *slot;
}

Vault &alice() {
    static QTemporaryDir temp;
    static Vault vault(project, mode, alicePerson, aliceRoot, temp.path(), {});
    return vault;
}

void sealBench(benchmark::State &state) {
    const Vault &vault = alice();
    const Asset asset = assetOf(vault, 1);
    const Content content = bigContent();
    for (auto _ : state)
        benchmark::DoNotOptimize(vault.seal(asset, content));
}
BENCHMARK(sealBench)->Name("seal");

void openBench(benchmark::State &state) {
    const Vault &vault = alice();
    const Asset asset = assetOf(vault, 1);
    const QByteArray box = vault.seal(asset, bigContent());
    for (auto _ : state)
        benchmark::DoNotOptimize(vault.open(asset, box));
}
BENCHMARK(openBench)->Name("open");

QByteArray indexPath(const Vault &vault) {
    return QFile::encodeName(vault.folder() + u'/' + QLatin1StringView(store::indexName));
}

// The first call of a vault without an index file: every file read and verified.
void historyBench(benchmark::State &state) {
    Store &store = storeOf(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        ::unlink(indexPath(*store.vault).constData());
        state.ResumeTiming();
        const Vault fresh(project, mode, alicePerson, aliceRoot, store.temp.path() + u"/Stores"_s, {});
        if (fresh.history().size() != qsizetype(store.files.size()))
            state.SkipWithError("history lost revisions");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(historyBench)->Name("history")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Its floor: each file read, its box decoded and opened under its key (one HMAC from the root's
// intermediate key, made once).
void historyFloor(benchmark::State &state) {
    Store &store = storeOf(int(state.range(0)));
    const Derivation derivation(aliceRoot);
    for (auto _ : state) {
        qsizetype opened = 0;
        for (const Store::File &file : store.files) {
            const QByteArray bytes = readPosix(file.path);
            const auto box = unbase64(QByteArrayView(bytes).sliced(file.boxStart, file.boxLength));
            const QByteArray key = derivation.key(file.label);
            opened += crypto::open(key, *box, file.aad).has_value();
        }
        benchmark::DoNotOptimize(opened);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(historyFloor)->Name("history_floor")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Listing the folder and taking the status of each entry: what any call must do to notice a change.
qsizetype listAndStat(const QByteArray &folder) {
    DIR *dir = ::opendir(folder.constData());
    const int fd = ::dirfd(dir);
    qsizetype regular = 0;
    while (const dirent *entry = ::readdir(dir)) {
        struct stat info {};
        regular += ::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
    }
    ::closedir(dir);
    return regular;
}

void listFloor(benchmark::State &state) {
    Store &store = storeOf(int(state.range(0)));
    const QByteArray folder = QFile::encodeName(store.vault->folder());
    for (auto _ : state)
        benchmark::DoNotOptimize(listAndStat(folder));
}
BENCHMARK(listFloor)->Name("list_floor")->Arg(10000)->Unit(benchmark::kMillisecond);

// A settled store that has not changed since the last call: the periodic refresh.
void historyAgain(benchmark::State &state) {
    Store &store = storeOf(int(state.range(0)));
    store.settle();
    for (auto _ : state)
        if (store.vault->history().size() != qsizetype(store.files.size()))
            state.SkipWithError("history lost revisions");
}
BENCHMARK(historyAgain)->Name("history_again")->Arg(10000)->Unit(benchmark::kMillisecond);

// The first call of a vault of a settled store whose index file is there: the first listing of the
// next process.
void historyFromIndex(benchmark::State &state) {
    Store &store = storeOf(int(state.range(0)));
    store.settle();
    for (auto _ : state) {
        const Vault fresh(project, mode, alicePerson, aliceRoot, store.temp.path() + u"/Stores"_s, {});
        if (fresh.history().size() != qsizetype(store.files.size()))
            state.SkipWithError("history lost revisions");
    }
}
BENCHMARK(historyFromIndex)->Name("history_from_index")->Arg(10000)->Unit(benchmark::kMillisecond);

// What it needs besides the listing: a fresh vault reading its index file (read, opened and decoded).
void indexLoad(benchmark::State &state) {
    Store &store = storeOf(int(state.range(0)));
    store.settle();
    for (auto _ : state) {
        const Vault fresh(project, mode, alicePerson, aliceRoot, store.temp.path() + u"/Stores"_s, {});
        if (!VaultParts::of(fresh).index->load(fresh.folder()))
            state.SkipWithError("no index file");
    }
}
BENCHMARK(indexLoad)->Name("index_load")->Arg(10000)->Unit(benchmark::kMillisecond);

// Reading and verifying one file with the bare primitives.
void verifyFloor(benchmark::State &state) {
    Store &store = storeOf(int(state.range(0)));
    const Store::File &file = store.files.front();
    const Derivation derivation(aliceRoot);
    for (auto _ : state) {
        const QByteArray bytes = readPosix(file.path);
        const auto box = unbase64(QByteArrayView(bytes).sliced(file.boxStart, file.boxLength));
        benchmark::DoNotOptimize(crypto::open(derivation.key(file.label), *box, file.aad));
    }
}
BENCHMARK(verifyFloor)->Name("verify_floor")->Arg(10000)->Unit(benchmark::kMicrosecond);

// One file that another writer added since the last call: each round removes the one before and
// writes a new one, so that the store keeps its size.
struct NewFile {
    explicit NewFile(const Vault &vault) : vault(vault) {}
    const Vault &vault;
    const Content content = bigContent();
    QString path;
    int next = 0;

    // Replaces the file of the round before; the new record's asset and bytes.
    std::pair<Asset, QByteArray> replace() {
        if (!path.isEmpty())
            QFile::remove(path);
        const Asset asset = assetOf(vault, 1, 1'000'000 + next++);
        QByteArray json = LocalRecord{asset, vault.seal(asset, content)}.encoded();
        path = vault.file(asset);
        writeQuick(path, json);
        return {asset, std::move(json)};
    }
    ~NewFile() {
        QFile::remove(path);
        vault.history();
    }
};

void historyOneNew(benchmark::State &state) {
    Store &store = storeOf(int(state.range(0)));
    store.settle();
    NewFile added(*store.vault);
    for (auto _ : state) {
        state.PauseTiming();
        added.replace();
        state.ResumeTiming();
        if (store.vault->history().size() != qsizetype(store.files.size()) + 1)
            state.SkipWithError("history missed the new file");
    }
}
BENCHMARK(historyOneNew)->Name("history_one_new")->Arg(10000)->Unit(benchmark::kMillisecond);

// Its floor in the same setting: the listing with the status of each entry just after the folder
// changed, and reading and verifying the new file with the bare primitives.
void oneNewFloor(benchmark::State &state) {
    Store &store = storeOf(int(state.range(0)));
    store.settle();
    const Vault &vault = *store.vault;
    const QByteArray folder = QFile::encodeName(vault.folder());
    NewFile added(vault);
    const Derivation derivation(aliceRoot);
    for (auto _ : state) {
        state.PauseTiming();
        const auto [asset, json] = added.replace();
        const QString label = u"local|"_s + vault.context(asset) + u'|' + alicePerson;
        const QByteArray aad = utf(vault.context(asset));
        const qsizetype start = json.indexOf("\"box\":\"") + 7;
        state.ResumeTiming();
        benchmark::DoNotOptimize(listAndStat(folder));
        const QByteArray bytes = readPosix(QFile::encodeName(added.path));
        const auto box = unbase64(QByteArrayView(bytes).sliced(start, bytes.size() - 2 - start));
        benchmark::DoNotOptimize(crypto::open(derivation.key(label), *box, aad));
    }
}
BENCHMARK(oneNewFloor)->Name("one_new_floor")->Arg(10000)->Unit(benchmark::kMillisecond);

constexpr int durableIterations = 200;

void saveBench(benchmark::State &state) {
    QTemporaryDir temp;
    const Vault vault(project, mode, alicePerson, aliceRoot, temp.path(), {});
    const Content content = bigContent();
    std::vector<std::pair<Asset, QByteArray>> boxes;
    for (int i = 1; i <= durableIterations; ++i) {
        const Asset asset = assetOf(vault, i);
        boxes.emplace_back(asset, vault.seal(asset, content));
    }
    size_t next = 0;
    for (auto _ : state) {
        const auto &[asset, box] = boxes[next++];
        vault.save(asset, box);
    }
}
BENCHMARK(saveBench)->Name("save")->Iterations(durableIterations)->Unit(benchmark::kMicrosecond);

// A durable save into a store that already holds n revisions, after a history() of it (as the
// application runs them).
void saveInto(benchmark::State &state) {
    const int n = int(state.range(0));
    static std::map<int, std::unique_ptr<Store>> stores;
    auto &store = stores[n];
    if (!store)
        store = std::make_unique<Store>(n, alicePerson, aliceRoot);
    store->settle();
    const Vault &vault = *store->vault;
    const Content content = bigContent();
    std::vector<std::pair<Asset, QByteArray>> boxes;
    for (int i = 0; i < durableIterations; ++i) {
        const Asset asset = assetOf(vault, 1, 2'000'000 + i);
        boxes.emplace_back(asset, vault.seal(asset, content));
    }
    size_t next = 0;
    for (auto _ : state) {
        const auto &[asset, box] = boxes[next++];
        vault.save(asset, box);
    }
    for (const auto &[asset, box] : boxes)
        QFile::remove(vault.file(asset));
}
BENCHMARK(saveInto)
    ->Name("save_into")
    ->Arg(10)
    ->Arg(10000)
    ->Iterations(durableIterations)
    ->Unit(benchmark::kMicrosecond);

void saveFloor(benchmark::State &state) {
    QTemporaryDir temp;
    const Vault &vault = alice();
    const QByteArray record = LocalRecord{assetOf(vault, 1), vault.seal(assetOf(vault, 1), bigContent())}.encoded();
    const QByteArray folder = QFile::encodeName(temp.path());
    int next = 0;
    for (auto _ : state) {
        if (!writeDurably(folder, folder + "/r-" + QByteArray::number(++next) + ".sealed", record))
            state.SkipWithError("write");
    }
}
BENCHMARK(saveFloor)->Name("save_floor")->Iterations(durableIterations)->Unit(benchmark::kMicrosecond);

struct Relay {
    QTemporaryDir temp;
    Vault alice{project, mode, alicePerson, aliceRoot, temp.path() + u"/a"_s, {}};
    Vault bob{project, mode, bobPerson, bobRoot, temp.path() + u"/b"_s, {}};
    Asset asset = assetOf(alice, 1);
    QByteArray packet;
    Relay() {
        alice.save(asset, alice.seal(asset, bigContent()));
        packet = alice.transfer(asset, bob.device(), bob.person(), challenge);
        bob.accept(asset, alice.issuer(), challenge, packet); // later accepts are equal re-deliveries
    }
};

Relay &relay() {
    static Relay r;
    return r;
}

void transferBench(benchmark::State &state) {
    Relay &r = relay();
    for (auto _ : state)
        benchmark::DoNotOptimize(r.alice.transfer(r.asset, r.bob.device(), r.bob.person(), challenge));
}
BENCHMARK(transferBench)->Name("transfer")->Unit(benchmark::kMicrosecond);

// local (read, Base64, derive, open) + ephemeral key + agreement + HKDF + seal + sign.
void transferFloor(benchmark::State &state) {
    Relay &r = relay();
    const QByteArray path = QFile::encodeName(r.alice.file(r.asset));
    const QString ctx = r.alice.context(r.asset);
    const QByteArray bound = utf(r.alice.scope(r.asset, r.bob.person(), r.bob.device()) + u'|' + challenge);
    const QByteArray peer = parseHex(r.bob.device().right(64), 32);
    const crypto::SigningKey signer(derive(aliceRoot, u"sign|"_s + project + u'|' + mode + u'|' + alicePerson));
    for (auto _ : state) {
        const QByteArray bytes = readPosix(path);
        const qsizetype start = bytes.indexOf("\"box\":\"") + 7;
        const auto box = unbase64(QByteArrayView(bytes).sliced(start, bytes.size() - 2 - start));
        const auto plain = crypto::open(derive(aliceRoot, u"local|"_s + ctx + u'|' + alicePerson), *box, utf(ctx));
        const crypto::AgreementKey ephemeral = crypto::AgreementKey::generate();
        const QByteArray key = crypto::hkdf(*ephemeral.agree(peer), "kx7/ferry", bound, 32);
        const QByteArray body = ephemeral.publicKey() + crypto::seal(key, *plain, bound);
        benchmark::DoNotOptimize(signer.sign("box|" + bound + body) + body);
    }
}
BENCHMARK(transferFloor)->Name("transfer_floor")->Unit(benchmark::kMicrosecond);

void acceptBench(benchmark::State &state) {
    Relay &r = relay();
    for (auto _ : state)
        r.bob.accept(r.asset, r.alice.issuer(), challenge, r.packet);
}
BENCHMARK(acceptBench)->Name("accept")->Unit(benchmark::kMicrosecond);

// verify + agreement + HKDF + open + the local re-seal (derive + seal).
void acceptFloor(benchmark::State &state) {
    Relay &r = relay();
    const QByteArray bound = utf(r.bob.scope(r.asset, r.bob.person(), r.bob.device()) + u'|' + challenge);
    const QByteArray sender = parseHex(r.alice.issuer(), 32);
    const crypto::AgreementKey own(derive(bobRoot, u"receive|"_s + project + u'|' + mode + u'|' + bobPerson));
    const QString ctx = r.bob.context(r.asset);
    const QByteArrayView packet = r.packet;
    for (auto _ : state) {
        if (!crypto::verify(sender, "box|" + bound + packet.sliced(64).toByteArray(), packet.first(64)))
            state.SkipWithError("verify");
        const QByteArray key = crypto::hkdf(*own.agree(packet.sliced(64, 32)), "kx7/ferry", bound, 32);
        const auto plain = crypto::open(key, packet.sliced(96), bound);
        benchmark::DoNotOptimize(crypto::seal(derive(bobRoot, u"local|"_s + ctx + u'|' + bobPerson), *plain, utf(ctx)));
    }
}
BENCHMARK(acceptFloor)->Name("accept_floor")->Unit(benchmark::kMicrosecond);

// Accepting a new revision into a settled store of n revisions of the recipient's own: the stale check's
// history(), the packet's checks and decryption, the local seal and the durable save. Each round
// removes what the one before stored, so the store stays as it was.
struct Arrivals {
    Store store;
    QTemporaryDir senderDir;
    Vault alice{project, mode, alicePerson, aliceRoot, senderDir.path(), {}};
    std::vector<std::pair<Asset, QByteArray>> packets;

    explicit Arrivals(int n) : store(n, bobPerson, bobRoot) {
        const Content content = bigContent();
        for (int i = 0; i < durableIterations; ++i) {
            const Asset asset = assetOf(alice, 1, 3'000'000 + i);
            alice.save(asset, alice.seal(asset, content));
            packets.emplace_back(asset, alice.transfer(asset, store.vault->device(), bobPerson, challenge));
        }
        store.settle();
    }
};

Arrivals &arrivals(int n) {
    static std::map<int, std::unique_ptr<Arrivals>> made;
    auto &slot = made[n];
    if (!slot)
        slot = std::make_unique<Arrivals>(n);
    return *slot;
}

void acceptInto(benchmark::State &state) {
    Arrivals &a = arrivals(int(state.range(0)));
    const Vault &bob = *a.store.vault;
    size_t next = 0;
    for (auto _ : state) {
        const auto &[asset, packet] = a.packets[next++];
        bob.accept(asset, a.alice.issuer(), challenge, packet);
        state.PauseTiming();
        QFile::remove(bob.file(asset));
        state.ResumeTiming();
    }
    bob.history();
}
BENCHMARK(acceptInto)->Name("accept_into")->Arg(10000)->Iterations(durableIterations)->Unit(benchmark::kMicrosecond);

// The sum of its primitives: listing the store with the status of each entry, verify, agreement, HKDF,
// open, the local derive and seal, and a durable create-only write (temporary file, flush, link,
// remove, flush of the folder).
void acceptIntoFloor(benchmark::State &state) {
    Arrivals &a = arrivals(int(state.range(0)));
    const Vault &bob = *a.store.vault;
    const QByteArray folder = QFile::encodeName(bob.folder());
    const QByteArray sender = parseHex(a.alice.issuer(), 32);
    const crypto::AgreementKey own(derive(bobRoot, u"receive|"_s + project + u'|' + mode + u'|' + bobPerson));
    size_t next = 0;
    for (auto _ : state) {
        const auto &[asset, packetBytes] = a.packets[next++];
        const QByteArrayView packet = packetBytes;
        benchmark::DoNotOptimize(listAndStat(folder));
        const QByteArray bound = utf(bob.scope(asset, bobPerson, bob.device()) + u'|' + challenge);
        if (!crypto::verify(sender, "box|" + bound + packet.sliced(64).toByteArray(), packet.first(64)))
            state.SkipWithError("verify");
        const QByteArray key = crypto::hkdf(*own.agree(packet.sliced(64, 32)), "kx7/ferry", bound, 32);
        const auto plain = crypto::open(key, packet.sliced(96), bound);
        const QString ctx = bob.context(asset);
        const QByteArray box = crypto::seal(derive(bobRoot, u"local|"_s + ctx + u'|' + bobPerson), *plain, utf(ctx));
        const QByteArray record = "{\"box\":\"" + box.toBase64() + "\"}";
        const QByteArray target = QFile::encodeName(bob.file(asset));
        if (!writeDurably(folder, target, record))
            state.SkipWithError("write");
        state.PauseTiming();
        ::unlink(target.constData());
        state.ResumeTiming();
    }
}
BENCHMARK(acceptIntoFloor)
    ->Name("accept_into_floor")
    ->Arg(10000)
    ->Iterations(durableIterations)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
