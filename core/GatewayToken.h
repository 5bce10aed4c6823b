#pragma once

#include <QString>

#include <mutex>

/// The one owner of the gateway's bearer token: what AppState shows and what authenticates are both read from here.
/// The secret store only persists it. Callable from any thread.
class GatewayToken
{
public:
    static GatewayToken &shared();

    /// Reads the stored token, or makes and stores one.
    GatewayToken();

    [[nodiscard]] QString value() const;
    /// The old token stops working at once, even if the new one cannot be stored.
    void replace(const QString &token);

private:
    mutable std::mutex m_mutex;
    QString m_value;
};
