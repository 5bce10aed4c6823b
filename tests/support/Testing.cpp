#include "tests/support/Testing.h"

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/SecretStore.h"

#include <QDataStream>
#include <QDir>

#include <sys/stat.h>

#include <mutex>
#include <thread>

namespace {

std::mutex logMutex;
QStringList capturedLog;

// Never destroyed, like the store that uses it.
MemorySecrets &memorySecrets = *new MemorySecrets;

class MemorySecretBackend final : public SecretBackend
{
    SecretContents read(Prompt prompt) override
    {
        ++memorySecrets.reads;
        return admits(memorySecrets.isReadable, prompt) ? SecretContents{memorySecrets.items.copy()}
                                                        : SecretContents{.isComplete = false};
    }

    int store(const QString &account, const QString &value, Prompt prompt) override
    {
        ++memorySecrets.writes;
        if (!admits(memorySecrets.isWritable, prompt) || memorySecrets.unwritableAccounts.contains(account)) {
            return -25;
        }
        if (value.isEmpty()) {
            memorySecrets.items.remove(account);
        } else {
            memorySecrets.items.insert(account, value);
        }
        return 0;
    }

    static bool admits(const std::atomic_bool &isOpen, Prompt prompt)
    {
        while (memorySecrets.hangs) {
            std::this_thread::sleep_for(1ms);
        }
        const bool admitted = isOpen;
        memorySecrets.dismissedPrompts += !admitted && prompt == Prompt::allowed ? 1 : 0;
        return admitted;
    }
};

} // namespace

void PrintTo(const QString &text, std::ostream *out)
{
    PrintTo(text.toUtf8(), out);
}

void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << '"' << bytes.left(4000).toStdString() << '"';
}

void PrintTo(const SecretItems &items, std::ostream *out)
{
    *out << items.toString();
}

void PrintTo(const QJsonValue &value, std::ostream *out)
{
    *out << (value.isUndefined() ? "undefined" : Json::compact(value).toStdString());
}

void PrintTo(const QJsonObject &object, std::ostream *out)
{
    PrintTo(QJsonValue(object), out);
}

void PrintTo(const QJsonArray &array, std::ostream *out)
{
    PrintTo(QJsonValue(array), out);
}

QJsonValue json(QByteArray text)
{
    const QJsonValue value = Json::parse('[' + text.replace('\'', '"') + ']')[0];
    EXPECT_FALSE(value.isUndefined()) << "Not JSON: " << text.toStdString();
    return value;
}

QByteArray jsonText(const QByteArray &text)
{
    return Json::compact(json(text));
}

QByteArray keptChanges(const QVariantMap &values)
{
    QByteArray changes;
    QDataStream stream(&changes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_6_4);
    stream << values;
    return changes;
}

void captureLog()
{
    Log::setObserver([](const QString &line) {
        const std::scoped_lock lock(logMutex);
        capturedLog.append(line);
    });
}

QStringList logLines(const QString &piece)
{
    const std::scoped_lock lock(logMutex);
    return capturedLog.filter(piece);
}

bool waitForLog(const QString &piece, qsizetype times)
{
    return waitUntil([&] { return logLines(piece).size() >= times; });
}

MemorySecrets &secrets()
{
    while (!memorySecrets.hangs && !SecretStore::shared().isIdle()) {
        std::this_thread::sleep_for(1ms);
    }
    return memorySecrets;
}

void useMemorySecrets()
{
    std::ignore = secrets();
    SecretStore::shared().open(std::make_unique<MemorySecretBackend>());
    std::ignore = secrets();
}

QString inHome(const QString &relativePath)
{
    return QDir::homePath() + '/' + relativePath;
}

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_EQ(Files::writeAtomically(path, content, Files::Access::Default), std::nullopt);
}

QByteArray readFile(const QString &path)
{
    return Files::read(path).value;
}

unsigned permissionsOf(const QString &path)
{
    struct stat status{};
    ::stat(QFile::encodeName(path), &status);
    return status.st_mode & 0777U;
}
