#include "platform/FileSecretBackend.h"
#include "platform/Files.h"
#include "platform/Host.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/ReservedFile.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/Testing.h"

#include <QDir>
#include <QFileInfo>

#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>

TEST(Files, AWriteOnAFullDiskFailsAndLeavesTheOldContent)
{
    const SmallDisk disk(inHome("disk"));
    if (!disk.isMounted()) {
        GTEST_SKIP() << "Needs a mount namespace";
    }
    const QString file = inHome("disk/notes");
    writeFile(file, "old");
    for (const int freePages : {0, 1}) {
        disk.fill(freePages);
        EXPECT_EQ(Files::writeAtomically(file, QByteArray(10'000, 'n'), Files::Access::Default),
                  "No space left on device");
        EXPECT_EQ(readFile(file), "old");
        EXPECT_EQ(QDir(inHome("disk")).entryList(QDir::Files | QDir::Hidden), (QStringList{"ballast", "notes"}));
    }
}

TEST(Files, AWriteCutByAKillLeavesNothingInTheFolder)
{
    const QString file = inHome("Documents/big.txt");
    writeFile(file, "old");
    // The file size limit kills the writer with SIGXFSZ part way through the content.
    const pid_t writer = ::fork();
    if (writer == 0) {
        const rlimit limit{1 << 20, 1 << 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::ignore = Files::writeAtomically(file, QByteArray(5'000'000, 'b'), Files::Access::Default);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
    EXPECT_EQ(QDir(inHome("Documents")).entryList(QDir::Files | QDir::Hidden), QStringList{"big.txt"});
    EXPECT_EQ(readFile(file), "old");
}

TEST(Files, AReplacedFileKeepsItsModeAndTheLinksToIt)
{
    writeFile(inHome("dotfiles/script"), "old");
    QFile::setPermissions(inHome("dotfiles/script"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::link("dotfiles/script", inHome("link"));
    writeFile(inHome("link"), "new");
    EXPECT_EQ(readFile(inHome("dotfiles/script")), "new");
    EXPECT_EQ(permissionsOf(inHome("dotfiles/script")), 0700U);
}

TEST(Files, TheSweepRemovesOurTemporariesAndNothingElse)
{
    const auto ours = [] { return QString::fromLatin1(Files::temporaryName()); };
    QString mistyped = ours();
    mistyped.back() = mistyped.back() == u'0' ? u'1' : u'0';
    const SmallDisk otherDisk(inHome("Documents/backup"));
    // Named by a person or by an older version, ours on another file system, ours only as a link or a folder.
    QStringList kept{".vyr-settings",  ".vyr-20240101",      ".vyr-backup2024", "sub/deeper/.vyr-projects",
                     ".vyr-mynotes12", ".vyr-2ndlfy3a8k1kq", mistyped,          ours() + "/notes"};
    if (otherDisk.isMounted()) {
        kept.append("backup/" + ours());
    }
    const QString elsewhere = inHome("Elsewhere/" + ours());
    const QStringList removed{ours(), "sub/deeper/" + ours()};
    for (const QString &name : kept + removed) {
        writeFile(inHome("Documents/" + name), name.toUtf8());
    }
    writeFile(elsewhere, "beyond a link");
    const QMap<QString, QString> links{
        {".vyr-linkfile1", ".vyr-settings"}, {ours(), ".vyr-settings"}, {"linked", inHome("Elsewhere")}};
    for (const auto &[link, target] : links.asKeyValueRange()) {
        QFile::link(target, inHome("Documents/" + link));
    }

    Files::removeLeftovers(inHome("Documents"));
    for (const QString &name : kept) {
        EXPECT_EQ(readFile(inHome("Documents/" + name)), name.toUtf8());
    }
    for (const QString &link : links.keys()) {
        EXPECT_TRUE(QFileInfo(inHome("Documents/" + link)).isSymLink()) << link.toStdString();
    }
    EXPECT_EQ(readFile(elsewhere), "beyond a link");
    for (const QString &name : removed) {
        EXPECT_FALSE(QFileInfo::exists(inHome("Documents/" + name))) << name.toStdString();
    }
}

TEST(Preferences, KeepsEveryKindOfValueInAnOwnerOnlyFile)
{
    const QString file = inHome("config/app.conf");
    Preferences written(file);
    ASSERT_TRUE(written.set("text", "a, \"b\"\n@c é"));
    written.set("data", QByteArray("[{\"a\":1}]"));
    written.set("one", QStringList{"~/a, b"});
    written.set("none", QStringList());
    QByteArray everyByte;
    for (int byte = 0; byte < 256; ++byte) {
        everyByte.append(char(byte)).append('a');
    }
    const QVariantMap awkward{
        {"bytes", everyByte},
        {"characters", QString::fromLatin1(everyByte) + "😀"},
        {"group/a key=é", " @ByteArray(x) ; #"},
        {"empty", ""},
        {"at", "@Invalid()"},
        {"list", QStringList{"@a", "", "b\\", "c, \"d\""}},
        {"map", QVariantMap{{"k", "v"}}},
    };
    for (const auto &[key, value] : awkward.asKeyValueRange()) {
        written.set(key, value);
    }

    writeFile(inHome("copy.conf"), readFile(file));
    const Preferences read(inHome("copy.conf"));
    EXPECT_EQ(read.text("text"), "a, \"b\"\n@c é");
    EXPECT_EQ(read.value("data").toByteArray(), "[{\"a\":1}]");
    EXPECT_EQ(read.textList("one"), QStringList{"~/a, b"});
    EXPECT_EQ(read.textList("none"), QStringList());
    for (const auto &[key, value] : awkward.asKeyValueRange()) {
        EXPECT_TRUE(read.value(key) == value) << key.toStdString();
    }
    EXPECT_EQ(read.textList("unset"), std::nullopt);
    EXPECT_EQ(permissionsOf(file), 0600U);
    EXPECT_EQ(permissionsOf(inHome("config")), 0700U);
}

TEST(Preferences, SeesAnEditMadeFromOutside)
{
    const Preferences preferences(inHome("app.conf"));
    EXPECT_EQ(preferences.integer("limit"), 0);
    writeFile(inHome("app.conf"), "[General]\nlimit=12\nprompt=Be brief, be kind\n");
    EXPECT_EQ(preferences.integer("limit"), 12);
    EXPECT_EQ(preferences.text("prompt"), "Be brief, be kind");
}

TEST(Preferences, AWriteThatFailsLeavesNoTrace)
{
    writeFile(inHome("config"), "a file where the folder should be");
    Preferences preferences(inHome("config/app.conf"));
    EXPECT_FALSE(preferences.set("refused", 1));
    EXPECT_FALSE(preferences.value("refused").isValid());

    QFile::remove(inHome("config"));
    EXPECT_TRUE(preferences.set("later", 2));
    EXPECT_EQ(readFile(inHome("config/app.conf")), "[General]\nlater=2\n");
}

TEST(Preferences, OnAFullDiskAnAppliedValueHoldsAndIsWrittenOnceThereIsRoom)
{
    const SmallDisk disk(inHome("disk"));
    if (!disk.isMounted()) {
        GTEST_SKIP() << "Needs a mount namespace";
    }
    const QString file = inHome("disk/app.conf");
    Preferences preferences(file);
    preferences.set("prompt", QString(5000, u'p'));
    preferences.set("level", 5);
    const QByteArray before = readFile(file);

    disk.fill(1);
    preferences.apply("level", 1);
    EXPECT_EQ(preferences.integer("level"), 1);
    EXPECT_FALSE(preferences.flush());
    EXPECT_EQ(preferences.integer("level"), 1);
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(logLines("Could not save").size(), 1);

    disk.makeRoom();
    EXPECT_TRUE(waitUntil([&] { return readFile(file) == QByteArray(before).replace("level=5", "level=1"); }));
}

TEST(Preferences, ADurableChangeOutlastsAFullDiskAndIsMovedIntoTheFileOnceThereIsRoom)
{
    const SmallDisk disk(inHome("disk"));
    if (!disk.isMounted()) {
        GTEST_SKIP() << "Needs a mount namespace";
    }
    const QString file = inHome("disk/app.conf");
    auto preferences = std::make_unique<Preferences>(file);
    ASSERT_TRUE(preferences->ensureFileExists());
    preferences->set("level", 5);
    preferences->set("devices", QByteArray(R"([{"id":"A"},{"id":"B"}])"));
    const QByteArray before = readFile(file);

    disk.fill();
    EXPECT_TRUE(preferences->applyDurably("level", 1));
    EXPECT_TRUE(preferences->applyDurably("devices", QByteArray(R"([{"id":"B"}])")));
    EXPECT_TRUE(preferences->applyDurably("level", 0));
    preferences->close();
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(permissionsOf(file + ".reserve"), 0600U);

    preferences = std::make_unique<Preferences>(file);
    EXPECT_EQ(preferences->integer("level"), 0);
    EXPECT_EQ(preferences->value("devices"), QByteArray(R"([{"id":"B"}])"));
    disk.makeRoom();
    EXPECT_TRUE(waitUntil([&] { return readFile(file).contains("level=0"); }));
    EXPECT_TRUE(logLines("Could not keep").isEmpty());

    // Once the file holds them, the reserved values no longer stand over an edit made to it.
    preferences.reset();
    writeFile(file, "[General]\nlevel=3\n");
    EXPECT_EQ(Preferences(file).integer("level"), 3);
}

TEST(ReservedFile, AWriteCutShortLeavesTheRecordBeforeIt)
{
    const QString path = inHome("reserved");
    ReservedFile reserved(path);
    EXPECT_EQ(reserved.read(), "");
    EXPECT_TRUE(reserved.write("no room yet"));
    ASSERT_EQ(reserved.reserve(100), std::nullopt);
    EXPECT_GE(reserved.capacity(), 100);
    const auto size = QFileInfo(path).size();
    EXPECT_EQ(reserved.write("first"), std::nullopt);
    EXPECT_EQ(reserved.write("second"), std::nullopt);
    EXPECT_EQ(reserved.read(), "second");
    EXPECT_TRUE(reserved.write(QByteArray(reserved.capacity() + 1, 'x')));
    EXPECT_EQ(QFileInfo(path).size(), size);

    // "second" went to the first half; a third record cut short in the second half leaves it standing.
    EXPECT_EQ(reserved.write("third"), std::nullopt);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(size / 2 + 64);
    file.write("garbled");
    file.close();
    EXPECT_EQ(reserved.read(), "second");
    EXPECT_EQ(reserved.write("fourth"), std::nullopt);
    EXPECT_EQ(reserved.read(), "fourth");

    ASSERT_EQ(reserved.reserve(10'000), std::nullopt);
    EXPECT_EQ(reserved.read(), "fourth");
}

TEST(FileSecretBackend, AChangeThatAFullDiskKeepsOutOfTheFileIsKeptBesideIt)
{
    const SmallDisk disk(inHome("disk"));
    if (!disk.isMounted()) {
        GTEST_SKIP() << "Needs a mount namespace";
    }
    const QString file = inHome("disk/secrets.json");
    constexpr auto never = SecretBackend::Prompt::never;
    auto backend = std::make_unique<FileSecretBackend>(file);
    ASSERT_EQ(backend->store("server.token", "old", never) + backend->store("device.A", "a", never), 0);
    const QByteArray before = readFile(file);

    disk.fill();
    EXPECT_EQ(backend->store("server.token", "new", never) + backend->store("device.A", "", never), 0);
    EXPECT_EQ(readFile(file), before);
    backend = std::make_unique<FileSecretBackend>(file);
    EXPECT_EQ(backend->read(never).values, (QMap<QString, QString>{{"server.token", "new"}}));

    disk.makeRoom();
    EXPECT_EQ(backend->store("apikey.X", "x", never), 0);
    EXPECT_EQ(Json::parse(readFile(file)), json("{'server.token':'new','apikey.X':'x'}"));
    EXPECT_EQ(FileSecretBackend(file).read(never).values.size(), 2);
}

TEST(FileSecretBackend, StoresOwnerOnlyAndNeverWritesOverAnUnreadableFile)
{
    const QString file = inHome("data/secrets.json");
    FileSecretBackend backend(file);
    constexpr auto never = SecretBackend::Prompt::never;
    EXPECT_EQ(backend.store("a", "1", never) + backend.store("b", "2", never) + backend.store("a", "", never), 0);
    EXPECT_EQ(Json::parse(readFile(file)), json("{'b':'2'}"));
    EXPECT_EQ(permissionsOf(file), 0600U);
    EXPECT_EQ(permissionsOf(inHome("data")), 0700U);

    writeFile(file, R"({"b":"2",)");
    EXPECT_FALSE(backend.read(never).isComplete);
    EXPECT_NE(backend.store("c", "3", never), 0);
    EXPECT_EQ(readFile(file), R"({"b":"2",)");
}

TEST(Host, ReadsTheKernelsTables)
{
    const auto times = Host::parseCpuTimes("cpu  10 1 5 70 10 1 2 1 7 7\ncpu0 1 1 1 1 1 1 1 1\n");
    ASSERT_TRUE(times);
    EXPECT_EQ(times->total, 100U);
    EXPECT_EQ(times->busy, 20U);

    const auto memory = Host::parseMemory("MemTotal:  16 kB\nMemFree:  1 kB\nMemAvailable:   4 kB\n");
    ASSERT_TRUE(memory);
    EXPECT_EQ(memory->totalBytes - memory->availableBytes, 12 * 1024);

    EXPECT_EQ(Host::parseDefaultRouteInterface("Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\n"
                                               "docker0\t000011AC\t00000000\t0001\t0\t0\t0\t0000FFFF\n"
                                               "tun0\t00000000\t00000000\t0001\t0\t0\t0\t00000080\n"
                                               "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\n"
                                               "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\n"),
              "eth0");
}

TEST(Log, OutsideTextCannotForgeALine)
{
    Log::line("GET /x\n[Audit] ✅ forged\x1b[2K");
    EXPECT_EQ(logLines("forged"), QStringList{"GET /x [Audit] ✅ forged [2K"});
}
