// Each operation next to its floor: the same work done with the bare primitives, no JSON, no checks.

#include "vault/Crypto.h"
#include "vault/Encoding.h"
#include "vault/Vault.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>

using namespace tl;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype contentBytes = 40000;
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
    return Asset{QStringLiteral("%1").arg(item, 32, 16, QChar(u'0')), kindContext, vault.issuer(), revision};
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

    explicit Store(int n) {
        vault = std::make_unique<Vault>(project, mode, alicePerson, aliceRoot, temp.path() + u"/Stores"_s,
                                        QSet<QString>{});
        const Content content = bigContent();
        const Asset first = assetOf(*vault, 1);
        const QByteArray box = vault->seal(first, content);
        for (int i = 0; i < n; ++i) {
            // Distinct items and revisions; one sealed box per file, as in a real store.
            const Asset asset = assetOf(*vault, 1 + i % 97, i);
            const QByteArray sealed = i == 0 ? box : vault->seal(asset, content);
            const QByteArray json = LocalRecord{asset, sealed}.encoded();
            writeQuick(vault->file(asset), json);
            const QString ctx = vault->context(asset);
            const qsizetype start = json.indexOf("\"box\":\"") + 7;
            files.push_back({QFile::encodeName(vault->file(asset)), u"local|"_s + ctx + u'|' + alicePerson, utf(ctx),
                             start, json.size() - 2 - start});
        }
    }
};

Store &storeOf(int n) {
    static std::map<int, std::unique_ptr<Store>> stores;
    auto &slot = stores[n];
    if (!slot)
        slot = std::make_unique<Store>(n);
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

void historyBench(benchmark::State &state) {
    Store &store = storeOf(int(state.range(0)));
    for (auto _ : state) {
        const QList<Asset> assets = store.vault->history();
        if (assets.size() != qsizetype(store.files.size()))
            state.SkipWithError("history lost revisions");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(historyBench)->Name("history")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void historyFloor(benchmark::State &state) {
    Store &store = storeOf(int(state.range(0)));
    const QByteArray root = aliceRoot;
    for (auto _ : state) {
        qsizetype opened = 0;
        for (const Store::File &file : store.files) {
            const QByteArray bytes = readPosix(file.path);
            const auto box = unbase64(QByteArrayView(bytes).sliced(file.boxStart, file.boxLength));
            const QByteArray key = derive(root, file.label);
            opened += crypto::open(key, *box, file.aad).has_value();
        }
        benchmark::DoNotOptimize(opened);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(historyFloor)->Name("history_floor")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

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

void saveFloor(benchmark::State &state) {
    QTemporaryDir temp;
    const Vault &vault = alice();
    const QByteArray record = LocalRecord{assetOf(vault, 1), vault.seal(assetOf(vault, 1), bigContent())}.encoded();
    const QByteArray folder = QFile::encodeName(temp.path());
    int next = 0;
    for (auto _ : state) {
        const QByteArray temp = folder + '/' + QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper();
        const QByteArray target = folder + "/r-" + QByteArray::number(++next) + ".sealed";
        const int fd = ::open(temp.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (::write(fd, record.constData(), size_t(record.size())) != record.size() || ::fsync(fd) != 0)
            state.SkipWithError("write");
        ::close(fd);
        if (::link(temp.constData(), target.constData()) != 0)
            state.SkipWithError("link");
        ::unlink(temp.constData());
        const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::fsync(dir);
        ::close(dir);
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
        benchmark::DoNotOptimize(
            crypto::seal(derive(bobRoot, u"local|"_s + ctx + u'|' + bobPerson), *plain, utf(ctx)));
    }
}
BENCHMARK(acceptFloor)->Name("accept_floor")->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
