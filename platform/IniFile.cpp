#include "platform/IniFile.h"

#include "platform/FileDescriptor.h"
#include "platform/Files.h"

#include <QDataStream>
#include <QFileInfo>
#include <QIODevice>
#include <QSettings>

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>

namespace {

bool isPlain(QChar c)
{
    return c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.');
}

QByteArray formatKey(const QString &key)
{
    QByteArray formatted;
    for (const QChar c : key) {
        formatted += isPlain(c) ? QByteArray(1, c.toLatin1()) : QString::asprintf("%%U%04X", c.unicode()).toLatin1();
    }
    return formatted;
}

enum class Content { text, binary };

QByteArray quoted(const QByteArray &bytes, Content content)
{
    QByteArray result = "\"";
    bool followsCode = false;
    for (const uchar byte : bytes) {
        const bool isUnprintable = (byte < ' ' && byte != '\n') || (byte > '~' && content == Content::binary);
        // A character code has no fixed length: a digit after it would be read as part of it.
        followsCode = isUnprintable || (followsCode && std::isxdigit(byte));
        if (followsCode) {
            result += "\\x" + QByteArray::number(byte, 16);
        } else if (byte == '\n') {
            result += "\\n";
        } else if (byte == '"' || byte == '\\') {
            result.append('\\').append(char(byte));
        } else {
            result += char(byte);
        }
    }
    return result + '"';
}

QByteArray formatText(const QString &text)
{
    if (!text.isEmpty() && std::ranges::all_of(text, isPlain)) {
        return text.toLatin1();
    }
    return quoted((text.startsWith(u'@') ? "@" : "") + text.toUtf8(), Content::text);
}

QByteArray formatValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return "@Invalid()";
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QString:
        return formatText(value.toString());
    case QMetaType::QByteArray:
        return quoted("@ByteArray(" + value.toByteArray() + ')', Content::binary);
    case QMetaType::QStringList: {
        QByteArrayList texts;
        std::ranges::transform(value.toStringList(), std::back_inserter(texts), formatText);
        return texts.isEmpty() ? formatValue({}) : texts.join(", ");
    }
    default: {
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_4_0);
        stream << value;
        return quoted("@Variant(" + bytes + ')', Content::binary);
    }
    }
}

} // namespace

std::optional<QVariantMap> IniFile::parse(const QByteArray &content)
{
    // QSettings reads only files, and keeps what it read of one by its path until the file's size or modification
    // time, to the millisecond, changes: an edit of the same length within that millisecond would go unseen. So it is
    // given a copy in memory under a time that no earlier copy had, and reads exactly these bytes.
    static std::atomic<qint64> copies = 0;
    const FileDescriptor copy(::memfd_create("settings", MFD_CLOEXEC));
    const std::array<timespec, 2> modified{{{.tv_sec = 0, .tv_nsec = UTIME_OMIT}, {.tv_sec = ++copies, .tv_nsec = 0}}};
    if (!copy.isOpen() || !Files::writeAll(copy.get(), content) || ::futimens(copy.get(), modified.data()) != 0) {
        return std::nullopt;
    }
    // QSettings takes a file that is not there for an empty one, as it would be without /proc.
    const QString path = "/proc/self/fd/" + QString::number(copy.get());
    if (!QFileInfo::exists(path)) {
        return std::nullopt;
    }
    const QSettings settings(path, QSettings::IniFormat);
    QVariantMap values;
    for (const QString &key : settings.allKeys()) {
        values.insert(key, settings.value(key));
    }
    return settings.status() == QSettings::AccessError ? std::nullopt : std::optional(values);
}

QByteArray IniFile::format(const QVariantMap &values)
{
    QByteArray content = "[General]\n";
    for (const auto &[key, value] : values.asKeyValueRange()) {
        content += formatKey(key) + '=' + formatValue(value) + '\n';
    }
    return content;
}
