#pragma once

#include "core/Json.h"
#include "platform/SecretBackend.h"
#include "tests/support/Waiting.h"

#include <QMap>
#include <QSet>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

void captureLog();
/// The lines logged so far that hold `piece`.
[[nodiscard]] QStringList logLines(const QString &piece);
[[nodiscard]] bool waitForLog(const QString &piece, qsizetype times = 1);

struct MemorySecrets {
    QMap<QString, QString> items;
    QSet<QString> unwritableAccounts;
    bool isWritable = true;
    bool isReadable = true;
    int lookups = 0;
};

/// What the secret store's backend holds.
[[nodiscard]] MemorySecrets &secrets();
/// Puts secrets() behind the store, with an empty cache as after a launch.
void useMemorySecrets();

[[nodiscard]] QString inHome(const QString &relativePath);
/// Also makes the folders on the way.
void writeFile(const QString &path, const QByteArray &content);
[[nodiscard]] QByteArray readFile(const QString &path);
[[nodiscard]] unsigned permissionsOf(const QString &path);
