// SPDX-License-Identifier: GPL-3.0-or-later
// The project directory records and calls.

#include "Client.h"

#include "platform/Heap.h"
#include "platform/Worker.h"

#include <QHash>
#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace tl {

namespace {

// Posts the project directory calls and turns their JSON answers into records. The Client members
// copy the client and hand everything by value to a free coroutine, so a pending call does not
// depend on the caller's objects. The calls that change something build a body and share one path
// through update, which adds the project as "tenant"; directory and starter decode an answer. A
// directory is decoded on a worker thread, where repeated strings are merged and known revisions
// lend their item ids.
const QString tenantMember = u"tenant"_s;
const QString accountPrefix = u"account/"_s;
const QString directoryPath = u"account/directory"_s;
const QString starterPath = u"account/starter"_s;
// A directory this large leaves a parse tree of megabytes behind.
constexpr qsizetype largeDirectoryBytes = 256 * 1024;

// Keeps the array's order. Nothing here catches a record that fails to decode, so one bad entry
// fails the whole list instead of being dropped.
template <typename Record>
QList<Record> listOf(const json::Object &object, const QString &name) {
    const json::Array &array = object.array(name);
    QList<Record> records;
    records.reserve(qsizetype(array.size()));
    for (const auto &entry : array)
        records.append(Record::fromJson(entry.toObject()));
    return records;
}

// A string that shares no storage with the one it copies.
QString ownCopy(const QString &text) { return text.isNull() ? QString() : QString(text.constData(), text.size()); }

// One copy of each text that many records repeat, none of it in the parsed document.
class Texts {
public:
    // The first sight of a text inserts a private copy and later ones take that copy: of three
    // items of kind "vault", the first inserts and the other two share its storage.
    void share(QString &text) {
        const auto found = texts.constFind(text);
        text = found != texts.constEnd() ? *found : *texts.insert(ownCopy(text));
    }
    void share(std::optional<QString> &text) {
        if (text)
            share(*text);
    }

private:
    // QString is implicitly shared, so the strings handed out stay valid after this set is gone.
    QSet<QString> texts;
};

QCoro::Task<ProjectDirectory> directoryOf(Client client, QString tenant, Cancel cancel, QList<Asset> known) {
    const json::Object body{{tenantMember, tenant}};
    const QByteArray answer = co_await client.request(directoryPath, body, std::nullopt, {}, cancel);
    // The directory of a large project is megabytes of JSON: decoded on a worker thread, so the window
    // keeps turning meanwhile. Awaited from a named future: temporaries inside a co_await are not safe
    // with this compiler.
    const QFuture<ProjectDirectory> decoding = onWorker([answer, known] {
        // The parse tree is a temporary of this statement, so it is already destroyed when the
        // size is tested below and its memory can be given back. The lambda holds its own copy of
        // known because fromJson keeps pointers into that list while it runs.
        ProjectDirectory directory = ProjectDirectory::fromJson(json::parseObject(answer), known);
        // The parse tree, freed in this thread's heap, would otherwise stay resident.
        if (answer.size() >= largeDirectoryBytes)
            giveBackFreedMemory();
        return directory;
    });
    co_return co_await decoding;
}

QCoro::Task<StarterPromptAnswer> starterOf(Client client, QString tenant, Cancel cancel) {
    const json::Object body{{tenantMember, tenant}};
    const QByteArray answer = co_await client.request(starterPath, body, std::nullopt, {}, cancel);
    co_return StarterPromptAnswer::fromJson(json::parseObject(answer));
}

QCoro::Task<void> updateOf(Client client, QString tenant, QString element, json::Object body, Cancel cancel) {
    body.set(tenantMember, tenant);
    co_await client.request(accountPrefix + element, body, std::nullopt, {}, cancel);
}

} // namespace

// The braces fill the members by position. id and email are both strings, so exchanging them would
// still compile; keep this order equal to the declaration.
ProjectDirectory::Member ProjectDirectory::Member::fromJson(const json::Object &object) {
    return {object.string(u"id"_s), object.string(u"email"_s), object.boolean(u"contributor"_s)};
}

ProjectDirectory::Folder ProjectDirectory::Folder::fromJson(const json::Object &object) {
    return {object.string(u"id"_s), object.string(u"label"_s)};
}

ProjectDirectory::Item ProjectDirectory::Item::fromJson(const json::Object &object) {
    return {object.string(u"id"_s),
            object.string(u"kind"_s),
            object.string(u"updated"_s),
            object.optionalString(u"folder"_s),
            object.optionalString(u"label"_s),
            object.boolean(u"output"_s),
            object.integer(u"revision"_s)};
}

ProjectDirectory::Limit ProjectDirectory::Limit::fromJson(const json::Object &object) {
    return {object.string(u"person"_s), object.string(u"scope"_s), object.integer(u"level"_s)};
}

// With limits (p, f, 2) and then (p, f, 0), asking for p and f gives 2. Asking for p and another
// scope gives -1, which is distinct from AccessLevel::none (0).
qint64 ProjectDirectory::level(const QString &person, const QString &scope) const {
    for (const auto &limit : limits)
        if (limit.person == person && limit.scope == scope)
            return limit.level;
    return AccessLevel::inherit;
}

ProjectDirectory ProjectDirectory::fromJson(const json::Object &object, const QList<Asset> &known) {
    ProjectDirectory directory{listOf<Member>(object, u"people"_s), listOf<Folder>(object, u"folders"_s),
                               listOf<Item>(object, u"items"_s), listOf<Limit>(object, u"limits"_s)};
    // Keys are views and values are pointers into known, so that list must stay unchanged while
    // this hash is in use. Of two known assets with the same item id, the later one is kept.
    QHash<QStringView, const QString *> ids;
    if (!directory.items.isEmpty()) {
        ids.reserve(known.size());
        for (const Asset &asset : known)
            ids.insert(asset.item, &asset.item);
    }
    Texts shared;
    // Folder ids are shared before the items, so an item's folder reuses the copy made here: a
    // folder with 500 items needs one id string.
    for (Folder &folder : directory.folders)
        shared.share(folder.id);
    for (Item &item : directory.items) {
        const QString *same = ids.value(item.id);
        item.id = same ? *same : ownCopy(item.id);
        shared.share(item.kind);
        shared.share(item.folder);
        item.updated = ownCopy(item.updated);
        if (item.label)
            item.label = ownCopy(*item.label);
    }
    return directory;
}

StarterPromptAnswer StarterPromptAnswer::fromJson(const json::Object &object) { return {object.string(u"prompt"_s)}; }

QCoro::Task<ProjectDirectory> Client::directory(QString project, Cancel cancel, QList<Asset> known) const {
    return directoryOf(*this, std::move(project), std::move(cancel), std::move(known));
}

// An empty list is still posted, with "emails" as an empty array; duplicates are passed on as
// given.
QCoro::Task<void> Client::inviteMany(QString project, QStringList emails, bool contributor, Cancel cancel) const {
    json::Array list;
    for (const auto &email : emails)
        list.emplace_back(email);
    return update(std::move(project), u"invite-many"_s,
                  {{u"emails"_s, std::move(list)}, {u"contributor"_s, contributor}}, std::move(cancel));
}

QCoro::Task<void> Client::folder(QString project, QString name, Cancel cancel) const {
    return update(std::move(project), u"folder"_s, {{u"name"_s, name}}, std::move(cancel));
}

QCoro::Task<void> Client::organize(QString project, QString target, QString name, QString scope, bool output,
                                   Cancel cancel) const {
    return update(std::move(project), u"organize"_s,
                  {{u"target"_s, target}, {u"name"_s, name}, {u"scope"_s, scope}, {u"output"_s, output}},
                  std::move(cancel));
}

QCoro::Task<void> Client::permission(QString project, QString scope, QString target, qint64 level,
                                     Cancel cancel) const {
    return update(std::move(project), u"permission"_s,
                  {{u"scope"_s, scope}, {u"target"_s, target}, {u"level"_s, level}}, std::move(cancel));
}

// An empty project is sent as a "tenant" member with empty text, not left out.
QCoro::Task<StarterPromptAnswer> Client::starter(QString project, Cancel cancel) const {
    return starterOf(*this, std::move(project), std::move(cancel));
}

QCoro::Task<void> Client::update(QString project, QString element, json::Object body, Cancel cancel) const {
    return updateOf(*this, std::move(project), std::move(element), std::move(body), std::move(cancel));
}

} // namespace tl
