#pragma once

#include <QByteArray>

#include <optional>

/// Reads one HTTP/1.1 answer from pieces of any size, and tells a whole body from one that was cut short.
class ResponseParser
{
public:
    void feed(QByteArrayView bytes);
    /// The peer has closed the connection in good order.
    void finish();

    /// 0 until the head has been read.
    [[nodiscard]] int status() const { return m_status; }
    [[nodiscard]] QByteArray takeBody();

    /// The body is whole from its last chunk on; the trailer that may follow is read but changes nothing.
    [[nodiscard]] bool isComplete() const
    {
        return m_expecting == Expecting::nothing || m_expecting == Expecting::trailer;
    }
    [[nodiscard]] bool isMalformed() const { return m_expecting == Expecting::noMoreSense; }
    /// Whether anything has come but the empty lines that may stand before a status line.
    [[nodiscard]] bool hasBegun() const
    {
        return m_expecting != Expecting::statusLine || m_announcedStatus != 0
            || !QByteArrayView(m_line).trimmed().isEmpty();
    }
    /// Whether the connection may carry another exchange: the answer ended where its own framing says, nothing
    /// followed it, and the server did not ask to close.
    [[nodiscard]] bool leavesConnectionOpen() const
    {
        return m_expecting == Expecting::nothing && m_staysOpen && !m_isOverrun;
    }

private:
    enum class Expecting {
        statusLine,
        header,
        content,
        contentUntilClose,
        chunkSize,
        chunkEnd,
        trailer,
        nothing,
        noMoreSense
    };

    [[nodiscard]] Expecting takeLine(QByteArrayView line);
    [[nodiscard]] Expecting takeHeader(QByteArrayView line);
    [[nodiscard]] Expecting endHead();

    Expecting m_expecting = Expecting::statusLine;
    QByteArray m_line;
    QByteArray m_body;
    int m_announcedStatus = 0;
    int m_status = 0;
    bool m_isChunked = false;
    bool m_staysOpen = false;
    bool m_isOverrun = false;
    /// Of the body, or of the current chunk.
    std::optional<qint64> m_bytesLeft;
};
