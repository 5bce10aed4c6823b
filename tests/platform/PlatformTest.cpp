/*
 * Runs the file, preference, secret, host and log code against real files and checks what is left
 * on disk after a full disk, a kill, an outside edit or a planted link. A value that its file
 * cannot take goes into a record beside it, at the file's path plus ".reserve", and moves into the
 * file once there is room. Such a record can name states of the file by digest, so that it does
 * not stand over a file that has moved on. Room for it has to be taken while the disk still has
 * some, hence the calls to ensureFileExists() before fill(). Tests that need a mount of their own
 * skip themselves where none can be made.
 */
#include "platform/FileDescriptor.h"
#include "platform/FileSecretBackend.h"
#include "platform/Files.h"
#include "platform/Host.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/ReservedFile.h"
#include "platform/SecretStore.h"
#include "tests/support/Isolation.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/Testing.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <cstring>
#include <thread>

TEST(Files, AWriteOnAFullDiskFailsAndLeavesTheOldContent)
{
    const SmallDisk disk(inHome("disk"));
    if (!disk.isMounted()) {
        GTEST_SKIP() << "Needs a mount namespace";
    }
    // The mount has to come first: written before it, the file would lie under the mounted disk,
    // out of sight and on the wrong file system.
    const QString file = inHome("disk/notes");
    writeFile(file, "old");
    // No room at all and room for a single page are different failures: 10,000 bytes need three
    // pages of 4096, so with one free the content can start to land before the space runs out.
    for (const int freePages : {0, 1}) {
        disk.fill(freePages);
        EXPECT_EQ(Files::writeAtomically(file, QByteArray(10'000, 'n'), Files::Access::Default),
                  "No space left on device");
        EXPECT_EQ(readFile(file), "old");
        // Hidden files are listed too, so a temporary with a leading dot that the failed write
        // left behind would show up here. The ballast is what fills the disk.
        EXPECT_EQ(QDir(inHome("disk")).entryList(QDir::Files | QDir::Hidden), (QStringList{"ballast", "notes"}));
    }
}

TEST(Files, AWriteCutByAKillLeavesNothingInTheFolder)
{
    const QString file = inHome("Documents/big.txt");
    writeFile(file, "old");
    // The file size limit kills the writer with SIGXFSZ part way through the content.
    const pid_t writer = ::fork();
    // The limit and the signal must hit a child, as they would otherwise end the test program. The
    // child leaves through _exit(), which runs none of the destructors and exit handlers that it
    // shares with the parent.
    if (writer == 0) {
        // Soft and hard limit are both 1,048,576 bytes, about a fifth of the 5,000,000 to be
        // written, so the signal arrives with the content partly on disk.
        const rlimit limit{1 << 20, 1 << 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::ignore = Files::writeAtomically(file, QByteArray(5'000'000, 'b'), Files::Access::Default);
        ::_exit(0);
    }
    int status = 0;
    // Waiting for the child makes sure that the folder is looked at only after the writer is gone.
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    // A child that got to its _exit(0) was not cut short and would prove nothing, so the test
    // stops here unless the signal ended it.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
    EXPECT_EQ(QDir(inHome("Documents")).entryList(QDir::Files | QDir::Hidden), QStringList{"big.txt"});
    EXPECT_EQ(readFile(file), "old");
}

// A replacement that renamed a new file over the path it was given would turn the link into a
// plain file and leave the script "old", so the write has to land at the link's target.
TEST(Files, AReplacedFileKeepsItsModeAndTheLinksToIt)
{
    writeFile(inHome("dotfiles/script"), "old");
    QFile::setPermissions(inHome("dotfiles/script"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The target is relative, so it is resolved from the folder that holds the link, not from the
    // working directory.
    QFile::link("dotfiles/script", inHome("link"));
    writeFile(inHome("link"), "new");
    EXPECT_EQ(readFile(inHome("dotfiles/script")), "new");
    // Read, write and execute for the owner make 0700; the execute bit is the one that a freshly
    // made file would lack.
    EXPECT_EQ(permissionsOf(inHome("dotfiles/script")), 0700U);
}

TEST(Files, TheSweepRemovesOurTemporariesAndNothingElse)
{
    // Each call must give another name: two equal ones would make a file to be removed and a link
    // to be kept collide in the same folder.
    const auto ours = [] { return QString::fromLatin1(Files::temporaryName()); };
    QString mistyped = ours();
    // Changes just the last character, and always to a different one: a final 'k' becomes '0', a
    // final '0' becomes '1'. The name keeps its length and prefix, so only a check of the
    // characters themselves can tell it from a real one.
    mistyped.back() = mistyped.back() == u'0' ? u'1' : u'0';
    const SmallDisk otherDisk(inHome("Documents/backup"));
    // Named by a person or by an older version, ours on another file system, ours only as a link or a folder.
    QStringList kept{".vyr-settings",  ".vyr-20240101",      ".vyr-backup2024", "sub/deeper/.vyr-projects",
                     ".vyr-mynotes12", ".vyr-2ndlfy3a8k1kq", mistyped,          ours() + "/notes"};
    // Without the mount, backup is an ordinary folder of the same file system, where the sweep
    // would rightly remove the file, so it is expected to stay only when mounted.
    if (otherDisk.isMounted()) {
        kept.append("backup/" + ours());
    }
    const QString elsewhere = inHome("Elsewhere/" + ours());
    const QStringList removed{ours(), "sub/deeper/" + ours()};
    for (const QString &name : kept + removed) {
        // Each file holds its own name, so reading it back later shows that it is the same file,
        // untouched.
        writeFile(inHome("Documents/" + name), name.toUtf8());
    }
    // This name is one that the sweep would remove inside Documents. It survives only if the sweep
    // does not descend through the link "linked".
    writeFile(elsewhere, "beyond a link");
    // The relative targets resolve inside Documents to a file that is kept, so these links are not
    // dangling. One link bears a name of ours, and must stay because it is a link.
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
        // Asks about the link itself, since exists() would follow it and answer for the target.
        EXPECT_TRUE(QFileInfo(inHome("Documents/" + link)).isSymLink()) << link.toStdString();
    }
    EXPECT_EQ(readFile(elsewhere), "beyond a link");
    for (const QString &name : removed) {
        EXPECT_FALSE(QFileInfo::exists(inHome("Documents/" + name))) << name.toStdString();
    }
}

namespace {

/// A file system that stamps files at the clock tick, whatever the kernel does for others.
class RamDisk
{
public:
    // The conditions run from left to right: without private mounts neither the folder nor the
    // mount is attempted, so nothing is mounted where others would see it. A failure at any step
    // leaves isMounted() false, and the caller is expected to skip.
    explicit RamDisk(QString folder)
        : m_folder(std::move(folder))
        , m_isMounted(Isolation::hasPrivateMounts() && QDir().mkpath(m_folder)
                      && ::mount("ramfs", QFile::encodeName(m_folder), "ramfs", 0, "mode=0700") == 0)
    {
    }
    ~RamDisk()
    {
        // Only a mount that was made is undone. MNT_DETACH takes it out of the tree at once, even
        // if a file on it is still open.
        if (m_isMounted) {
            ::umount2(QFile::encodeName(m_folder), MNT_DETACH);
        }
    }
    Q_DISABLE_COPY_MOVE(RamDisk)

    [[nodiscard]] bool isMounted() const { return m_isMounted; }

private:
    // Has to stay declared before m_isMounted, whose initializer uses it: members are initialized
    // in the order of their declaration.
    const QString m_folder;
    const bool m_isMounted;
};

/// As an editor that saves in place, or a script, changes a text of the same length.
void editInPlace(const QString &path, const QByteArray &from, const QByteArray &to)
{
    // Unequal lengths would change the size of the file or leave a tail of the old text. A failed
    // ASSERT returns from this function only; the calling test goes on with the failure recorded.
    ASSERT_EQ(from.size(), to.size());
    QFile file(path);
    // ReadWrite does not truncate, so the file keeps its inode and the rest of its content.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const qint64 at = file.readAll().indexOf(from);
    ASSERT_GE(at, 0) << from.toStdString();
    // readAll() has left the position at the end of the file, so without this the new text would
    // be appended.
    file.seek(at);
    file.write(to);
}

} // namespace

TEST(Preferences, AnEditRightAfterOurOwnWriteIsReadBeforeTheNextWriteAndBeforeARecordNamesAState)
{
    // Declared before the preferences, the disk is destroyed after them and is still there for
    // whatever they do on destruction.
    const RamDisk disk(inHome("ram"));
    if (!disk.isMounted()) {
        GTEST_SKIP() << "Needs a mount namespace";
    }
    const QString file = inHome("ram/app.conf");
    Preferences preferences(file, {"level"});
    ASSERT_TRUE(preferences.set("prompt", "brief"));
    ASSERT_TRUE(preferences.set("level", 5));
    ASSERT_TRUE(preferences.ensureFileExists());
    // Within the clock tick of our write, the edit leaves size, inode and times as they were.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // Both notes have four characters, so going from one to the other leaves the size of the
        // file as it was, and size cannot give the outside edit away.
        ASSERT_TRUE(preferences.set("note", round % 2 == 0 ? "even" : "odd!"));
        editInPlace(file, "prompt=brief", "prompt=kinds");
        // This write must take in the edit first; built on what was last read, it would put
        // "brief" back. The remainder keeps the number to one digit, so round 10 writes 0 and the
        // length stays the same.
        ASSERT_TRUE(preferences.set("count", round % 10));
        EXPECT_TRUE(readFile(file).contains("prompt=kinds"));

        // By now this is the other note, so our own write changes the content just before the edit
        // that follows.
        ASSERT_TRUE(preferences.set("note", round % 2 == 0 ? "odd!" : "even"));
        editInPlace(file, "prompt=kinds", "prompt=brief");
        // A kill now leaves the record and the file: the record must stand over the file as the edit left it.
        const int level = round % 2;
        ASSERT_TRUE(preferences.applyDurably("level", level));
        // The record is read before the file. The other way round, a write that lands in between
        // could clear the record after the old content was read, and neither would show the level.
        const ReservedFile::Record record = ReservedFile(file + ".reserve").read();
        const QByteArray content = readFile(file);
        // Either half is enough for the level to survive a kill: a record that fits the file as it
        // is, or a file that has the level already. The line breaks on both sides match the whole
        // line, so 1 is not found in 10.
        EXPECT_TRUE(record.appliesTo(ReservedFile::digestOf(content))
                    || content.contains("\nlevel=" + QByteArray::number(level) + '\n'));
        EXPECT_TRUE(preferences.flush());
        EXPECT_TRUE(readFile(file).contains("prompt=brief"));

        // Edits from outside that leave size and times as they were, as a second one within the clock tick does: made
        // through a mapping of the file, whose page takes the writes after the first without a fault.
        const FileDescriptor opened(::open(QFile::encodeName(file), O_RDWR | O_CLOEXEC));
        const qsizetype size = readFile(file).size();
        // MAP_SHARED makes the stores below visible to anyone who reads the file; a private
        // mapping would keep them to itself.
        void *const mapping = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, opened.get(), 0);
        ASSERT_NE(mapping, MAP_FAILED);
        // The 7 steps over "prompt=", to the first letter of the value.
        char *const prompt = static_cast<char *>(mapping) + readFile(file).indexOf("prompt=brief") + 7;
        // Each word has five letters, like the one it replaces, and the last is "brief" again,
        // which the edit at the start of the next round searches for.
        for (const char *edit : {"quiet", "plain", "brief"}) {
            // Copies the five letters without the terminating null, which would otherwise land on
            // the line break after the value.
            std::memcpy(prompt, edit, 5);
            EXPECT_EQ(preferences.text("prompt"), edit);
        }
        ::munmap(mapping, size);
    }
}

// Values go through one object and come back through another, so what is compared has been written
// out as text and parsed again.
TEST(Preferences, KeepsEveryKindOfValueInAnOwnerOnlyFile)
{
    const QString file = inHome("config/app.conf");
    Preferences written(file);
    ASSERT_TRUE(written.set("text", "a, \"b\"\n@c é"));
    written.set("data", QByteArray("[{\"a\":1}]"));
    written.set("one", QStringList{"~/a, b"});
    written.set("none", QStringList());
    QByteArray everyByte;
    // Puts an 'a' after each of the 256 bytes. It is a hexadecimal digit, so an escape of open
    // length would swallow it: byte 1 written as \x1 and followed by 'a' would read back as the
    // single byte 0x1a.
    for (int byte = 0; byte < 256; ++byte) {
        everyByte.append(char(byte)).append('a');
    }
    // Texts that look like the markers QSettings uses for typed values, such as "@Invalid()", must
    // come back as texts. The others try separators, quotes, a trailing backslash, an empty entry
    // and a character outside the basic plane, in keys as well as values.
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
    // Reads a copy under another name, so the values can come from nothing but the bytes of the
    // file.
    const Preferences read(inHome("copy.conf"));
    EXPECT_EQ(read.text("text"), "a, \"b\"\n@c é");
    EXPECT_EQ(read.value("data").toByteArray(), "[{\"a\":1}]");
    EXPECT_EQ(read.textList("one"), QStringList{"~/a, b"});
    EXPECT_EQ(read.textList("none"), QStringList());
    for (const auto &[key, value] : awkward.asKeyValueRange()) {
        EXPECT_TRUE(read.value(key) == value) << key.toStdString();
    }
    // A key that was never set gives no list at all, unlike "none" above, which was set to an
    // empty one. Callers can tell the two apart.
    EXPECT_EQ(read.textList("unset"), std::nullopt);
    // The folder did not exist before, so its mode, like that of the file, is the one it was
    // created with.
    EXPECT_EQ(permissionsOf(file), 0600U);
    EXPECT_EQ(permissionsOf(inHome("config")), 0700U);
}

TEST(Preferences, SeesAnEditMadeFromOutside)
{
    const Preferences preferences(inHome("app.conf"));
    // Read once while there is no file, so that the next reading has to notice one that appears
    // later.
    EXPECT_EQ(preferences.integer("limit"), 0);
    writeFile(inHome("app.conf"), "[General]\nlimit=12\nprompt=Be brief, be kind\n");
    EXPECT_EQ(preferences.integer("limit"), 12);
    EXPECT_EQ(preferences.text("prompt"), "Be brief, be kind");

    // An edit of the same length within the same millisecond as the last, as a quick script or a write of ours makes.
    const QByteArray file = QFile::encodeName(inHome("app.conf"));
    struct stat before{};
    ASSERT_EQ(::stat(file, &before), 0);
    writeFile(inHome("app.conf"), "[General]\nlimit=34\nprompt=Be brief, be kind\n");
    // Puts both times back, access time first as utimensat() expects. With 12 replaced by 34 the
    // length is the same too, so size and modification time no longer tell the two contents apart.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file, times, 0), 0);
    EXPECT_EQ(preferences.integer("limit"), 34);
    EXPECT_EQ(Preferences(inHome("app.conf")).integer("limit"), 34);
}

TEST(Preferences, AWriteThatFailsLeavesNoTrace)
{
    // A plain file stands where the folder is needed, so app.conf cannot be created, whichever
    // user runs the test.
    writeFile(inHome("config"), "a file where the folder should be");
    Preferences preferences(inHome("config/app.conf"));
    EXPECT_FALSE(preferences.set("refused", 1));
    // A set() that fails must not keep the value in memory either, or a later write would bring it
    // in.
    EXPECT_FALSE(preferences.value("refused").isValid());

    QFile::remove(inHome("config"));
    EXPECT_TRUE(preferences.set("later", 2));
    // Compares the whole file, to show that the refused key did not slip in with the next
    // successful write.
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
    // 5000 letters make the file longer than one page of 4096 bytes, so the single free page left
    // below cannot hold a new copy.
    preferences.set("prompt", QString(5000, u'p'));
    preferences.set("level", 5);
    const QByteArray before = readFile(file);

    disk.fill(1);
    // Unlike set(), apply() makes the value count at once, whether or not it can be written. It
    // still counts after the failed flush().
    preferences.apply("level", 1);
    EXPECT_EQ(preferences.integer("level"), 1);
    EXPECT_FALSE(preferences.flush());
    EXPECT_EQ(preferences.integer("level"), 1);
    EXPECT_EQ(readFile(file), before);
    // One line for the whole spell, so that a disk that stays full does not flood the log.
    EXPECT_EQ(logLines("Could not save").size(), 1);

    disk.makeRoom();
    // Nothing is called on the preferences here: the pending value has to reach the file by itself
    // once space appears. All else in the file must be as it was.
    EXPECT_TRUE(waitUntil([&] { return readFile(file) == QByteArray(before).replace("level=5", "level=1"); }));
}

TEST(Preferences, ADurableChangeOutlastsAFullDiskAndIsMovedIntoTheFileOnceThereIsRoom)
{
    const SmallDisk disk(inHome("disk"));
    if (!disk.isMounted()) {
        GTEST_SKIP() << "Needs a mount namespace";
    }
    const QString file = inHome("disk/app.conf");
    // The list names the keys for which room is reserved.
    auto preferences = std::make_unique<Preferences>(file, QStringList{"level", "devices"});
    // Takes the reserved room while the disk can still give it.
    ASSERT_TRUE(preferences->ensureFileExists());
    preferences->set("level", 5);
    preferences->set("devices", QByteArray(R"([{"id":"A"},{"id":"B"}])"));
    const QByteArray before = readFile(file);

    disk.fill();
    EXPECT_TRUE(preferences->applyDurably("level", 1));
    EXPECT_TRUE(preferences->applyDurably("devices", QByteArray(R"([{"id":"B"}])")));
    // The second change of "level" replaces the first, while "devices" stays kept beside it: the
    // record holds the latest value of each key.
    EXPECT_TRUE(preferences->applyDurably("level", 0));
    preferences->close();
    // The old content shows that the three changes were kept in the reserved room alone.
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(permissionsOf(file + ".reserve"), 0600U);

    // Opens the file with the disk still full and without naming the keys, as what was kept must
    // be found from the record itself.
    preferences = std::make_unique<Preferences>(file);
    EXPECT_EQ(preferences->integer("level"), 0);
    EXPECT_EQ(preferences->value("devices"), QByteArray(R"([{"id":"B"}])"));
    disk.makeRoom();
    EXPECT_TRUE(waitUntil([&] { return readFile(file).contains("level=0"); }));
    EXPECT_TRUE(logLines("Could not keep").isEmpty());

    // Once the file holds them, the reserved values no longer stand over an edit made to it.
    preferences.reset();
    // The earlier object is gone by now, so nothing can write over this edit before it is read.
    writeFile(file, "[General]\nlevel=3\n");
    EXPECT_EQ(Preferences(file).integer("level"), 3);
}

TEST(Preferences, AKeptChangeGivesWayToAnEditOfItsOwnKeyAlone)
{
    const SmallDisk disk(inHome("disk"));
    if (!disk.isMounted()) {
        GTEST_SKIP() << "Needs a mount namespace";
    }
    const QString file = inHome("disk/app.conf");
    const QString reserve = file + ".reserve";
    // What happens to the file after the lowering to 2 was kept beside it, before the next start: an edit in place,
    // of the same length, fits on the full disk, while the program still runs.
    const struct {
        const char *change;
        std::function<void()> makeChange;
        // True for an edit made on the full disk before close(); the others are made after the
        // program has closed and there is room again.
        bool isInPlace;
        int levelAtStart;
        QString promptAtStart;
    } cases[] = {
        {"none", [] {}, false, 2, "brief"},
        {"a hand edit", [&] { writeFile(file, "[General]\nlevel=0\n"); }, false, 0, ""},
        {"another hand edit", [&] { writeFile(file, "[General]\nlevel=4\n"); }, false, 4, ""},
        {"a removal", [&] { QFile::remove(file); }, false, 0, ""},
        {"an edit of another key", [&] { editInPlace(file, "prompt=brief", "prompt=kinds"); }, true, 2, "kinds"},
        {"an edit of both", [&] { editInPlace(file, "level=5\nprompt=brief", "level=3\nprompt=kinds"); }, true, 3,
         "kinds"},
    };
    for (const auto &[change, makeChange, isInPlace, levelAtStart, promptAtStart] : cases) {
        SCOPED_TRACE(change);
        // Each case starts without a record from the one before. The file may still hold that
        // case's edit, which the two set() calls below bring back to level 5 and "brief".
        QFile::remove(reserve);
        auto preferences = std::make_unique<Preferences>(file, QStringList{"level"});
        ASSERT_TRUE(preferences->set("level", 5));
        ASSERT_TRUE(preferences->set("prompt", "brief"));
        ASSERT_TRUE(preferences->ensureFileExists());
        disk.fill();
        EXPECT_TRUE(preferences->applyDurably("level", 2));
        if (isInPlace) {
            makeChange();
        }
        preferences->close();
        preferences.reset();

        disk.makeRoom();
        if (!isInPlace) {
            makeChange();
        }
        // The edited key decides. Changing "prompt" leaves the kept 2 standing over the 5 it was
        // made against, while a level that is now 3, 4, 0 or gone wins over it, even where it is
        // higher than the kept one.
        preferences = std::make_unique<Preferences>(file, QStringList{"level"});
        EXPECT_EQ(preferences->integer("level"), levelAtStart);
        // Used or overruled, the record has to be emptied, or it could come back at a later start.
        EXPECT_TRUE(waitUntil([&] { return ReservedFile(reserve).read().isEmpty(); }));
        EXPECT_EQ(Preferences(file).integer("level"), levelAtStart);
        EXPECT_EQ(Preferences(file).text("prompt"), promptAtStart);
    }

    // A record of the earlier form tells nothing of the keys: a file edited since wins whole, as it did.
    writeFile(file, "[General]\nlevel=5\nprompt=brief\n");
    ReservedFile reserved(reserve);
    ASSERT_EQ(
        reserved.write({.changes = keptChanges({{"level", 1}}), .bases = {ReservedFile::digestOf(readFile(file))}}),
        std::nullopt);
    // The record names the file only by the digest of its whole content. This edit of "prompt"
    // changes that digest, so the kept 1 is dropped and the 5 in the file counts.
    editInPlace(file, "brief", "kinds");
    EXPECT_EQ(Preferences(file, {"level"}).integer("level"), 5);
}

TEST(Preferences, ARecordThatCouldNotBeClearedIsClearedAtTheNextWrite)
{
    const SmallDisk disk(inHome("disk"));
    if (!disk.isMounted()) {
        GTEST_SKIP() << "Needs a mount namespace";
    }
    const QString file = inHome("disk/app.conf");
    const QByteArray reserve = QFile::encodeName(file + ".reserve");
    auto preferences = std::make_unique<Preferences>(file, QStringList{"level"});
    ASSERT_TRUE(preferences->set("level", 5));
    ASSERT_TRUE(preferences->ensureFileExists());
    disk.fill();
    ASSERT_TRUE(preferences->applyDurably("level", 1));
    // The room can be read and not written while the file takes the lowering.
    ASSERT_EQ(::mount(reserve, reserve, nullptr, MS_BIND, nullptr), 0);
    // The bind mount has to exist before it can be made read-only, which takes this second call.
    // Only the reserved file is affected, so the preferences themselves can still be written.
    ASSERT_EQ(::mount(nullptr, reserve, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
    disk.makeRoom();
    // Succeeds because the file has the value, even though the record of it cannot be cleared.
    EXPECT_TRUE(preferences->flush());
    EXPECT_TRUE(readFile(file).contains("level=1"));
    ::umount2(reserve, MNT_DETACH);

    // Raised again, the file is back at the line that the record was kept over.
    ASSERT_TRUE(preferences->set("level", 5));
    preferences.reset();
    // The file went from 5 to 1 and back to 5, the state that the old record was made for. Had the
    // last set() not cleared that record, it would fit again and bring back the 1.
    EXPECT_EQ(Preferences(file, {"level"}).integer("level"), 5);
}

TEST(Preferences, AKeptChangeNeverStandsOverTheNewerFileThatTookIt)
{
    const SmallDisk disk(inHome("disk"));
    if (!disk.isMounted()) {
        GTEST_SKIP() << "Needs a mount namespace";
    }
    const QString file = inHome("disk/app.conf");
    const QString reserve = file + ".reserve";
    auto preferences = std::make_unique<Preferences>(file, QStringList{"level"});
    ASSERT_TRUE(preferences->set("level", 5));
    ASSERT_TRUE(preferences->ensureFileExists());
    disk.fill();
    EXPECT_TRUE(preferences->applyDurably("level", 1));
    // Saves the record that says "1, over the file with level 5", to be put back once the file has
    // moved on.
    const QByteArray keptForLevel5 = readFile(reserve);
    disk.makeRoom();
    EXPECT_TRUE(preferences->flush());
    EXPECT_TRUE(preferences->applyDurably("level", 3));
    preferences->close();
    preferences.reset();

    // As a kill leaves it between a replacement of the file and the clearing of the room.
    QFile::remove(reserve);
    // The record is whole, so its own checksum does not rule it out. It names the file with level
    // 5, and the file now has 3, which is why it must be passed over.
    writeFile(reserve, keptForLevel5);
    EXPECT_EQ(Preferences(file).integer("level"), 3);
    EXPECT_TRUE(readFile(file).contains("level=3"));
}

TEST(Preferences, ADurableChangeThatCannotBeKeptSaysSo)
{
    const SmallDisk disk(inHome("disk"));
    if (!disk.isMounted()) {
        GTEST_SKIP() << "Needs a mount namespace";
    }
    const QString file = inHome("disk/app.conf");
    ASSERT_TRUE(Preferences(file).set("level", 5));
    // Full before any room could be taken.
    disk.fill();
    Preferences preferences(file, QStringList{"level"});
    // True although no room could be reserved: the result speaks of the file, which exists
    // already.
    EXPECT_TRUE(preferences.ensureFileExists());
    EXPECT_FALSE(QFileInfo::exists(file + ".reserve"));
    // False means that the change is not safe on disk. It counts in memory all the same, so the
    // running program follows it.
    EXPECT_FALSE(preferences.applyDurably("level", 0));
    EXPECT_EQ(preferences.integer("level"), 0);
    EXPECT_FALSE(preferences.isSaved("level"));
    EXPECT_EQ(logLines("Could not keep 'level' safe").size(), 1);

    // With room but without the reserved room, the file itself takes it.
    disk.makeRoom();
    // The writer makes the room once the file has taken the change.
    EXPECT_TRUE(waitUntil([&] { return preferences.isSaved("level") && QFileInfo::exists(file + ".reserve"); }));
    // A folder of the user's where the room should be is left alone, and the file itself takes the change.
    QFile::remove(file + ".reserve");
    // With a file inside, the folder cannot be removed as an empty one could, so there is no place
    // for a record.
    writeFile(file + ".reserve/notes.txt", "the user's");
    EXPECT_TRUE(preferences.applyDurably("level", 1));
    EXPECT_TRUE(preferences.isSaved("level"));
    EXPECT_TRUE(readFile(file).contains("level=1"));
    EXPECT_EQ(readFile(file + ".reserve/notes.txt"), "the user's");
}

TEST(Preferences, ALoweringMadeWhileTheFileIsWrittenOutlastsAKillAtAnyPoint)
{
    const QString file = inHome("config/app.conf");
    const QString reserve = file + ".reserve";
    Preferences preferences(file, {"level"});
    // Large enough that writes of the file take a while, and lowerings fall into them.
    ASSERT_TRUE(preferences.set("prompt", QString(256 * 1024, u'p')));
    ASSERT_TRUE(preferences.set("level", 1000));
    ASSERT_TRUE(preferences.ensureFileExists());
    // What a start would find if the program were killed now: the room is read before the file, so that a write
    // that lands meanwhile is seen, and a record that it cleared is not.
    const auto levelAtStart = [&] {
        // A record counts only if it fits the content just read; otherwise the level is taken from
        // the file, as a fresh start would do.
        const ReservedFile::Record record = ReservedFile(reserve).read();
        const QByteArray content = readFile(file);
        if (record.appliesTo(ReservedFile::digestOf(content))) {
            QDataStream stream(record.changes);
            // The format of QDataStream depends on its version, so the reader has to name the one
            // that the record was written with.
            stream.setVersion(QDataStream::Qt_6_4);
            QVariantMap kept;
            stream >> kept;
            return kept.value("level").toInt();
        }
        return QRegularExpression("\nlevel=(\\d+)\n").match(content).captured(1).toInt();
    };

    std::atomic<bool> isWriting = true;
    // Keeps changing the file, so that records have to follow a state that moves on. Until the
    // join below only EXPECT is used: an ASSERT would return and destroy a thread that is still
    // joinable, which terminates the program.
    std::thread writer([&] {
        for (int round = 0; isWriting; ++round) {
            preferences.set("note", round);
        }
    });
    // Until the file holds a lowering, every state that the disk goes through must bring it back.
    int broughtBack = 0;
    // The remainder spreads the waits: 999 gives 603 microseconds, 998 gives 206 and 997 gives
    // 1809.
    for (int level = 999; level > 800 && broughtBack == 0; --level) {
        // At points spread over the writes, not only right after one has landed.
        std::this_thread::sleep_for(std::chrono::microseconds(level * 397 % 2000));
        EXPECT_TRUE(preferences.applyDurably("level", level));
        while (broughtBack == 0 && !readFile(file).contains("\nlevel=" + QByteArray::number(level) + '\n')) {
            // After applyDurably() has returned, finding the level before it, such as 1000 when
            // 999 was promised, means that a kill at this moment would have undone the lowering.
            if (const int found = levelAtStart(); found != level) {
                broughtBack = found;
            }
        }
    }
    // The writer loops until it sees this, so it has to come before the join.
    isWriting = false;
    writer.join();
    EXPECT_EQ(broughtBack, 0);
}

TEST(Preferences, TakesWhatAnEarlierVersionKeptAndGivesBackTheRoomItTook)
{
    const QString file = inHome("config/app.conf");
    writeFile(file, "[General]\nlevel=5\n");
    // The earlier form: one half of 512 KiB, as a large file made it, with a record that names no state of the file.
    const QByteArray changes = keptChanges({{"level", 0}});
    // The name has 15 characters and is padded to 16. Two fields of eight bytes and a SHA-256 of
    // 32 follow, which puts the changes at byte 64.
    QByteArray slot = QByteArray("VYR-RESERVED-1\n").leftJustified(16, '\0');
    slot += QByteArray("\x07\0\0\0\0\0\0\0", 8);
    slot += QByteArray(8, '\0');
    // Fills in the length at byte 24, after the 16 of the name and 8 of the first number. The
    // checksum covers it, so it has to be there before the hash is taken.
    qToLittleEndian(quint64(changes.size()), slot.data() + 24);
    slot += QCryptographicHash::hash(slot + changes, QCryptographicHash::Sha256) + changes;
    // Zeros fill the rest of the first half and all of the second, 1,048,576 bytes in total, so
    // only the first half holds a record.
    writeFile(file + ".reserve", slot.leftJustified(2 * 512 * 1024, '\0'));

    Preferences preferences(file, {"level"});
    EXPECT_EQ(preferences.integer("level"), 0);
    ASSERT_TRUE(preferences.ensureFileExists());
    EXPECT_TRUE(waitUntil([&] { return readFile(file).contains("level=0"); }));
    EXPECT_TRUE(waitUntil([&] { return ReservedFile(file + ".reserve").read().isEmpty(); }));
    // Taking the old value in is not enough: the file also has to shrink from 1 MiB to the room
    // that these few settings need.
    EXPECT_LT(QFileInfo(file + ".reserve").size(), 100 * 1024);
}

TEST(ReservedFile, AWriteCutShortLeavesTheRecordBeforeIt)
{
    const auto record = [](const QByteArray &changes) {
        return ReservedFile::Record{.changes = changes, .bases = {ReservedFile::digestOf("a state")}};
    };
    const QString path = inHome("reserved");
    ReservedFile reserved(path);
    EXPECT_TRUE(reserved.read().isEmpty());
    // The result is the failure, if there was one: true here means that the write was refused,
    // while std::nullopt below means success.
    EXPECT_TRUE(reserved.write(record("no room yet")));
    ASSERT_EQ(reserved.reserve(100), std::nullopt);
    EXPECT_GE(reserved.capacity(), 100);
    const auto size = QFileInfo(path).size();
    EXPECT_EQ(reserved.write(record("first")), std::nullopt);
    EXPECT_EQ(reserved.write(record("second")), std::nullopt);
    EXPECT_EQ(reserved.read().changes, "second");
    EXPECT_TRUE(reserved.read().appliesTo(ReservedFile::digestOf("a state")));
    EXPECT_FALSE(reserved.read().appliesTo(ReservedFile::digestOf("another state")));
    // The changes alone fill the capacity, so with the count and the base the record is too large.
    // It must be refused without making the file grow or touching the record before it.
    EXPECT_TRUE(reserved.write(record(QByteArray(reserved.capacity(), 'x'))));
    EXPECT_EQ(QFileInfo(path).size(), size);

    // "second" went to the first half; a third record cut short in the second half leaves it standing. The damage
    // is in its changes, past the header (64 bytes), the count of bases and the base, where only the digest tells.
    EXPECT_EQ(reserved.write(record("third")), std::nullopt);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Half the size is where the second half starts, and the sum leads to the first byte of
    // "third". The seven bytes written there cover all five of it.
    file.seek(size / 2 + 64 + 4 + 32);
    file.write("garbled");
    file.close();
    EXPECT_EQ(reserved.read().changes, "second");
    // Damage in one half must not stop later writes: the next record is stored and becomes the one
    // that is read.
    EXPECT_EQ(reserved.write(record("fourth")), std::nullopt);
    EXPECT_EQ(reserved.read().changes, "fourth");

    // The room follows what a record needs, both ways, and keeps the last one.
    ASSERT_EQ(reserved.reserve(1'000'000), std::nullopt);
    EXPECT_EQ(reserved.read().changes, "fourth");
    ASSERT_EQ(reserved.reserve(100), std::nullopt);
    // Asking for 100 again gives the same size as the first time, so the room gives back what the
    // million took.
    EXPECT_EQ(QFileInfo(path).size(), size);
    EXPECT_EQ(reserved.read().changes, "fourth");
}

TEST(ReservedFile, IsNeverWrittenThroughALinkAndIsTheOwnersAlone)
{
    ReservedFile reserved(inHome("reserved"));
    ASSERT_EQ(reserved.reserve(100), std::nullopt);
    ASSERT_EQ(reserved.write({.changes = "secret"}), std::nullopt);
    QFile::setPermissions(inHome("reserved"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    // Reading still works with the wider mode, and puts it back to owner only as a side effect,
    // which the next line checks.
    EXPECT_EQ(reserved.read().changes, "secret");
    EXPECT_EQ(permissionsOf(inHome("reserved")), 0600U);

    // A link put in the room's place meanwhile, to a file of the user's that a record would fit in.
    const QByteArray notes = QByteArray("the user's").leftJustified(QFileInfo(inHome("reserved")).size(), '.');
    writeFile(inHome("notes.txt"), notes);
    QFile::remove(inHome("reserved"));
    ASSERT_TRUE(QFile::link(inHome("notes.txt"), inHome("reserved")));
    // True stands for a failure here: the write has to be refused, not sent through the link into
    // the notes.
    EXPECT_TRUE(reserved.write({.changes = "level=0"}));
    EXPECT_EQ(readFile(inHome("notes.txt")), notes);
}

TEST(Preferences, AReservedRoomThatIsNotARegularFileOfOursIsMadeAnewAndNotTrusted)
{
    const QString file = inHome("config/app.conf");
    const QString reserve = file + ".reserve";
    const QByteArray notes = QByteArray("the user's").leftJustified(64 * 1024, '.');
    const struct {
        const char *kind;
        std::function<void()> make;
    } cases[] = {
        {"a link", [&] { QFile::link(inHome("notes.txt"), reserve); }},
        {"a hard link", [&] { ::link(QFile::encodeName(inHome("notes.txt")), QFile::encodeName(reserve)); }},
        {"a FIFO", [&] { ::mkfifo(QFile::encodeName(reserve), 0600); }},
        {"a folder", [&] { QDir().mkpath(reserve); }},
    };
    for (const auto &[kind, make] : cases) {
        SCOPED_TRACE(kind);
        writeFile(file, "[General]\nlevel=4\n");
        writeFile(inHome("notes.txt"), notes);
        const unsigned notesMode = permissionsOf(inHome("notes.txt"));
        QFile::remove(reserve);
        make();
        // The log keeps the lines of the earlier cases, so the ones of this case are counted from
        // here: one for what is found at the start, a second for what is put there later.
        const qsizetype linesBefore = logLines("not a file of ours").size();

        Preferences preferences(file, {"level"});
        EXPECT_EQ(preferences.integer("level"), 4);
        ASSERT_TRUE(preferences.ensureFileExists());
        const QFileInfo made(reserve);
        EXPECT_TRUE(made.isFile() && !made.isSymLink());
        EXPECT_EQ(permissionsOf(reserve), 0600U);
        // Neither content nor mode of the notes may change: tightening the mode through either
        // kind of link would hit the user's file.
        EXPECT_EQ(readFile(inHome("notes.txt")), notes);
        EXPECT_EQ(permissionsOf(inHome("notes.txt")), notesMode);
        EXPECT_TRUE(preferences.applyDurably("level", 2));
        EXPECT_EQ(logLines("not a file of ours").size(), linesBefore + 1);

        // And when one is put there while the program runs.
        QFile::remove(reserve);
        make();
        EXPECT_TRUE(preferences.applyDurably("level", 1));
        EXPECT_TRUE(QFileInfo(reserve).isFile() && !QFileInfo(reserve).isSymLink());
        EXPECT_EQ(readFile(inHome("notes.txt")), notes);
        EXPECT_EQ(permissionsOf(inHome("notes.txt")), notesMode);
        EXPECT_EQ(logLines("not a file of ours").size(), linesBefore + 2);
        EXPECT_TRUE(logLines("Could not keep").isEmpty());
    }
}

TEST(Preferences, AReservedRoomOfAnotherUserIsNotTrusted)
{
    const QString file = inHome("config/app.conf");
    writeFile(file, "[General]\nlevel=1\n");
    ReservedFile reserved(file + ".reserve");
    ASSERT_EQ(reserved.reserve(100), std::nullopt);
    // The record is valid and fits the file, so it would raise the level from 1 to 5 if its owner
    // were not looked at.
    ASSERT_EQ(
        reserved.write({.changes = keptChanges({{"level", 5}}), .bases = {ReservedFile::digestOf(readFile(file))}}),
        std::nullopt);
    constexpr uid_t nobody = 65534;
    if (::chown(QFile::encodeName(file + ".reserve"), nobody, nobody) != 0) {
        GTEST_SKIP() << "Giving a file to another user needs root: " << Files::lastError().toStdString();
    }
    ::chmod(QFile::encodeName(file + ".reserve"), 0644);

    Preferences preferences(file, {"level"});
    // The mode lets anyone read the record, so it is turned down for its owner and not because it
    // could not be opened.
    EXPECT_EQ(preferences.integer("level"), 1);
    EXPECT_EQ(logLines("not a file of ours").size(), 1);
    EXPECT_TRUE(preferences.applyDurably("level", 0));
    EXPECT_TRUE(logLines("Could not keep").isEmpty());
    struct stat status{};
    ASSERT_EQ(::stat(QFile::encodeName(file + ".reserve"), &status), 0);
    EXPECT_EQ(status.st_uid, ::geteuid());
    // The mask drops the bits for the file type, which st_mode holds as well.
    EXPECT_EQ(status.st_mode & ALLPERMS, 0600U);
}

TEST(ReservedFile, ReadsNoMoreThanARecordCanHold)
{
    // A room far larger than we make, whose header claims a whole record larger than any we write.
    const QString path = inHome("reserved");
    const qsizetype length = 2 * ReservedFile::maxRecordSize;
    // The four zero bytes are a count of no bases, so all the rest is taken as changes.
    QByteArray payload(4, '\0');
    payload += QByteArray(length - 4, 'x');
    QByteArray slot = QByteArray("VYR-RESERVED-2\n").leftJustified(16, '\0');
    slot += QByteArray("\x01\0\0\0\0\0\0\0", 8) + QByteArray(8, '\0');
    qToLittleEndian(quint64(length), slot.data() + 24);
    // Name, length and checksum are all right, so nothing but the limit on the size can make the
    // reader refuse the record.
    slot += QCryptographicHash::hash(slot + payload, QCryptographicHash::Sha256) + payload;
    // Four times the length makes each half twice as long as the record, so the claimed length
    // does not run past its half.
    writeFile(path, slot.leftJustified(4 * length, '\0'));
    EXPECT_TRUE(ReservedFile(path).read().isEmpty());
}

TEST(ReservedFile, WritesNoRecordThatItWouldNotRead)
{
    const QString path = inHome("reserved");
    ReservedFile reserved(path);
    ASSERT_EQ(reserved.reserve(ReservedFile::maxRecordSize), std::nullopt);
    const QList<QByteArray> bases{ReservedFile::digestOf("a state")};
    // Around the largest record, and up to the end of the room's last page.
    for (const qsizetype size :
         {ReservedFile::maxRecordSize - 1, ReservedFile::maxRecordSize, ReservedFile::maxRecordSize + 1,
          ReservedFile::maxRecordSize + 2048, reserved.capacity()}) {
        SCOPED_TRACE(size);
        // Takes off 4 bytes for the count and 32 for the one digest, so that the record as a whole
        // has the wanted size. The line below checks that sum.
        const ReservedFile::Record record{.changes = QByteArray(size - 4 - 32, 'x'), .bases = bases};
        ASSERT_EQ(ReservedFile::recordSize(record), size);
        const Failure failure = reserved.write(record);
        // Works both ways: a write that reports success must be readable by a fresh object, and
        // one that fails must leave nothing that reads as this record.
        EXPECT_EQ(!failure, ReservedFile(path).read().changes == record.changes);
        EXPECT_EQ(!failure, size <= ReservedFile::maxRecordSize);
        std::ignore = reserved.clear();
    }
}

TEST(FileSecretBackend, AChangeThatAFullDiskKeepsOutOfTheFileIsKeptBesideItUntilTheFileTakesIt)
{
    const SmallDisk disk(inHome("disk"));
    if (!disk.isMounted()) {
        GTEST_SKIP() << "Needs a mount namespace";
    }
    const QString file = inHome("disk/secrets.json");
    constexpr auto never = SecretBackend::Prompt::never;
    auto backend = std::make_unique<FileSecretBackend>(file);
    // store() gives 0 for success, so the sum checks both calls at once.
    ASSERT_EQ(backend->store("server.token", "old", never) + backend->store("device.A", "a", never), 0);
    const QByteArray before = readFile(file);

    disk.fill();
    // An empty text removes the entry, so the record has to carry a removal as well as a new
    // value.
    EXPECT_EQ(backend->store("server.token", "new", never) + backend->store("device.A", "", never), 0);
    EXPECT_EQ(readFile(file), before);
    const QByteArray keptOverOld = readFile(file + ".reserve");
    backend = std::make_unique<FileSecretBackend>(file);
    // The kept changes are laid over the file while reading: the token is new, and device.A is
    // gone although the file still lists it.
    EXPECT_EQ(backend->read(never).values, (QMap<QString, QString>{{"server.token", "new"}}));
    EXPECT_EQ(readFile(file), before);

    // The next reading moves them into the file, and the room's loss brings back no revoked secret.
    disk.makeRoom();
    backend = std::make_unique<FileSecretBackend>(file);
    EXPECT_EQ(backend->read(never).values, (QMap<QString, QString>{{"server.token", "new"}}));
    EXPECT_EQ(Json::parse(readFile(file)), json("{'server.token':'new'}"));
    QFile::remove(file + ".reserve");
    EXPECT_EQ(FileSecretBackend(file).read(never).values, (QMap<QString, QString>{{"server.token", "new"}}));

    // A record older than the file, as a kill between the two leaves it, does not stand over the file.
    EXPECT_EQ(FileSecretBackend(file).store("server.token", "newer", never), 0);
    // The old record is whole but was made over the file with the "old" token, and so may not undo
    // "newer".
    writeFile(file + ".reserve", keptOverOld);
    EXPECT_EQ(FileSecretBackend(file).read(never).values, (QMap<QString, QString>{{"server.token", "newer"}}));
    EXPECT_EQ(Json::parse(readFile(file)), json("{'server.token':'newer'}"));
}

TEST(FileSecretBackend, AChangeKeptOnAFullDiskReachesTheFileOnceThereIsRoomWithoutAnotherWrite)
{
    const SmallDisk disk(inHome("disk"));
    if (!disk.isMounted()) {
        GTEST_SKIP() << "Needs a mount namespace";
    }
    const QString file = inHome("disk/secrets.json");
    SecretStore &store = SecretStore::shared();
    // The store is shared by the whole program, so it has to be pointed at this disk's file first.
    store.open(std::make_unique<FileSecretBackend>(file));
    ASSERT_EQ(QCoro::waitFor(store.store("server.token", "old")), 0);

    disk.fill();
    // Reports success since the change is safe beside the file, which still has the old token.
    EXPECT_EQ(QCoro::waitFor(store.store("server.token", "new")), 0);
    EXPECT_EQ(Json::parse(readFile(file)), json("{'server.token':'old'}"));

    disk.makeRoom();
    // No store() or read() comes in between, so the move into the file has to be started by the
    // store itself.
    EXPECT_TRUE(waitUntil([&] { return Json::parse(readFile(file)) == json("{'server.token':'new'}"); }));
    // Cleaned up, the room can bring back no revoked token.
    QFile::remove(file + ".reserve");
    EXPECT_EQ(FileSecretBackend(file).read(SecretBackend::Prompt::never).values["server.token"], "new");
}

TEST(FileSecretBackend, StoresOwnerOnlyAndNeverWritesOverAnUnreadableFile)
{
    const QString file = inHome("data/secrets.json");
    FileSecretBackend backend(file);
    constexpr auto never = SecretBackend::Prompt::never;
    // Storing "a" and then an empty text for it leaves "b" alone in the file.
    EXPECT_EQ(backend.store("a", "1", never) + backend.store("b", "2", never) + backend.store("a", "", never), 0);
    EXPECT_EQ(Json::parse(readFile(file)), json("{'b':'2'}"));
    EXPECT_EQ(permissionsOf(file), 0600U);
    EXPECT_EQ(permissionsOf(inHome("data")), 0700U);

    writeFile(file, R"({"b":"2",)");
    EXPECT_FALSE(backend.read(never).isComplete);
    // Writing now would drop the entries that could not be parsed, so the change is refused and
    // the damaged bytes stay for someone to recover.
    EXPECT_NE(backend.store("c", "3", never), 0);
    EXPECT_EQ(readFile(file), R"({"b":"2",)");
}

TEST(Host, ReadsTheKernelsTables)
{
    // The first eight numbers add up to 100. The last two are guest times, which the kernel has
    // already counted in the first two. Idle 70 and I/O wait 10 are not busy, which leaves 20. The
    // line for cpu0 must not be added.
    const auto times = Host::parseCpuTimes("cpu  10 1 5 70 10 1 2 1 7 7\ncpu0 1 1 1 1 1 1 1 1\n");
    ASSERT_TRUE(times);
    EXPECT_EQ(times->total, 100U);
    EXPECT_EQ(times->busy, 20U);

    const auto memory = Host::parseMemory("MemTotal:  16 kB\nMemFree:  1 kB\nMemAvailable:   4 kB\n");
    ASSERT_TRUE(memory);
    // 16 kB less the 4 available make 12. Counting from MemFree would give 15, as it leaves out
    // memory that can be reclaimed.
    EXPECT_EQ(memory->totalBytes - memory->availableBytes, 12 * 1024);

    // docker0 has a destination of its own, and the mask of tun0 covers only half of all
    // addresses, so neither is a default route. Of the two that are, eth0 wins with metric 100
    // over 600, although wlan0 comes first.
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
    // The line break and the escape character each become a space, so the text stays on one line
    // and cannot steer a terminal. Other characters outside ASCII are kept.
    EXPECT_EQ(logLines("forged"), QStringList{"GET /x [Audit] ✅ forged [2K"});
}
