#include "platform/SecretStore.h"

#include "platform/Async.h"
#include "platform/FileSecretBackend.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/SecretServiceBackend.h"

#include <algorithm>

using Prompt = SecretBackend::Prompt;

SecretStore &SecretStore::shared()
{
    // Never destroyed, since that would wait for the backend.
    static auto *const store = new SecretStore;
    return *store;
}

void SecretStore::open()
{
    const std::scoped_lock lock(m_mutex);
    if (!std::exchange(m_isOpen, true)) {
        m_worker.wake();
    }
}

void SecretStore::open(std::unique_ptr<SecretBackend> backend)
{
    const std::scoped_lock lock(m_backendMutex, m_mutex);
    m_backend = std::move(backend);
    m_stored = {.isComplete = false};
    m_unsaved.clear();
    m_isOpen = true;
    m_hasAnswered = false;
    m_worker.wake();
}

void SecretStore::close()
{
    const std::scoped_lock lock(m_mutex);
    m_isClosed = true;
    for (const Change &change : m_unsaved) {
        Log::line("[Keychain] ⚠️ The change to '" + change.account + "' is lost: it could not be stored");
    }
}

SecretLookup SecretStore::lookup(const QString &account) const
{
    const std::scoped_lock lock(m_mutex);
    const auto change = std::ranges::find(m_unsaved, account, &Change::account);
    const bool isChanged = change != m_unsaved.end();
    const QString value = isChanged ? change->value : m_stored.values.value(account);
    return value.isEmpty() ? SecretLookup{.answered = isChanged || m_stored.isComplete} : SecretLookup{value};
}

bool SecretStore::isStored(const QString &account) const
{
    const std::scoped_lock lock(m_mutex);
    return !m_stored.values.value(account).isEmpty();
}

QStringList SecretStore::storedAccounts() const
{
    const std::scoped_lock lock(m_mutex);
    QStringList accounts;
    for (const auto &[account, value] : m_stored.values.asKeyValueRange()) {
        if (!value.isEmpty()) {
            accounts.append(account);
        }
    }
    return accounts;
}

QCoro::Task<int> SecretStore::store(QString account, QString value)
{
    int status = 0;
    Async::Event attempted;
    const auto resume = [&, home = Async::currentContext()](int result) {
        status = result;
        Async::post(home, [&attempted] { attempted.notify(); });
    };
    if (enqueue(account, value, resume)) {
        co_await attempted;
    }
    co_return status;
}

bool SecretStore::hasAnswered() const
{
    const std::scoped_lock lock(m_mutex);
    return m_hasAnswered;
}

bool SecretStore::usesFile() const
{
    const std::scoped_lock lock(m_mutex);
    return m_usesFile;
}

bool SecretStore::hasUnsavedChanges() const
{
    const std::scoped_lock lock(m_mutex);
    return !m_unsaved.empty();
}

bool SecretStore::enqueue(const QString &account, const QString &value, Waiter waiter)
{
    const std::scoped_lock lock(m_mutex);
    auto change = std::ranges::find(m_unsaved, account, &Change::account);
    if (change == m_unsaved.end()) {
        if (m_stored.values.value(account) == value && (m_stored.isComplete || !value.isEmpty())) {
            return false;
        }
        change = m_unsaved.insert(change, {account});
    }
    change->value = value;
    change->waiters.push_back(std::move(waiter));
    m_worker.wake();
    return true;
}

bool SecretStore::synchronize()
{
    const std::scoped_lock backendLock(m_backendMutex);
    std::unique_lock lock(m_mutex);
    if (m_isClosed) {
        return true;
    }
    const bool wasRead = m_stored.isComplete;
    QStringList accounts;
    std::ranges::transform(m_unsaved, std::back_inserter(accounts), &Change::account);
    lock.unlock();

    if (!m_backend) {
        chooseBackend();
    }
    if (!wasRead) {
        readBackend();
    }
    for (const QString &account : std::as_const(accounts)) {
        writeChange(account);
    }
    // A change kept aside, as on a full disk, leaves the old secret in clear in the backend until there is room.
    const bool isSettled = m_backend->settle();
    lock.lock();
    return isSettled && m_stored.isComplete && m_unsaved.empty();
}

void SecretStore::chooseBackend()
{
    m_backend = SecretServiceBackend::connect();
    if (m_backend) {
        return;
    }
    const QString file = Paths::dataFolder() + "/secrets.json";
    Log::line("[Keychain] ⚠️ No Secret Service answers — secrets are kept in the owner-only file " + file);
    m_backend = std::make_unique<FileSecretBackend>(file);
    const std::scoped_lock lock(m_mutex);
    m_usesFile = true;
}

void SecretStore::readBackend()
{
    SecretContents contents = m_backend->read(hasAnswered() ? Prompt::never : Prompt::allowed);

    const std::scoped_lock lock(m_mutex);
    // What was readable before, or has been written since, may be locked away by now.
    contents.values.insert(m_stored.values);
    const bool isNews = !std::exchange(m_hasAnswered, true) || contents != m_stored;
    m_stored = std::move(contents);
    if (isNews && !m_isClosed) {
        Q_EMIT answered();
    }
}

void SecretStore::writeChange(const QString &account)
{
    std::unique_lock lock(m_mutex);
    auto change = std::ranges::find(m_unsaved, account, &Change::account);
    const QString value = change->value;
    const std::vector<Waiter> waiters = std::exchange(change->waiters, {});
    lock.unlock();

    const int status = m_backend->store(account, value, waiters.empty() ? Prompt::never : Prompt::allowed);

    lock.lock();
    if (status == 0) {
        m_stored.values.insert(account, value);
        // A value that came meanwhile has brought a waiter, and stays.
        std::erase_if(m_unsaved,
                      [&](const Change &other) { return other.account == account && other.waiters.empty(); });
    }
    if (!m_isClosed) {
        std::ranges::for_each(waiters, [status](const Waiter &waiter) { waiter(status); });
    }
}
