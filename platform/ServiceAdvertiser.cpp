#include "platform/ServiceAdvertiser.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/domain.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

#include <atomic>

namespace {

QByteArray asLabel(const QString &name)
{
    QByteArray label = name.toUtf8().left(AVAHI_LABEL_MAX - 1);
    while (!label.isValidUtf8()) {
        label.chop(1);
    }
    return label;
}

} // namespace

/// Once started, its state is touched only on Avahi's own thread.
class ServiceAdvertiser::Publication
{
public:
    Publication(Service service, FailureHandler onFailure)
        : m_service(std::move(service))
        , m_label(asLabel(m_service.name))
        , m_onFailure(std::move(onFailure))
    {
    }
    Q_DISABLE_COPY_MOVE(Publication)

    ~Publication()
    {
        if (m_client) {
            avahi_threaded_poll_stop(m_poll);
            avahi_client_free(m_client); // Withdraws the service.
        }
        if (m_poll) {
            avahi_threaded_poll_free(m_poll);
        }
    }

    bool start()
    {
        int error = AVAHI_ERR_NO_MEMORY;
        if (m_poll) {
            m_client = avahi_client_new(avahi_threaded_poll_get(m_poll), {}, onClientState, this, &error);
        }
        if (!m_client) {
            fail(error);
            return false;
        }
        return avahi_threaded_poll_start(m_poll) == 0;
    }

    [[nodiscard]] bool hasFailed() const { return m_hasFailed; }

private:
    static void onClientState(AvahiClient *client, AvahiClientState state, void *data)
    {
        auto *self = static_cast<Publication *>(data);
        if (state == AVAHI_CLIENT_S_RUNNING) {
            self->addService(client);
        } else if (state == AVAHI_CLIENT_FAILURE) {
            self->fail(avahi_client_errno(client));
        } else if (self->m_group) {
            // The host name is changing; the service is added again once the daemon runs under the new one.
            avahi_entry_group_reset(self->m_group);
        }
    }

    static void onGroupState(AvahiEntryGroup *group, AvahiEntryGroupState state, void *data)
    {
        auto *self = static_cast<Publication *>(data);
        if (state == AVAHI_ENTRY_GROUP_COLLISION) {
            self->pickAnotherName();
            self->addService(avahi_entry_group_get_client(group));
        } else if (state == AVAHI_ENTRY_GROUP_FAILURE) {
            self->fail(avahi_client_errno(avahi_entry_group_get_client(group)));
        }
    }

    void addService(AvahiClient *client)
    {
        if (!m_group) {
            m_group = avahi_entry_group_new(client, onGroupState, this);
        }
        if (!m_group) {
            fail(avahi_client_errno(client));
            return;
        }
        avahi_entry_group_reset(m_group);

        int status = addEntry();
        while (status == AVAHI_ERR_COLLISION) {
            pickAnotherName();
            status = addEntry();
        }
        if (status == AVAHI_OK) {
            status = avahi_entry_group_commit(m_group);
        }
        if (status != AVAHI_OK) {
            fail(status);
        }
    }

    int addEntry()
    {
        AvahiStringList *txt = nullptr;
        for (const QByteArray &entry : m_service.txtRecord) {
            txt = avahi_string_list_add(txt, entry);
        }
        const int status =
            avahi_entry_group_add_service_strlst(m_group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, {}, m_label,
                                                 m_service.type.toUtf8(), nullptr, nullptr, m_service.port, txt);
        avahi_string_list_free(txt);
        return status;
    }

    void pickAnotherName()
    {
        char *alternative = avahi_alternative_service_name(m_label);
        m_label = alternative;
        avahi_free(alternative);
    }

    void fail(int error)
    {
        m_hasFailed = true;
        m_onFailure(QString::fromUtf8(avahi_strerror(error)));
    }

    const Service m_service;
    QByteArray m_label;
    const FailureHandler m_onFailure;
    AvahiThreadedPoll *const m_poll = avahi_threaded_poll_new();
    AvahiClient *m_client = nullptr;
    AvahiEntryGroup *m_group = nullptr;
    std::atomic_bool m_hasFailed = false;
};

ServiceAdvertiser::ServiceAdvertiser(std::unique_ptr<Publication> publication)
    : m_publication(std::move(publication))
{
}

ServiceAdvertiser::~ServiceAdvertiser() = default;

bool ServiceAdvertiser::isAdvertising() const
{
    return !m_publication->hasFailed();
}

std::unique_ptr<ServiceAdvertiser> ServiceAdvertiser::publish(Service service, FailureHandler onFailure)
{
    auto publication = std::make_unique<Publication>(std::move(service), std::move(onFailure));
    if (!publication->start()) {
        return nullptr;
    }
    return std::unique_ptr<ServiceAdvertiser>(new ServiceAdvertiser(std::move(publication)));
}
