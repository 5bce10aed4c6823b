#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

/// Owns one POSIX file descriptor.
class FileDescriptor
{
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor)
        : m_descriptor(descriptor)
    {
    }
    FileDescriptor(FileDescriptor &&other) noexcept
        : m_descriptor(std::exchange(other.m_descriptor, -1))
    {
    }
    FileDescriptor &operator=(FileDescriptor &&other) noexcept
    {
        std::swap(m_descriptor, other.m_descriptor);
        return *this;
    }
    ~FileDescriptor() { close(); }

    [[nodiscard]] int get() const { return m_descriptor; }
    [[nodiscard]] bool isOpen() const { return m_descriptor >= 0; }

    /// Hands the descriptor to another owner.
    [[nodiscard]] int release() { return std::exchange(m_descriptor, -1); }

    /// Keeps errno, which may still tell why something else failed.
    void close()
    {
        if (isOpen()) {
            const int error = errno;
            ::close(std::exchange(m_descriptor, -1));
            errno = error;
        }
    }

private:
    int m_descriptor = -1;
};
