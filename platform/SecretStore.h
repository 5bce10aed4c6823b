#pragma once

#include "platform/RetryingWorker.h"
#include "platform/SecretBackend.h"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <optional>
#include <vector>

struct SecretLookup {
    std::optional<QString> value{};
    /// False when the backend has not been read, so an item may well exist.
    bool answered = true;
};

/// The secrets in memory, in front of a backend that may be slow, locked or hung. No call waits for the backend: it
/// is read and written in the background, and what fails is tried again without prompting the user anew.
/// Callable from any thread.
class SecretStore : public QObject
{
    Q_OBJECT

public:
    static SecretStore &shared();

    /// Starts reading the Secret Service, or the secrets file where there is none.
    void open();
    /// Starts afresh with another backend.
    void open(std::unique_ptr<SecretBackend> backend);
    /// At exit. A backend that hangs is left behind, and nothing is heard of it any more.
    void close();

    [[nodiscard]] SecretLookup lookup(const QString &account) const;
    /// Whether the backend holds a value for the account.
    [[nodiscard]] bool isStored(const QString &account) const;
    /// Those for which the backend holds a value, as far as it has been read.
    [[nodiscard]] QStringList storedAccounts() const;

    /// lookup() gives the value from now on, whatever becomes of the write; an empty one removes the account.
    /// Accounts are written in order, each with its newest value. Gives the status of the first attempt.
    QCoro::Task<int> store(QString account, QString value);

    /// Whether the first reading has ended, if only with a refusal.
    [[nodiscard]] bool hasAnswered() const;
    [[nodiscard]] bool usesFile() const;
    [[nodiscard]] bool hasUnsavedChanges() const;
    /// Whether everything asked for has had an attempt.
    [[nodiscard]] bool isIdle() const { return m_worker.isIdle(); }
    void retryNow() { m_worker.wake(); }

Q_SIGNALS:
    /// The first reading has ended, or a later one has brought more. Emitted on the background thread.
    void answered();

private:
    using Waiter = std::function<void(int status)>;

    struct Change {
        QString account;
        QString value;
        /// Empty once the change has had its first attempt.
        std::vector<Waiter> waiters{};
    };

    SecretStore() = default;

    /// Answers false when the backend holds that value already.
    bool enqueue(const QString &account, const QString &value, Waiter waiter);

    // On the background thread.
    bool synchronize();
    void chooseBackend();
    void readBackend();
    void writeChange(const QString &account);

    std::mutex m_backendMutex;
    std::unique_ptr<SecretBackend> m_backend;

    /// Never held while the backend is called.
    mutable std::mutex m_mutex;
    SecretContents m_stored{.isComplete = false};
    /// One for each account at most, the oldest first.
    std::vector<Change> m_unsaved;
    bool m_isOpen = false;
    bool m_isClosed = false;
    bool m_hasAnswered = false;
    bool m_usesFile = false;

    RetryingWorker m_worker{[this] { return synchronize(); }};
};
