#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <optional>

struct PairedDevice {
    QString id;
    QString name;
    /// Empty when it is lost or still locked away; such a device stays listed and matches nothing.
    QString token;
    QDateTime pairedAt;
    std::optional<QDateTime> lastSeen;

    /// One element of the stored list, with the token that earlier versions wrote into it, if any.
    [[nodiscard]] static std::optional<PairedDevice> fromJson(const QJsonObject &json);
    bool operator==(const PairedDevice &) const = default;
};

/// The paired devices at rest: their list in the preferences, their tokens in the secret store.
/// Callable from any thread; nothing here blocks.
namespace PairedDeviceStore {

/// Reads the stored list on every call, so a removed device is refused at once.
[[nodiscard]] bool isAuthorized(const QString &token);

/// The devices with their tokens, as far as the secret store has answered.
[[nodiscard]] QList<PairedDevice> load();
enum class Saving { eventually, now };
/// Takes effect at once, and is written until that succeeds; with `Saving::now` it is on the disk before this returns,
/// as a removed device must be.
void save(const QList<PairedDevice> &devices, Saving saving = Saving::eventually);

/// The token in the secret store, else the one that the device came with.
[[nodiscard]] QString effectiveToken(const PairedDevice &device);
/// An empty token removes the device's. See KeychainManager::set().
QCoro::Task<bool> storeToken(const QString &deviceId, const QString &token);
/// Removes the tokens of the devices that the stored list lacks, as an Unpair cut short leaves them behind, but for
/// those of `keptIds`. A list that is missing or does not read whole tells nothing, and nothing is removed then.
void removeUnlistedTokens(const QStringList &keptIds);
/// Moves the tokens of an older list to the secret store. Answers whether the list can now be saved without them.
QCoro::Task<bool> secureListedTokens();

} // namespace PairedDeviceStore
