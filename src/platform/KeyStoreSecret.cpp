// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/KeyStoreSecret.h"

#include <libsecret/secret.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tl {
namespace {

constexpr const char *schemaName = "com.tessaloom.Secret";
constexpr const char *serviceAttribute = "service";
constexpr const char *accountAttribute = "account";
// The value is stored as bytes: 32 raw bytes for recovery keys, UTF-8 JSON for the remembered login.
constexpr const char *contentType = "application/octet-stream";

const QString vaultService = u"com.tessaloom.vault.v1"_s;
const QString loginService = u"com.tessaloom.login.v1"_s;
const QString vaultLabel = u"Tessaloom project key"_s; // untranslated: stored with the key
const QString loginLabel = u"Tessaloom sign-in"_s;     // untranslated: stored with the login
const QString otherLabelPrefix = u"Tessaloom "_s;

// Generic secrets: the schema name is stored but never matched, so items written by another build (or
// by hand with secret-tool) are found by their two attributes alone.
const SecretSchema *schema() {
    static const SecretSchema value = {
        schemaName,
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {serviceAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
            {accountAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &value;
}

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct HashTableUnref {
    void operator()(GHashTable *table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;

struct ValueUnref {
    void operator()(SecretValue *value) const { secret_value_unref(value); }
};
using Value = std::unique_ptr<SecretValue, ValueUnref>;

// Owns the GError of one call. Every error means the key store could not tell: unavailable.
class Error {
public:
    Error() = default;
    ~Error() { g_clear_error(&error); }
    Error(const Error &) = delete;
    Error &operator=(const Error &) = delete;
    GError **out() {
        g_clear_error(&error);
        return &error;
    }
    bool failed() const { return error != nullptr; }

private:
    GError *error = nullptr;
};

using Items = std::vector<GObjectPtr<SecretItem>>;

// One conversation with the Secret Service. Construction fails (service stays null) without a session
// bus or a service on it.
class Conversation {
public:
    Conversation(const QString &service, const QString &account)
        : serviceUtf8(service.toUtf8()), accountUtf8(account.toUtf8()),
          attributes(secret_attributes_build(schema(), serviceAttribute, serviceUtf8.constData(), accountAttribute,
                                             accountUtf8.constData(), nullptr)) {
        Error error;
        connection.reset(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, error.out()));
        if (error.failed())
            connection.reset();
    }

    bool connected() const { return connection && attributes; }

    // Every matching item, locked or not; with loadSecrets, the secrets of the unlocked ones are
    // fetched as well. Never unlocks. nullopt when the search failed.
    std::optional<Items> search(bool loadSecrets) {
        Error error;
        int flags = SECRET_SEARCH_ALL | (loadSecrets ? SECRET_SEARCH_LOAD_SECRETS : 0);
        GList *found = secret_service_search_sync(connection.get(), schema(), attributes.get(),
                                                  static_cast<SecretSearchFlags>(flags), nullptr, error.out());
        Items items;
        for (GList *node = found; node; node = node->next)
            items.emplace_back(static_cast<SecretItem *>(node->data));
        g_list_free(found);
        if (error.failed())
            return std::nullopt;
        return items;
    }

    // The default collection when it exists and is unlocked; null when it is missing, locked, or the
    // service did not answer. An empty search result means "not found" only when this is present.
    GObjectPtr<SecretCollection> openDefaultCollection() {
        Error error;
        GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
            connection.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, error.out()));
        if (error.failed() || !collection || secret_collection_get_locked(collection.get()))
            return nullptr;
        return collection;
    }

    KeyStoreStatus absent() { return openDefaultCollection() ? KeyStoreStatus::notFound : KeyStoreStatus::unavailable; }

    GHashTable *attributeTable() const { return attributes.get(); }

private:
    QByteArray serviceUtf8;
    QByteArray accountUtf8;
    Attributes attributes;
    GObjectPtr<SecretService> connection;
};

bool anyLocked(const Items &items) {
    for (const auto &item : items)
        if (secret_item_get_locked(item.get()))
            return true;
    return false;
}

Value makeValue(const QByteArray &data) { return Value(secret_value_new(data.constData(), data.size(), contentType)); }

// Fills items with every matching item and answers ok when there is at least one; otherwise the status
// to answer with: unavailable when the service could not be asked, the absence status when nothing
// matches.
KeyStoreStatus findMatching(Conversation &conversation, bool loadSecrets, Items &items) {
    if (!conversation.connected())
        return KeyStoreStatus::unavailable;
    auto found = conversation.search(loadSecrets);
    if (!found)
        return KeyStoreStatus::unavailable;
    if (found->empty())
        return conversation.absent();
    items = std::move(*found);
    return KeyStoreStatus::ok;
}

std::string_view objectPath(SecretItem *item) {
    const char *path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
    return path ? std::string_view(path) : std::string_view();
}

// The order in which racing items stand: the oldest first, then by object path. Created times count
// whole seconds, so ties are common; paths compare by length first, which puts numbered paths (as
// gnome-keyring gives them, counting up) in the order they were created.
bool standsBefore(SecretItem *left, SecretItem *right) {
    const guint64 leftCreated = secret_item_get_created(left);
    const guint64 rightCreated = secret_item_get_created(right);
    if (leftCreated != rightCreated)
        return leftCreated < rightCreated;
    const std::string_view leftPath = objectPath(left);
    const std::string_view rightPath = objectPath(right);
    if (leftPath.size() != rightPath.size())
        return leftPath.size() < rightPath.size();
    return leftPath < rightPath;
}

// The one of several matching items that every process takes as the value; items must not be empty.
SecretItem *standing(const Items &items) {
    return std::min_element(items.begin(), items.end(),
                            [](const auto &left, const auto &right) { return standsBefore(left.get(), right.get()); })
        ->get();
}

// Searches again once the adder's own item exists: ok when it is the one that stands, otherwise it is
// deleted again and the earlier item is the duplicate.
KeyStoreStatus settle(Conversation &conversation, std::string_view ownPath) {
    Items items;
    // The own item exists, so finding nothing (or not finding it) means a remove came in between or
    // the service could not be asked; neither tells whether this add stands.
    if (findMatching(conversation, false, items) != KeyStoreStatus::ok)
        return KeyStoreStatus::unavailable;
    const auto own = std::find_if(items.begin(), items.end(),
                                  [ownPath](const auto &item) { return objectPath(item.get()) == ownPath; });
    if (own == items.end())
        return KeyStoreStatus::unavailable;
    if (standing(items) == own->get())
        return KeyStoreStatus::ok;
    // Should the delete fail, the item still never stands: read and probe pass over it, remove takes it.
    Error error;
    secret_item_delete_sync(own->get(), nullptr, error.out());
    return KeyStoreStatus::duplicate;
}

// Applies change (an item and the GError out-parameter; false on failure) to every matching item, once
// there is at least one and none of them is locked. Stops at the first failure.
template <typename Change>
KeyStoreStatus changeEach(const QString &service, const QString &account, Change change) {
    Conversation conversation(service, account);
    Items items;
    if (const KeyStoreStatus status = findMatching(conversation, false, items); status != KeyStoreStatus::ok)
        return status;
    if (anyLocked(items))
        return KeyStoreStatus::unavailable;
    for (const auto &item : items) {
        Error error;
        if (!change(item.get(), error.out()) || error.failed())
            return KeyStoreStatus::unavailable;
    }
    return KeyStoreStatus::ok;
}

} // namespace

QString KeyStoreSecret::label(const QString &service) {
    if (service == vaultService)
        return vaultLabel;
    if (service == loginService)
        return loginLabel;
    return otherLabelPrefix + service;
}

// The Secret Service has no synchronised items: everything in the default collection stays on this
// machine, so deviceOnly needs no attribute of its own.
KeyStoreStatus KeyStoreSecret::add(const QString &service, const QString &account, const QByteArray &data,
                                   bool /*deviceOnly*/) {
    Conversation conversation(service, account);
    if (!conversation.connected())
        return KeyStoreStatus::unavailable;
    auto items = conversation.search(false);
    if (!items)
        return KeyStoreStatus::unavailable;
    if (!items->empty())
        return KeyStoreStatus::duplicate;
    auto collection = conversation.openDefaultCollection();
    if (!collection)
        return KeyStoreStatus::unavailable;
    // Created without the replace flag, so an item another process added meanwhile is never overwritten;
    // the service keeps both then, and settling decides which one stands.
    Error error;
    GObjectPtr<SecretItem> item(secret_item_create_sync(collection.get(), schema(), conversation.attributeTable(),
                                                        label(service).toUtf8().constData(), makeValue(data).get(),
                                                        SECRET_ITEM_CREATE_NONE, nullptr, error.out()));
    if (error.failed() || !item)
        return KeyStoreStatus::unavailable;
    return settle(conversation, objectPath(item.get()));
}

KeyStoreStatus KeyStoreSecret::settleAdded(const QString &service, const QString &account, const QString &ownPath) {
    Conversation conversation(service, account);
    if (!conversation.connected())
        return KeyStoreStatus::unavailable;
    const QByteArray path = ownPath.toUtf8();
    return settle(conversation, std::string_view(path.constData(), static_cast<size_t>(path.size())));
}

KeyStoreStatus KeyStoreSecret::update(const QString &service, const QString &account, const QByteArray &data) {
    const Value value = makeValue(data);
    return changeEach(service, account, [&value](SecretItem *item, GError **error) {
        return secret_item_set_secret_sync(item, value.get(), nullptr, error);
    });
}

KeyStoreResult KeyStoreSecret::read(const QString &service, const QString &account) {
    Conversation conversation(service, account);
    Items items;
    if (const KeyStoreStatus status = findMatching(conversation, true, items); status != KeyStoreStatus::ok)
        return {status, {}};
    SecretItem *first = standing(items);
    if (secret_item_get_locked(first))
        return {};
    Value value(secret_item_get_secret(first));
    if (!value)
        return {};
    gsize length = 0;
    const gchar *bytes = secret_value_get(value.get(), &length);
    if (!bytes)
        return {};
    return {KeyStoreStatus::ok, QByteArray(bytes, static_cast<qsizetype>(length))};
}

KeyStoreStatus KeyStoreSecret::probe(const QString &service, const QString &account) {
    Conversation conversation(service, account);
    Items items;
    if (const KeyStoreStatus status = findMatching(conversation, false, items); status != KeyStoreStatus::ok)
        return status;
    // A locked item exists but could not be read now.
    return secret_item_get_locked(standing(items)) ? KeyStoreStatus::unavailable : KeyStoreStatus::ok;
}

KeyStoreStatus KeyStoreSecret::remove(const QString &service, const QString &account) {
    return changeEach(service, account,
                      [](SecretItem *item, GError **error) { return secret_item_delete_sync(item, nullptr, error); });
}

} // namespace tl
