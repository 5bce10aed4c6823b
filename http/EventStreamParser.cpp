#include "http/EventStreamParser.h"

#include "core/Json.h"

#include <algorithm>
#include <utility>

QList<ServerEvent> EventStreamParser::feed(QByteArrayView bytes)
{
    QList<ServerEvent> events;
    while (!bytes.isEmpty()) {
        if (std::exchange(m_afterCarriageReturn, false) && bytes.front() == '\n') {
            bytes = bytes.sliced(1);
            continue;
        }
        const qsizetype end =
            std::ranges::find_if(bytes, [](char c) { return c == '\r' || c == '\n'; }) - bytes.begin();
        m_line.append(bytes.first(end));
        if (end == bytes.size()) {
            break;
        }
        m_afterCarriageReturn = bytes[end] == '\r';
        bytes = bytes.sliced(end + 1);
        takeLine(m_line, events);
        m_line.truncate(0);
    }
    return events;
}

QJsonObject EventStreamParser::bareObject() const
{
    return Json::parse(m_bareLines + m_line).toObject();
}

bool EventStreamParser::isOverflowing() const
{
    constexpr qsizetype maxEventSize = 32 * 1024 * 1024;
    return m_line.size() + m_data.size() + m_bareLines.size() > maxEventSize;
}

void EventStreamParser::takeLine(QByteArrayView line, QList<ServerEvent> &events)
{
    constexpr QByteArrayView byteOrderMark("\xEF\xBB\xBF");
    constexpr QByteArrayView dataField("data:");

    if (std::exchange(m_atStart, false) && line.startsWith(byteOrderMark)) {
        line = line.sliced(byteOrderMark.size());
    }
    if (line.isEmpty() && !m_data.isEmpty()) {
        const QJsonObject json = Json::parse(m_data).toObject();
        events.append({std::exchange(m_data, {}), json});
    }
    if (!line.startsWith(dataField)) {
        if (!m_bareLines.isEmpty() || line.startsWith('{')) {
            m_bareLines.append(line);
        }
        return;
    }
    const QByteArrayView value = line.sliced(dataField.size()).trimmed();
    if (!m_data.isEmpty()) {
        m_data.append(' ').append(value);
        return;
    }
    const std::optional<QJsonObject> json = Json::parseObject(value.toByteArray());
    ServerEvent event{value.toByteArray(), json.value_or(QJsonObject())};
    if (json || event.isDone()) {
        events.append(std::move(event));
    } else {
        m_data = event.data;
    }
}
