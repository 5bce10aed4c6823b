#pragma once

#include "core/Json.h"
#include "platform/SecretBackend.h"
#include "tests/support/Waiting.h"

#include <QCoreApplication>
#include <QMap>
#include <QSet>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace std::chrono_literals;

// Qt's types in failure messages.
void PrintTo(const QString &text, std::ostream *out);
void PrintTo(const QByteArray &bytes, std::ostream *out);
void PrintTo(const QJsonValue &value, std::ostream *out);
void PrintTo(const QJsonObject &object, std::ostream *out);
void PrintTo(const QJsonArray &array, std::ostream *out);

template<typename Container>
    requires std::is_same_v<Container, QJsonObject> || std::is_same_v<Container, QJsonArray>
bool operator==(const Container &container, const std::same_as<QJsonValue> auto &value)
{
    return value.operator==(container);
}

MATCHER_P(Holds, piece, "")
{
    return arg.contains(piece);
}

MATCHER_P(BeginsWith, prefix, "")
{
    return arg.startsWith(prefix);
}

/// JSON written with single quotes, for readable expectations.
[[nodiscard]] QJsonValue json(QByteArray text);
[[nodiscard]] QByteArray jsonText(const QByteArray &text);

/// Values in the form that the preferences keep them in their reserved room.
[[nodiscard]] QByteArray keptChanges(const QVariantMap &values);

/// Defined once for each test program: with or without the means to show windows.
[[nodiscard]] std::unique_ptr<QCoreApplication> makeApplication(int &argc, char **argv);

void captureLog();
/// The lines logged so far that hold `piece`.
[[nodiscard]] QStringList logLines(const QString &piece);
[[nodiscard]] bool waitForLog(const QString &piece, qsizetype times = 1);

/// The items of the keyring that tests stand in for. The store's worker changes them while a test may be looking, so
/// each look is taken under a lock, and no copy of the map leaves it: a copy shares the map's data, which Qt changes
/// in place, unordered with a reader on another thread, once the copy is gone.
class SecretItems
{
public:
    using Map = QMap<QString, QString>;

    SecretItems &operator=(Map items)
    {
        const std::scoped_lock lock(m_mutex);
        m_items = std::move(items);
        return *this;
    }
    [[nodiscard]] QString value(const QString &account) const
    {
        const std::scoped_lock lock(m_mutex);
        return m_items.value(account);
    }
    [[nodiscard]] bool contains(const QString &account) const
    {
        const std::scoped_lock lock(m_mutex);
        return m_items.contains(account);
    }
    [[nodiscard]] QStringList keys() const
    {
        const std::scoped_lock lock(m_mutex);
        return m_items.keys();
    }
    [[nodiscard]] qsizetype size() const
    {
        const std::scoped_lock lock(m_mutex);
        return m_items.size();
    }
    [[nodiscard]] bool isEmpty() const { return size() == 0; }
    [[nodiscard]] std::string toString() const
    {
        const std::scoped_lock lock(m_mutex);
        return testing::PrintToString(m_items);
    }

    /// For the backend, on the worker's thread.
    [[nodiscard]] Map copy() const
    {
        const std::scoped_lock lock(m_mutex);
        return m_items;
    }
    void insert(const QString &account, const QString &value)
    {
        const std::scoped_lock lock(m_mutex);
        m_items.insert(account, value);
    }
    void remove(const QString &account)
    {
        const std::scoped_lock lock(m_mutex);
        m_items.remove(account);
    }

    friend bool operator==(const SecretItems &items, const Map &map)
    {
        const std::scoped_lock lock(items.m_mutex);
        return items.m_items == map;
    }

private:
    mutable std::mutex m_mutex;
    Map m_items;
};

void PrintTo(const SecretItems &items, std::ostream *out);

struct MemorySecrets {
    SecretItems items;
    QSet<QString> unwritableAccounts;
    std::atomic_bool isWritable = true;
    std::atomic_bool isReadable = true;
    /// No call to the backend returns while this is set.
    std::atomic_bool hangs = false;
    std::atomic_int reads = 0;
    std::atomic_int writes = 0;
    /// Calls that were allowed to ask the user, and failed.
    std::atomic_int dismissedPrompts = 0;
};

/// What the secret store's backend holds, once the store has done what it was asked to.
[[nodiscard]] MemorySecrets &secrets();
/// Puts secrets() behind the store, which reads them as at a launch.
void useMemorySecrets();

[[nodiscard]] QString inHome(const QString &relativePath);
/// Also makes the folders on the way.
void writeFile(const QString &path, const QByteArray &content);
[[nodiscard]] QByteArray readFile(const QString &path);
[[nodiscard]] unsigned permissionsOf(const QString &path);
