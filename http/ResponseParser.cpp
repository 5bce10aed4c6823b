#include "http/ResponseParser.h"

#include <QList>

#include <algorithm>

#include <utility>

namespace {

constexpr qsizetype maxLineSize = 64 * 1024;

std::optional<qint64> parseSize(const QByteArray &text, int base)
{
    bool isNumber = false;
    const qint64 size = text.trimmed().toLongLong(&isNumber, base);
    return isNumber && size >= 0 ? std::optional(size) : std::nullopt;
}

} // namespace

void ResponseParser::feed(QByteArrayView bytes)
{
    while (!bytes.isEmpty() && m_expecting != Expecting::nothing && !isMalformed()) {
        qsizetype used = bytes.size();
        if (m_expecting == Expecting::contentUntilClose) {
            m_body.append(bytes);
        } else if (m_expecting == Expecting::content) {
            used = std::min<qint64>(used, *m_bytesLeft);
            m_body.append(bytes.first(used));
            if ((*m_bytesLeft -= used) == 0) {
                m_expecting = m_isChunked ? Expecting::chunkEnd : Expecting::nothing;
            }
        } else {
            const qsizetype lineEnd = bytes.indexOf('\n');
            used = lineEnd < 0 ? used : lineEnd + 1;
            m_line.append(bytes.first(used));
            if (m_line.size() > maxLineSize) {
                // A body that is whole stays whole; only the connection is spent.
                m_isOverrun = m_expecting == Expecting::trailer;
                m_expecting = m_isOverrun ? Expecting::nothing : Expecting::noMoreSense;
            } else if (lineEnd >= 0) {
                m_expecting = takeLine(std::exchange(m_line, {}).trimmed());
            }
        }
        bytes = bytes.sliced(used);
    }
    m_isOverrun = m_isOverrun || (isComplete() && !bytes.isEmpty());
}

void ResponseParser::finish()
{
    if (m_expecting == Expecting::contentUntilClose) {
        m_expecting = Expecting::nothing;
    }
}

QByteArray ResponseParser::takeBody()
{
    return std::exchange(m_body, {});
}

ResponseParser::Expecting ResponseParser::takeLine(const QByteArray &line)
{
    switch (m_expecting) {
    case Expecting::statusLine:
        m_announcedStatus = line.startsWith("HTTP/1.") ? line.split(' ').value(1).toInt() : 0;
        m_staysOpen = line.startsWith("HTTP/1.1 ");
        return m_announcedStatus >= 100 && m_announcedStatus <= 999 ? Expecting::header : Expecting::noMoreSense;
    case Expecting::header:
        return line.isEmpty() ? endHead() : takeHeader(line);
    case Expecting::chunkSize:
        m_bytesLeft = parseSize(line.split(';').first(), 16);
        if (!m_bytesLeft) {
            return Expecting::noMoreSense;
        }
        return m_bytesLeft == 0 ? Expecting::trailer : Expecting::content;
    case Expecting::trailer:
        return line.isEmpty() ? Expecting::nothing : Expecting::trailer;
    default:
        return line.isEmpty() ? Expecting::chunkSize : Expecting::noMoreSense;
    }
}

ResponseParser::Expecting ResponseParser::takeHeader(const QByteArray &line)
{
    const QByteArray header = line.toLower();
    const QByteArray value = header.sliced(header.indexOf(':') + 1);
    if (header.startsWith("transfer-encoding:")) {
        m_isChunked = value.endsWith("chunked");
    } else if (header.startsWith("connection:")) {
        const QList<QByteArray> options = value.split(',');
        m_staysOpen = !std::ranges::any_of(options, [](const QByteArray &option) {
            return option.trimmed() == "close";
        }) && (m_staysOpen || std::ranges::any_of(options, [](const QByteArray &option) {
                   return option.trimmed() == "keep-alive";
               }));
    } else if (header.startsWith("content-length:")) {
        m_bytesLeft = parseSize(value, 10);
        return m_bytesLeft ? Expecting::header : Expecting::noMoreSense;
    }
    return Expecting::header;
}

ResponseParser::Expecting ResponseParser::endHead()
{
    if (m_announcedStatus < 200) {
        return Expecting::statusLine;
    }
    m_status = m_announcedStatus;
    if (m_status == 204 || m_status == 304 || (!m_isChunked && m_bytesLeft == 0)) {
        return Expecting::nothing;
    }
    if (m_isChunked) {
        return Expecting::chunkSize;
    }
    if (!m_bytesLeft) {
        m_staysOpen = false;
        return Expecting::contentUntilClose;
    }
    return Expecting::content;
}
