#pragma once

#include <QByteArrayList>
#include <QString>

#include <functional>
#include <memory>

/// Publishes one DNS-SD service through the Avahi daemon for as long as it lives.
class ServiceAdvertiser
{
public:
    struct Service {
        QString name;
        QString type;
        quint16 port = 0;
        /// Entries of the form key=value.
        QByteArrayList txtRecord;
    };
    /// May be called on any thread.
    using FailureHandler = std::function<void(const QString &description)>;

    /// Null, after one call of `onFailure`, when there is no daemon to publish with.
    [[nodiscard]] static std::unique_ptr<ServiceAdvertiser> publish(Service service, FailureHandler onFailure);
    ~ServiceAdvertiser();

    /// False once `onFailure` has been called: the daemon has given up on the service.
    [[nodiscard]] bool isAdvertising() const;

private:
    class Publication;

    explicit ServiceAdvertiser(std::unique_ptr<Publication> publication);

    std::unique_ptr<Publication> m_publication;
};
