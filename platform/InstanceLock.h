#pragma once

#include "platform/FileDescriptor.h"

#include <QString>

/// Keeps a second instance away from a data folder. The kernel drops the lock however the process ends.
class InstanceLock
{
public:
    explicit InstanceLock(const QString &folder);

    [[nodiscard]] bool isHeldByAnother() const { return m_heldByAnother; }

private:
    FileDescriptor m_file;
    bool m_heldByAnother = false;
};
