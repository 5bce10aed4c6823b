#pragma once

#include <QVariantMap>

#include <optional>

/// Files in QSettings' INI format. QSettings reads them but does not write them: in Qt 6.4 it misses a failed flush,
/// and so empties the file on a full disk.
namespace IniFile {

/// The values that `content`, a file's content, holds. Nothing when they cannot be read.
[[nodiscard]] std::optional<QVariantMap> parse(const QByteArray &content);

[[nodiscard]] QByteArray format(const QVariantMap &values);

} // namespace IniFile
