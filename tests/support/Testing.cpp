#include "tests/support/Testing.h"

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/SecretStore.h"

#include <QDir>

#include <sys/stat.h>

#include <mutex>

namespace {

std::mutex logMutex;
QStringList capturedLog;

class MemorySecretBackend final : public SecretBackend
{
    SecretLookup lookup(const QString &account) override
    {
        ++secrets().lookups;
        if (!secrets().isReadable) {
            return {.answered = false};
        }
        return secrets().items.contains(account) ? SecretLookup{secrets().items.value(account)} : SecretLookup{};
    }

    int store(const QString &account, const QString &value) override
    {
        if (!secrets().isWritable || secrets().unwritableAccounts.contains(account)) {
            return -25;
        }
        if (value.isEmpty()) {
            secrets().items.remove(account);
        } else {
            secrets().items.insert(account, value);
        }
        return 0;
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
    static MemorySecrets instance;
    return instance;
}

void useMemorySecrets()
{
    SecretStore::shared().setBackend(std::make_unique<MemorySecretBackend>());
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
    struct stat status {
    };
    ::stat(QFile::encodeName(path), &status);
    return status.st_mode & 0777U;
}
