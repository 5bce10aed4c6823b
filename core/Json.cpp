#include "core/Json.h"

#include <QJsonDocument>

std::optional<QJsonObject> Json::parseObject(const QByteArray &bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    return document.isObject() ? std::optional(document.object()) : std::nullopt;
}

QJsonValue Json::parse(const QByteArray &bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (document.isObject()) {
        return document.object();
    }
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(QJsonValue::Undefined);
}

std::optional<QString> Json::text(const QJsonValue &value)
{
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

std::optional<qint64> Json::integer(const QJsonValue &value)
{
    // toInteger() answers its argument for everything that is not a whole number.
    const qint64 number = value.toInteger(0);
    return number == value.toInteger(1) ? std::optional(number) : std::nullopt;
}

std::optional<Json::Objects> Json::objects(const QJsonValue &value)
{
    if (!value.isArray()) {
        return std::nullopt;
    }
    const QJsonArray elements = value.toArray();
    Objects result;
    result.reserve(elements.size());
    for (const QJsonValue element : elements) {
        if (!element.isObject()) {
            return std::nullopt;
        }
        result.append(element.toObject());
    }
    return result;
}

std::optional<QStringList> Json::texts(const QJsonValue &value)
{
    if (!value.isArray()) {
        return std::nullopt;
    }
    QStringList result;
    for (const QJsonValue element : value.toArray()) {
        if (!element.isString()) {
            return std::nullopt;
        }
        result.append(element.toString());
    }
    return result;
}

Json::Objects Json::objectsOrEmpty(const QJsonValue &value)
{
    return objects(value).value_or(Objects());
}

QJsonArray Json::array(const Objects &objects)
{
    QJsonArray result;
    for (const QJsonObject &object : objects) {
        result.append(object);
    }
    return result;
}

QByteArray Json::compact(const QJsonValue &value)
{
    if (value.isObject()) {
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    }
    // A document is an object or a list, so anything else is written as a list of one and unwrapped.
    QJsonArray wrapper;
    wrapper.append(value);
    return QJsonDocument(wrapper).toJson(QJsonDocument::Compact).sliced(1).chopped(1);
}

QByteArray Json::orderedObject(const QList<std::pair<QByteArray, QByteArray>> &members)
{
    QByteArrayList written;
    for (const auto &[key, value] : members) {
        written.append('"' + key + "\":" + value);
    }
    return '{' + written.join(',') + '}';
}
