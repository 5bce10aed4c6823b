#include "gateway/PairingManager.h"

#include "core/AppConfig.h"
#include "core/Text.h"
#include "platform/Async.h"
#include "platform/Host.h"
#include "platform/Log.h"
#include "platform/SecretStore.h"

#include <QPointer>
#include <QRandomGenerator>

namespace {

constexpr auto bonjourType = "_vyr-base._tcp";

QString drawCode()
{
    constexpr QStringView alphabet = u"ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString code(6, Qt::Uninitialized);
    std::ranges::generate(code, [&] { return alphabet[QRandomGenerator::system()->bounded(int(alphabet.size()))]; });
    return code;
}

/// The name comes from a stranger and goes on to logs, screens and Telegram.
QString displayable(QString deviceName)
{
    constexpr qsizetype maxLength = 64;
    deviceName.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    // Counted in code points: one visible character can hold any number of combining marks.
    const QList<uint> codePoints = deviceName.toUcs4();
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData()),
                             std::min(codePoints.size(), maxLength));
}

} // namespace

PairingManager &PairingManager::shared()
{
    static auto *const manager = new PairingManager;
    return *manager;
}

PairingManager::PairingManager(Clock now, std::chrono::milliseconds codeValidity)
    : m_now(std::move(now))
    , m_pairedDevices(PairedDeviceStore::load())
{
    m_codeTimer.setSingleShot(true);
    m_codeTimer.setTimerType(Qt::PreciseTimer);
    m_codeTimer.setInterval(codeValidity);
    connect(&m_codeTimer, &QTimer::timeout, this, &PairingManager::expireCode);

    connect(&SecretStore::shared(), &SecretStore::answered, this, [this] { loadTokens(); });
    SecretStore::shared().open();
    loadTokens();
}

QCoro::Task<> PairingManager::loadTokens()
{
    const QList<PairedDevice> before = m_pairedDevices;
    for (PairedDevice &device : m_pairedDevices) {
        device.token = PairedDeviceStore::effectiveToken(device);
    }
    if (m_pairedDevices != before) {
        Q_EMIT pairedDevicesChanged();
    }
    PairedDeviceStore::removeUnlistedTokens(m_idsBeingAdded);
    const QPointer alive(this);
    if (co_await PairedDeviceStore::secureListedTokens() && alive) {
        PairedDeviceStore::save(m_pairedDevices);
    }
}

void PairingManager::generateCode(const QString &host, quint16 port)
{
    m_pairingCode = drawCode();
    m_qrString = "vyr://pair?host=" + host + "&port=" + QString::number(port) + "&code=" + m_pairingCode;
    m_offerNotice.clear();
    m_wrongGuesses = 0;
    m_codeDeadline = m_now().addMSecs(m_codeTimer.interval());
    m_codeTimer.start();
    Log::line(QString::asprintf("[Pairing] Code generated:  — expires in %.1fs", m_codeTimer.interval() / 1000.0));
    Q_EMIT offerChanged();
}

void PairingManager::expireCode()
{
    withdrawCode({});
}

void PairingManager::withdrawCode(const QString &notice)
{
    m_offerNotice = notice;
    m_pairingCode.clear();
    m_qrString.clear();
    m_codeTimer.stop();
    Log::line("[Pairing] Code expired");
    Q_EMIT offerChanged();
}

QCoro::Task<PairingManager::Attempt> PairingManager::pair(QString code, QString deviceName)
{
    const QDateTime now = m_now();
    if (pairingActive() && now >= m_codeDeadline) {
        expireCode();
    }
    code = code.toUpper();
    const bool matches = Text::matchesSecret(code, m_pairingCode);
    if (!matches || code == m_claimedCode) {
        Log::line("[Pairing] Code mismatch or expired");
        // Decided before anything is awaited, so that guesses under way cannot overrun the budget.
        if (!matches && pairingActive() && ++m_wrongGuesses >= guessBudget) {
            Log::line(QString("[Pairing] Code withdrawn after %1 wrong codes").arg(guessBudget));
            withdrawCode("Code withdrawn: too many wrong guesses");
        }
        co_return {Outcome::wrongCode};
    }

    m_claimedCode = code;
    const PairedDevice device{Text::uuid(), displayable(deviceName), AppConfig::generateToken(), now, now};
    const bool isStored = co_await addDevice(device);
    if (m_claimedCode == code) {
        m_claimedCode.clear();
    }
    if (!isStored) {
        co_return {Outcome::notStored};
    }
    if (m_pairingCode == code) {
        expireCode();
    }
    Log::line("[Pairing] ✅ Paired '" + device.name + "' → " + device.id);
    co_return {Outcome::paired, device};
}

QCoro::Task<bool> PairingManager::addDevice(PairedDevice device)
{
    m_idsBeingAdded.append(device.id);
    const bool isStored = co_await PairedDeviceStore::storeToken(device.id, device.token);
    m_idsBeingAdded.removeOne(device.id);
    if (!isStored) {
        PairedDeviceStore::storeToken(device.id, {});
        co_return false;
    }
    m_pairedDevices.append(device);
    PairedDeviceStore::save(m_pairedDevices);
    if (!co_await Async::onPool([] { return AppConfig::defaults().flush(); })) {
        removeDevice(device.id);
        co_return false;
    }
    Q_EMIT pairedDevicesChanged();
    co_return true;
}

void PairingManager::removeDevice(const QString &deviceId)
{
    PairedDeviceStore::storeToken(deviceId, {});
    m_pairedDevices.removeIf([deviceId](const PairedDevice &device) { return device.id == deviceId; });
    // Unlisted, it is refused whatever becomes of its token.
    PairedDeviceStore::save(m_pairedDevices, PairedDeviceStore::Saving::now);
    Q_EMIT pairedDevicesChanged();
}

bool PairingManager::verifyToken(const QString &token)
{
    const auto device = std::ranges::find_if(
        m_pairedDevices, [&](const PairedDevice &candidate) { return Text::matchesSecret(token, candidate.token); });
    if (device == m_pairedDevices.end()) {
        return false;
    }
    device->lastSeen = m_now();
    PairedDeviceStore::save(m_pairedDevices);
    Q_EMIT pairedDevicesChanged();
    return true;
}

void PairingManager::unpair(const QString &deviceId)
{
    Log::line("[Pairing] Removed device " + deviceId);
    removeDevice(deviceId);
}

void PairingManager::startAdvertising(quint16 port)
{
    QString computerName = Host::computerName();
    if (computerName.isEmpty()) {
        computerName = "Linux";
    }
    const QString name = "VYR Base (" + computerName + ')';
    const QByteArrayList txtRecord{QByteArray("version=") + AppConfig::version, "platform=linux",
                                   "name=" + computerName.toUtf8()};
    m_netService.reset();
    m_netService = ServiceAdvertiser::publish({name, bonjourType, port, txtRecord}, [](const QString &description) {
        Log::line("[Pairing] Bonjour: not advertising — Avahi: " + description);
    });
    if (m_netService) {
        Log::line("[Pairing] Bonjour: advertising " + name + " on port " + QString::number(port));
    }
}

void PairingManager::stopAdvertising()
{
    const bool wasAdvertising = m_netService && m_netService->isAdvertising();
    m_netService.reset();
    if (wasAdvertising) {
        Log::line("[Pairing] Bonjour: stopped advertising");
    }
}
