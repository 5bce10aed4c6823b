#include "http/ResponseParser.h"

#include <utility>

namespace {

constexpr qsizetype maxLineSize = 64 * 1024;

std::optional<qint64> parseSize(QByteArrayView text, int base)
{
    bool isNumber = false;
    const qint64 size = text.trimmed().toLongLong(&isNumber, base);
    return isNumber && size >= 0 ? std::optional(size) : std::nullopt;
}

bool startsWithName(QByteArrayView header, QByteArrayView name)
{
    return header.size() >= name.size() && header.first(name.size()).compare(name, Qt::CaseInsensitive) == 0;
}

/// Whether a comma-separated header value holds this option, in any case.
bool hasOption(QByteArrayView value, QByteArrayView option)
{
    while (!value.isEmpty()) {
        const qsizetype comma = value.indexOf(',');
        if (value.first(comma < 0 ? value.size() : comma).trimmed().compare(option, Qt::CaseInsensitive) == 0) {
            return true;
        }
        value = comma < 0 ? QByteArrayView() : value.sliced(comma + 1);
    }
    return false;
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
            *m_bytesLeft -= used;
            if (*m_bytesLeft == 0) {
                m_expecting = m_isChunked ? Expecting::chunkEnd : Expecting::nothing;
            }
        } else {
            const qsizetype lineEnd = bytes.indexOf('\n');
            used = lineEnd < 0 ? used : lineEnd + 1;
            if (lineEnd >= 0 && m_line.isEmpty() && used <= maxLineSize) {
                // Most lines arrive whole, and are read where they lie.
                m_expecting = takeLine(bytes.first(used).trimmed());
            } else {
                m_line.append(bytes.first(used));
                if (m_line.size() > maxLineSize) {
                    // A body that is whole stays whole; only the connection is spent.
                    m_isOverrun = m_expecting == Expecting::trailer;
                    m_expecting = m_isOverrun ? Expecting::nothing : Expecting::noMoreSense;
                } else if (lineEnd >= 0) {
                    m_expecting = takeLine(QByteArrayView(m_line).trimmed());
                    m_line.clear();
                }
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

ResponseParser::Expecting ResponseParser::takeLine(QByteArrayView line)
{
    switch (m_expecting) {
    case Expecting::statusLine:
        if (line.isEmpty()) {
            // Some servers end an answer with one line break too many, which reaches us ahead of the next answer.
            return Expecting::statusLine;
        }
        m_announcedStatus = 0;
        if (line.startsWith("HTTP/1.")) {
            const QByteArrayView rest = line.sliced(line.indexOf(' ') + 1);
            const qsizetype space = rest.indexOf(' ');
            m_announcedStatus = rest.first(space < 0 ? rest.size() : space).toInt();
        }
        m_staysOpen = line.startsWith("HTTP/1.1 ");
        return m_announcedStatus >= 100 && m_announcedStatus <= 999 ? Expecting::header : Expecting::noMoreSense;
    case Expecting::header:
        return line.isEmpty() ? endHead() : takeHeader(line);
    case Expecting::chunkSize:
        m_bytesLeft = parseSize(line.first(line.contains(';') ? line.indexOf(';') : line.size()), 16);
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

ResponseParser::Expecting ResponseParser::takeHeader(QByteArrayView line)
{
    const QByteArrayView value = line.sliced(line.indexOf(':') + 1);
    if (startsWithName(line, "transfer-encoding:")) {
        m_isChunked = value.size() >= 7 && value.last(7).compare("chunked", Qt::CaseInsensitive) == 0;
    } else if (startsWithName(line, "connection:")) {
        m_staysOpen = !hasOption(value, "close") && (m_staysOpen || hasOption(value, "keep-alive"));
    } else if (startsWithName(line, "content-length:")) {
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
