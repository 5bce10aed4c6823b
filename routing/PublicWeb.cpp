#include "routing/PublicWeb.h"

#include <QHostInfo>
#include <QNetworkInterface>
#include <QtEndian>

namespace {

constexpr int maxRedirects = 5;

QList<QHostAddress> &allowedAddresses()
{
    static QList<QHostAddress> addresses;
    return addresses;
}

bool isIn(const QHostAddress &address, const char *subnet)
{
    return address.isInSubnet(QHostAddress::parseSubnet(subnet));
}

/// IPv6 has several ways to write an IPv4 destination: mapped, NAT64 and 6to4.
QHostAddress destinationOf(const QHostAddress &address)
{
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    if (isIn(address, "::ffff:0:0/96") || isIn(address, "64:ff9b::/96")) {
        return QHostAddress(qFromBigEndian<quint32>(&bytes.c[12]));
    }
    return isIn(address, "2002::/16") ? QHostAddress(qFromBigEndian<quint32>(&bytes.c[2])) : address;
}

bool isOwn(const QHostAddress &address, const QList<QNetworkInterface> &interfaces)
{
    const QHostAddress destination = destinationOf(address);
    // Linux also answers for an interface that is down, and for the whole subnet of an address on the loopback.
    for (const QNetworkInterface &interface : interfaces) {
        const bool isLoopback = interface.flags().testFlag(QNetworkInterface::IsLoopBack);
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            if (destination == destinationOf(entry.ip())
                || (isLoopback && destination.isInSubnet(entry.ip(), entry.prefixLength()))) {
                return true;
            }
        }
    }
    return false;
}

QCoro::Task<Result<QList<QHostAddress>>> resolve(QString host)
{
    if (QHostAddress numeric; numeric.setAddress(host)) {
        co_return {{numeric}};
    }
    Async::Event answered;
    std::optional<QHostInfo> info;
    QHostInfo::lookupHost(host, Async::currentContext(), [&](const QHostInfo &result) {
        info = result;
        answered.notifyLater();
    });
    while (!info) {
        co_await answered;
    }
    if (info->addresses().isEmpty()) {
        co_return {.failure = info->errorString()};
    }
    co_return {info->addresses()};
}

QCoro::Task<Upstream::Reply> sendOnce(Upstream::Request request)
{
    const QUrl url = request.url;
    if (!Upstream::address(url.toString(QUrl::FullyEncoded)).isValid()) {
        co_return {.failure = "only http and https addresses are allowed"};
    }
    const auto addresses = co_await resolve(url.host(QUrl::FullyEncoded));
    if (addresses.failure) {
        co_return {.failure = addresses.failure};
    }
    const QList<QNetworkInterface> interfaces = co_await Async::onPool(&QNetworkInterface::allInterfaces);
    const auto isAllowed = [&](const QHostAddress &address) {
        return (PublicWeb::isPublic(address) && !isOwn(address, interfaces)) || allowedAddresses().contains(address);
    };
    if (!std::ranges::all_of(addresses.value, isAllowed)) {
        co_return {.failure = "local and private network addresses are not allowed"};
    }

    // We connect to the addresses just checked. Given the name, Qt would look it up again and might be told another.
    request.followsRedirects = false;
    request.peerName = url.host(QUrl::FullyEncoded);
    request.headers.append({"Host", url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1()});
    constexpr qsizetype maxAddressesTried = 4;
    Upstream::Reply reply;
    for (const QHostAddress &address : addresses.value.mid(0, maxAddressesTried)) {
        request.url.setHost(address.toString());
        reply = co_await Upstream::send(request);
        if (reply.status != 0) {
            break;
        }
    }
    co_return reply;
}

} // namespace

bool PublicWeb::isPublic(const QHostAddress &address)
{
    static constexpr std::array nonPublicIPv4{
        "0.0.0.0/8",     "10.0.0.0/8",   "100.64.0.0/10",  "127.0.0.0/8", "169.254.0.0/16",
        "172.16.0.0/12", "192.0.0.0/24", "192.168.0.0/16", "224.0.0.0/3",
    };
    const QHostAddress destination = destinationOf(address);
    if (destination.protocol() == QAbstractSocket::IPv4Protocol) {
        return std::ranges::none_of(nonPublicIPv4, [&](const char *subnet) { return isIn(destination, subnet); });
    }
    return isIn(destination, "2000::/3");
}

void PublicWeb::allowAddress(const QHostAddress &address)
{
    allowedAddresses().append(address);
}

QCoro::Task<Upstream::Reply> PublicWeb::send(Upstream::Request request)
{
    for (int redirects = 0; redirects <= maxRedirects; ++redirects) {
        Upstream::Reply reply = co_await sendOnce(request);
        if (reply.status / 100 != 3 || reply.location.isEmpty()) {
            co_return reply;
        }
        request.url = request.url.resolved(QUrl::fromEncoded(reply.location));
    }
    co_return {.failure = "too many redirects"};
}
