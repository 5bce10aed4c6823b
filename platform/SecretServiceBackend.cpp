#include "platform/SecretServiceBackend.h"

#include <libsecret/secret.h>

#include <vector>

namespace {

constexpr auto serviceName = "VYRBase";

template<auto release>
struct Releaser {
    void operator()(auto *pointer) const { release(pointer); }
};
using Item = std::unique_ptr<SecretItem, Releaser<g_object_unref>>;
using Value = std::unique_ptr<SecretValue, Releaser<secret_value_unref>>;
using Attributes = std::unique_ptr<GHashTable, Releaser<g_hash_table_unref>>;

const SecretSchema *schema()
{
    static const SecretSchema *const schema =
        secret_schema_new("app.vyr.Base", SECRET_SCHEMA_DONT_MATCH_NAME, "service", SECRET_SCHEMA_ATTRIBUTE_STRING,
                          "account", SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
    return schema;
}

Attributes attributesOf(const QString &account)
{
    return Attributes(
        secret_attributes_build(schema(), "service", serviceName, "account", account.toUtf8().constData(), nullptr));
}

/// Releases the error and answers its code, which is never 0.
int takeStatus(GError *error)
{
    const int status = error && error->code != 0 ? error->code : -1;
    g_clear_error(&error);
    return status;
}

struct Search {
    std::vector<Item> items;
    int status = 0;
};

Search findItems(const QString &account)
{
    const auto flags = SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
    GError *error = nullptr;
    GList *found = secret_service_search_sync(nullptr, schema(), attributesOf(account).get(), flags, nullptr, &error);

    Search search;
    search.status = error ? takeStatus(error) : 0;
    for (const GList *node = found; node; node = node->next) {
        search.items.emplace_back(static_cast<SecretItem *>(node->data));
    }
    g_list_free(found);
    return search;
}

} // namespace

std::unique_ptr<SecretBackend> SecretServiceBackend::connect()
{
    // libsecret shares this connection with every later call for as long as the reference is held.
    static SecretService *const service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, nullptr);
    if (!service) {
        return nullptr;
    }
    // GLib would end the process with the session bus; the gateway has its secrets cached and can go on.
    g_dbus_connection_set_exit_on_close(g_dbus_proxy_get_connection(G_DBUS_PROXY(service)), FALSE);
    return std::unique_ptr<SecretBackend>(new SecretServiceBackend);
}

SecretLookup SecretServiceBackend::lookup(const QString &account)
{
    const Search search = findItems(account);
    if (search.items.empty()) {
        return {.answered = search.status == 0};
    }
    const Value value(secret_item_get_secret(search.items.front().get()));
    if (!value) {
        return {.answered = false}; // The keyring stayed locked.
    }
    gsize size = 0;
    const gchar *data = secret_value_get(value.get(), &size);
    const QByteArrayView bytes(data, static_cast<qsizetype>(size));
    return bytes.isValidUtf8() ? SecretLookup{QString::fromUtf8(bytes)} : SecretLookup{};
}

int SecretServiceBackend::store(const QString &account, const QString &value)
{
    const Search search = findItems(account);
    if (search.status != 0) {
        return search.status;
    }

    const QByteArray bytes = value.toUtf8();
    const Value secret(secret_value_new(bytes.constData(), bytes.size(), "text/plain"));
    GError *error = nullptr;

    // Existing items are changed in place: one that another program made would not be replaced by a new one.
    for (const Item &item : search.items) {
        const bool changed = value.isEmpty() ? secret_item_delete_sync(item.get(), nullptr, &error)
                                             : secret_item_set_secret_sync(item.get(), secret.get(), nullptr, &error);
        if (!changed) {
            return takeStatus(error);
        }
    }
    if (value.isEmpty() || !search.items.empty()) {
        return 0;
    }
    const QByteArray label = "VYR Base: " + account.toUtf8();
    const bool stored = secret_service_store_sync(nullptr, schema(), attributesOf(account).get(),
                                                  SECRET_COLLECTION_DEFAULT, label, secret.get(), nullptr, &error);
    return stored ? 0 : takeStatus(error);
}
