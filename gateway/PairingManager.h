#pragma once

#include "gateway/PairedDeviceStore.h"
#include "platform/ServiceAdvertiser.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

/// The pairing code on offer, the paired devices, and the gateway's advert on the local network.
/// Lives on the UI thread.
class PairingManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString pairingCode READ pairingCode NOTIFY offerChanged FINAL)
    Q_PROPERTY(bool pairingActive READ pairingActive NOTIFY offerChanged FINAL)
    Q_PROPERTY(QString qrString READ qrString NOTIFY offerChanged FINAL)
    /// Why no code is on offer, when it was not the user's doing or its natural end.
    Q_PROPERTY(QString offerNotice READ offerNotice NOTIFY offerChanged FINAL)
    Q_PROPERTY(QList<PairedDevice> pairedDevices READ pairedDevices NOTIFY pairedDevicesChanged FINAL)

public:
    using Clock = std::function<QDateTime()>;

    /// Wrong codes weighed against one code on offer, from all addresses together. With 32^6 codes, a guesser's
    /// chance stays under one in ten million per code; a person who mistypes needs a handful.
    static constexpr int guessBudget = 100;

    enum class Outcome { paired, wrongCode, notStored };
    struct Attempt {
        Outcome outcome = Outcome::wrongCode;
        /// Set when paired.
        PairedDevice device{};
    };

    static PairingManager &shared();

    /// Loads the stored devices; their tokens follow when the secret store has answered.
    /// The clock is the wall clock, which unlike a timer runs on while the machine sleeps.
    explicit PairingManager(Clock now = &QDateTime::currentDateTimeUtc,
                            std::chrono::milliseconds codeValidity = std::chrono::seconds(300));

    [[nodiscard]] QString pairingCode() const { return m_pairingCode; }
    [[nodiscard]] bool pairingActive() const { return !m_pairingCode.isEmpty(); }
    [[nodiscard]] QString qrString() const { return m_qrString; }
    [[nodiscard]] QString offerNotice() const { return m_offerNotice; }
    [[nodiscard]] QList<PairedDevice> pairedDevices() const { return m_pairedDevices; }

    /// Offers a new code in place of the current one.
    Q_INVOKABLE void generateCode(const QString &host, quint16 port);
    Q_INVOKABLE void expireCode();

    /// The code is used up only when the device has been stored; until then it is good for nobody else.
    QCoro::Task<Attempt> pair(QString code, QString deviceName);
    /// Also notes when the device was last seen.
    [[nodiscard]] bool verifyToken(const QString &token);
    /// The token is refused at once, also while its removal cannot be stored.
    Q_INVOKABLE void unpair(const QString &deviceId);

    void startAdvertising(quint16 port);
    void stopAdvertising();

Q_SIGNALS:
    void offerChanged();
    void pairedDevicesChanged();

private:
    QCoro::Task<> loadTokens();
    /// Answers whether the device is stored; if not, nothing of it is left.
    QCoro::Task<bool> addDevice(PairedDevice device);
    void removeDevice(const QString &deviceId);
    void withdrawCode(const QString &notice);

    const Clock m_now;
    QString m_pairingCode;
    /// The code with which a device is being stored.
    QString m_claimedCode;
    QString m_qrString;
    QString m_offerNotice;
    /// Against the code on offer.
    int m_wrongGuesses = 0;
    QDateTime m_codeDeadline;
    QTimer m_codeTimer;
    QList<PairedDevice> m_pairedDevices;
    /// Of the devices whose tokens are being stored ahead of their listing.
    QStringList m_idsBeingAdded;
    std::unique_ptr<ServiceAdvertiser> m_netService;
};
