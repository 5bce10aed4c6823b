#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>

#include <optional>

struct PairedDevice {
    QString id;
    QString name;
    /// Empty when it is lost; such a device stays listed and matches nothing.
    QString token;
    QDateTime pairedAt;
    std::optional<QDateTime> lastSeen;

    /// One element of the stored list, with the token that earlier versions wrote into it, if any.
    [[nodiscard]] static std::optional<PairedDevice> fromJson(const QJsonObject &json);
    bool operator==(const PairedDevice &) const = default;
};

/// The paired devices at rest: their list in the preferences, their tokens in the secret store.
/// Callable from any thread.
namespace PairedDeviceStore {

/// Reads the stored list on every call, so a removed device is refused at once.
[[nodiscard]] bool isAuthorized(const QString &token);

/// The devices with their tokens. Tokens found in an older list are moved to the secret store.
[[nodiscard]] QList<PairedDevice> load();
/// Answers whether the list is on disk.
bool save(const QList<PairedDevice> &devices);

/// An empty token removes the device's.
bool storeToken(const QString &deviceId, const QString &token);

} // namespace PairedDeviceStore
