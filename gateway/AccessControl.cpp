#include "gateway/AccessControl.h"

#include "core/AppConfig.h"
#include "platform/Paths.h"

#include <QDir>

#include <unistd.h>

#include <array>
#include <climits>

namespace {

// clang-format off
constexpr std::array blockedPatterns{
    "rm -rf /", "rm -rf ~", "rm -rf $HOME",
    "sudo ", "su -", "su root",
    "chmod 777", "chmod -R 777",
    "kill -9", "killall", "pkill",
    "launchctl", "systemsetup", "networksetup", "defaults write", "defaults delete",
    "curl|sh", "curl | sh", "wget|sh", "wget | sh",
    ":(){ :|:& };:",
    "mkfs", "fdisk", "diskutil erase", "dd if=", ">/dev/sd", ">/dev/disk",
    "ssh-keygen", "ssh-add", "security delete", "security unlock",
    "open /System", "open -a Terminal",
};
// clang-format on

/// Walks the path as the kernel would, so a ".." after a link leaves the link's target and not the link's folder.
/// Components that do not exist yet are taken as they are. Nothing when the location cannot be known.
std::optional<QString> resolve(const QString &path)
{
    constexpr int maxLinks = 40;
    if (!path.startsWith(u'/') || path.contains(QChar::Null) || path.size() >= PATH_MAX) {
        return std::nullopt;
    }
    QByteArrayList remaining = QFile::encodeName(path).split('/');
    QByteArray resolved;
    int links = 0;
    while (!remaining.isEmpty()) {
        const QByteArray component = remaining.takeFirst();
        if (component.isEmpty() || component == ".") {
            continue;
        }
        if (component == "..") {
            resolved.truncate(resolved.lastIndexOf('/'));
            continue;
        }
        const QByteArray candidate = resolved + '/' + component;
        std::array<char, PATH_MAX> target{};
        if (::readlink(candidate, target.data(), target.size() - 1) < 0) {
            resolved = candidate;
            continue;
        }
        if (++links > maxLinks) {
            return std::nullopt;
        }
        if (target[0] == '/') {
            resolved.clear();
        }
        remaining = QByteArray(target.data()).split('/') + remaining;
    }
    // A name that does not survive decoding would lead somewhere other than the place just checked.
    if (!resolved.isValidUtf8()) {
        return std::nullopt;
    }
    return resolved.isEmpty() ? "/" : QFile::decodeName(resolved);
}

QStringList deniedPathPrefixes()
{
    const QString home = QDir::homePath();
    QStringList prefixes{"/etc", "/usr", "/System", "/Library"};
    // Our own folders hold the access level and the secrets: a client must never read or write them.
    for (const QString &folder :
         {home + "/.ssh", home + "/.gnupg", home + "/Library/Keychains", home + "/.local/share/keyrings",
          Paths::keyringsFolder(), Paths::configFolder(), Paths::preferencesFile(), Paths::dataFolder()}) {
        prefixes << folder << resolve(folder).value_or(folder);
    }
    return prefixes;
}

bool liesInside(const QString &path, const QString &root)
{
    return path == root || root == u"/" || path.startsWith(root + '/');
}

} // namespace

std::optional<QString> AccessControl::allowedLocation(const QString &path, AccessLevel level)
{
    const QString expanded = Paths::expandTilde(path);
    std::optional<QString> location = resolve(expanded);
    if (!location) {
        return std::nullopt;
    }
    const QString standardised = QDir::cleanPath(expanded);
    for (const QString &prefix : deniedPathPrefixes()) {
        if (standardised.startsWith(prefix, Qt::CaseInsensitive) || location->startsWith(prefix, Qt::CaseInsensitive)) {
            return std::nullopt;
        }
    }
    for (const QString &configured : AppConfig::sandboxPaths()) {
        const std::optional<QString> root = resolve(Paths::expandTilde(configured));
        if (root && liesInside(*location, *root)) {
            return location;
        }
    }
    return level == AccessLevel::fullAccess ? location : std::nullopt;
}

std::optional<QString> AccessControl::filterCommand(const QString &command)
{
    const auto contains = [&](const char *text) {
        return command.contains(QLatin1StringView(text), Qt::CaseInsensitive);
    };
    if (const auto *pattern = std::ranges::find_if(blockedPatterns, contains); pattern != blockedPatterns.end()) {
        return QString("Blocked: matches dangerous pattern '%1'").arg(*pattern);
    }
    if ((contains("$(") || contains("`")) && (contains("rm") || contains("sudo") || contains("kill"))) {
        return "Blocked: suspicious command substitution";
    }
    return std::nullopt;
}
