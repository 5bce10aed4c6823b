#include "gateway/AccessControl.h"
#include "core/AppConfig.h"
#include "tests/support/Testing.h"

#include <QDir>

namespace {

void makeLink(const QString &name, const QString &target)
{
    QDir().mkpath(QFileInfo(inHome(name)).path());
    ASSERT_EQ(::symlink(target.toUtf8(), inHome(name).toUtf8()), 0);
}

void expectPaths(bool allowed, const QStringList &paths)
{
    for (const QString &path : paths) {
        EXPECT_EQ(AccessControl::isPathAllowed(path, AccessLevel::writeFiles), allowed) << path.toStdString();
    }
}

} // namespace

TEST(AccessControl, ConfinesPathsToTheDefaultRoots)
{
    expectPaths(true, {"~/Desktop", "~/Desktop/", "~/Documents/new/a.txt", inHome("Downloads//./a"),
                       "~/Desktop/../Downloads/a"});
    expectPaths(false, {"~", "/", "~/Desktop2/a", "~/desktop/a", "~/Desktop/..", "~/Desktop/../.ssh/id_rsa", "a.txt",
                        "Desktop/a", "", "~Desktop/a", QString("~/Desktop/a") + QChar::Null + "/b"});
}

TEST(AccessControl, FollowsLinksBeforeApplyingDotDot)
{
    QDir().mkpath(inHome("outside/deep"));
    makeLink("Documents/out", inHome("outside/deep"));
    makeLink("Documents/relative", "../outside");
    makeLink("Documents/dangling", inHome("outside/not-yet"));
    makeLink("Documents/loop", "loop");
    makeLink("Documents/in", "../Downloads/sub");

    expectPaths(false, {"~/Documents/out/a", "~/Documents/out/../a", "~/Documents/relative/a", "~/Documents/dangling",
                        "~/Documents/missing/../out/a", "~/Documents/loop/a"});
    EXPECT_EQ(AccessControl::allowedLocation("~/Documents/in/../a", AccessLevel::readFiles), inHome("Downloads/a"));
}

TEST(AccessControl, DeniedPlacesStayClosedInsideARoot)
{
    AppConfig::defaults().set("vyrSandboxPaths", QStringList{"~/", "/"});
    makeLink(".gnupg", inHome("dotfiles/gnupg"));
    makeLink("shortcut", inHome(".config"));

    expectPaths(true, {"~/a.txt", "~/.config/other", "/var/a"});
    expectPaths(false,
                {"/etc/hosts", "/etcetera", "/usr/bin/ls", "/System/Library", "/Library/a", "~/.ssh/id_rsa", "~/.SSH/a",
                 "~/.gnupg/a", "~/dotfiles/gnupg/a", "~/Library/Keychains/a", "~/.local/share/keyrings/login.keyring",
                 "~/.config/VYRBase/VYRBase.conf", "~/shortcut/VYRBase/VYRBase.conf",
                 "~/.local/share/VYRBase/secrets.json", "/proc/self/root/etc/hosts"});
}

TEST(AccessControl, RootsMayBeLinksOrNone)
{
    makeLink("Work", inHome("disk/work"));
    AppConfig::defaults().set("vyrSandboxPaths", QStringList{"relative", "~/Work"});
    expectPaths(true, {"~/Work/a", "~/disk/work/a"});
    expectPaths(false, {"relative/a", "~/Desktop/a"});

    AppConfig::defaults().set("vyrSandboxPaths", QStringList());
    expectPaths(false, {"~/Work/a", "~/Desktop/a"});
    EXPECT_TRUE(AccessControl::isPathAllowed("~/Desktop/a", AccessLevel::fullAccess));
}

TEST(AccessControl, FiltersCommands)
{
    const auto pattern = [](const QString &text) { return "Blocked: matches dangerous pattern '" + text + "'"; };
    const std::pair<QString, std::optional<QString>> cases[] = {
        {"", std::nullopt},
        {"ls -la", std::nullopt},
        {"rm -rf ./build", std::nullopt},
        {"echo $(date) `whoami`", std::nullopt},
        {"SUDO ls", pattern("sudo ")},
        {"sudo rm -rf /", pattern("rm -rf /")},
        {"rm -rf $home", pattern("rm -rf $HOME")},
        {"chmod -r 777 .", pattern("chmod -R 777")},
        {"OPEN /SYSTEM/Applications", pattern("open /System")},
        {"echo $(date) > term.log", "Blocked: suspicious command substitution"},
        {"kill `cat pid`", "Blocked: suspicious command substitution"},
    };
    for (const auto &[command, refusal] : cases) {
        EXPECT_EQ(AccessControl::filterCommand(command), refusal) << command.toStdString();
    }
}
