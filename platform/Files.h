#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ctime>
#include <optional>

struct stat;

/// Whether two times of a file's status are the same to the nanosecond.
[[nodiscard]] inline bool operator==(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

/// The description of what went wrong, or nothing when the operation succeeded.
using Failure = std::optional<QString>;

/// `value` is meaningful only when there is no `failure`.
template<typename T>
struct Result {
    T value{};
    Failure failure{};
};

/// Blocking file operations that survive a crash.
namespace Files {

enum class Access { OwnerOnly, Default };

/// The description of the current `errno`.
[[nodiscard]] QString lastError();

/// Creates the folder if needed and restricts it to its owner.
Failure makePrivateFolder(const QString &path);

[[nodiscard]] Result<QByteArray> read(const QString &path);
/// Writes all of `bytes` where the descriptor stands, however many calls it takes.
[[nodiscard]] bool writeAll(int descriptor, QByteArrayView bytes);

/// Replaces the file through a flushed temporary file: readers see the old content or the new, never a mix, and
/// a failure leaves the old. A link is followed, and with `Access::Default` an existing file keeps its mode.
[[nodiscard]] Failure writeAtomically(const QString &path, const QByteArray &content, Access access);
/// The same for the entry `name` of an open folder (O_PATH will do), except that a link is refused.
[[nodiscard]] Failure writeAtomically(int folder, const QByteArray &name, const QByteArray &content, Access access);
/// The same, and `written` is given the status of the new file as it was written; `isSealed` tells whether its
/// modification time was set just before the clock's. No later change of the content, however soon it comes, can
/// then leave that time as it is, where file systems that stamp at the clock tick leave size and times alike.
[[nodiscard]] Failure writeAtomically(const QString &path, const QByteArray &content, Access access,
                                      struct stat &written, bool &isSealed);

/// A new name of the kind that writeAtomically() gives its temporary files: a random part and a check value computed
/// from it, which no name that a person makes up passes.
[[nodiscard]] QByteArray temporaryName();

/// Removes the temporary files that writes cut short by a crash left in the folder and those below it, and nothing
/// else: only regular files of ours that carry the mark, and not those of the writes under way. It stays on the
/// folder's file system and follows no link below it. With anonymous files (O_TMPFILE) only a crash between a write's
/// end and its rename leaves one.
void removeLeftovers(const QString &folder);
/// Runs removeLeftovers() over the folders in turn, on a thread of its own that nobody waits for: a quit is never
/// held by it, and ends it wherever it is.
void startRemovingLeftovers(const QStringList &folders);

/// Appends whole lines to an owner-only file, all of them or none.
/// An unfinished last line, as a crash leaves it, is ended first.
[[nodiscard]] Failure appendLines(const QString &path, QByteArray lines);

} // namespace Files
