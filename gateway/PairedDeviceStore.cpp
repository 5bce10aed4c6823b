#include "gateway/PairedDeviceStore.h"

#include "core/AppConfig.h"
#include "core/Json.h"
#include "core/KeychainManager.h"
#include "core/Text.h"
#include "platform/Log.h"
#include "platform/SecretStore.h"

#include <QSet>

namespace {

/// Dates in the list count seconds from 1 January 2001, 00:00 UTC.
constexpr double referenceDateUnixSeconds = 978'307'200;

double toStoredDate(const QDateTime &date)
{
    return double(date.toMSecsSinceEpoch()) / 1000 - referenceDateUnixSeconds;
}

QDateTime fromStoredDate(const QJsonValue &value)
{
    constexpr double farAway = 1e11;
    const double seconds = std::clamp(value.toDouble(), -farAway, farAway) + referenceDateUnixSeconds;
    return QDateTime::fromMSecsSinceEpoch(qRound64(seconds * 1000), Qt::UTC);
}

constexpr QLatin1StringView deviceAccountPrefix("device.");

QString accountOf(const QString &deviceId)
{
    return deviceAccountPrefix + deviceId;
}

std::optional<QList<PairedDevice>> readList()
{
    const QByteArray stored = AppConfig::defaults().value(PreferenceKey::pairedDevices).toByteArray();
    return Json::records<PairedDevice>(Json::parse(stored));
}

} // namespace

std::optional<PairedDevice> PairedDevice::fromJson(const QJsonObject &json)
{
    if (!json["id"].isString() || !json["name"].isString() || !json["pairedAt"].isDouble()) {
        return std::nullopt;
    }
    const QJsonValue lastSeen = json["lastSeen"];
    return PairedDevice{json["id"].toString(), json["name"].toString(), json["token"].toString(),
                        fromStoredDate(json["pairedAt"]),
                        lastSeen.isDouble() ? std::optional(fromStoredDate(lastSeen)) : std::nullopt};
}

bool PairedDeviceStore::isAuthorized(const QString &token)
{
    return std::ranges::any_of(readList().value_or(QList<PairedDevice>()), [&](const PairedDevice &device) {
        return Text::matchesSecret(token, effectiveToken(device));
    });
}

QList<PairedDevice> PairedDeviceStore::load()
{
    std::optional<QList<PairedDevice>> devices = readList();
    if (!devices) {
        return {};
    }
    for (PairedDevice &device : *devices) {
        device.token = effectiveToken(device);
    }
    Log::line(QString("[Pairing] Loaded %1 paired device(s)").arg(devices->size()));
    return *devices;
}

void PairedDeviceStore::save(const QList<PairedDevice> &devices, Saving saving)
{
    QJsonArray list;
    for (const PairedDevice &device : devices) {
        QJsonObject entry{{"id", device.id}, {"name", device.name}, {"pairedAt", toStoredDate(device.pairedAt)}};
        if (device.lastSeen) {
            entry.insert("lastSeen", toStoredDate(*device.lastSeen));
        }
        // Only a token from an older list that the secret store would not take: the list is all it has.
        if (!device.token.isEmpty() && !SecretStore::shared().isStored(accountOf(device.id))) {
            entry.insert("token", device.token);
        }
        list.append(entry);
    }
    if (saving == Saving::now) {
        AppConfig::defaults().applyDurably(PreferenceKey::pairedDevices, Json::compact(list));
    } else {
        AppConfig::defaults().apply(PreferenceKey::pairedDevices, Json::compact(list));
    }
}

QString PairedDeviceStore::effectiveToken(const PairedDevice &device)
{
    return KeychainManager::get(accountOf(device.id)).value_or(device.token);
}

QCoro::Task<bool> PairedDeviceStore::storeToken(const QString &deviceId, const QString &token)
{
    return KeychainManager::set(token, accountOf(deviceId));
}

void PairedDeviceStore::removeUnlistedTokens(const QStringList &keptIds)
{
    std::optional<QList<PairedDevice>> devices = readList();
    // A settings file without the list has no devices, as after a first pairing cut short before the list was saved;
    // a missing or unreadable one tells nothing.
    const Preferences &preferences = AppConfig::defaults();
    if (!devices && !preferences.value(PreferenceKey::pairedDevices).isValid() && preferences.heldFileAtStart()) {
        devices.emplace();
    }
    if (!devices) {
        return;
    }
    QSet<QString> kept(keptIds.cbegin(), keptIds.cend());
    for (const PairedDevice &device : *devices) {
        kept.insert(device.id);
    }
    for (const QString &account : SecretStore::shared().storedAccounts()) {
        // An unlisted device is refused already; its token goes, lest a restored older list let it in again.
        if (account.startsWith(deviceAccountPrefix) && !kept.contains(account.sliced(deviceAccountPrefix.size()))) {
            storeToken(account.sliced(deviceAccountPrefix.size()), {});
        }
    }
}

QCoro::Task<bool> PairedDeviceStore::secureListedTokens()
{
    // All are under way before the first is awaited, so a device that is removed meanwhile is not stored again.
    std::vector<QCoro::Task<KeychainManager::Adoption>> adoptions;
    for (const PairedDevice &device : readList().value_or(QList<PairedDevice>())) {
        if (!device.token.isEmpty()) {
            adoptions.push_back(KeychainManager::adopt(device.token, accountOf(device.id)));
        }
    }
    bool allSecured = !adoptions.empty();
    for (auto &adoption : adoptions) {
        allSecured &= co_await adoption != KeychainManager::Adoption::failed;
    }
    co_return allSecured;
}
