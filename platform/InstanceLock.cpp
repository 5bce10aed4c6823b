#include "platform/InstanceLock.h"

#include "platform/Files.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

InstanceLock::InstanceLock(const QString &folder)
{
    Files::makePrivateFolder(folder);
    m_file = FileDescriptor(::open(QFile::encodeName(folder + "/instance.lock"), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    m_heldByAnother = m_file.isOpen() && ::flock(m_file.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}
