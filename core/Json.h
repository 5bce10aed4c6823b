#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>

#include <optional>

/// Typed reading of JSON from outside: a value of another type counts as absent.
namespace Json {

using Objects = QList<QJsonObject>;

[[nodiscard]] std::optional<QJsonObject> parseObject(const QByteArray &bytes);
/// The object or list that the bytes hold; undefined for anything else.
[[nodiscard]] QJsonValue parse(const QByteArray &bytes);

[[nodiscard]] std::optional<QString> text(const QJsonValue &value);
/// Only a whole number that fits 64 bits.
[[nodiscard]] std::optional<qint64> integer(const QJsonValue &value);
/// Only a list whose elements are all objects.
[[nodiscard]] std::optional<Objects> objects(const QJsonValue &value);
/// Only a list whose elements are all texts.
[[nodiscard]] std::optional<QStringList> texts(const QJsonValue &value);

[[nodiscard]] Objects objectsOrEmpty(const QJsonValue &value);
[[nodiscard]] QJsonArray array(const Objects &objects);

/// A list of records, or nothing when one of them does not decode.
template<typename Record>
[[nodiscard]] std::optional<QList<Record>> records(const QJsonValue &value)
{
    const std::optional<Objects> elements = objects(value);
    if (!elements) {
        return std::nullopt;
    }
    QList<Record> decoded;
    for (const QJsonObject &element : *elements) {
        std::optional<Record> record = Record::fromJson(element);
        if (!record) {
            return std::nullopt;
        }
        decoded.append(std::move(*record));
    }
    return decoded;
}

/// Without white space, the keys of objects sorted.
[[nodiscard]] QByteArray compact(const QJsonValue &value);

/// An object whose members keep the given order; each value is JSON text already.
[[nodiscard]] QByteArray orderedObject(const QList<std::pair<QByteArray, QByteArray>> &members);

} // namespace Json
