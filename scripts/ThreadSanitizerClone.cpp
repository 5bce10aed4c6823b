// Linked into the programs of a ThreadSanitizer build only.
//
// ThreadSanitizer takes every clone() for a fork. When the child shares the parent's memory, as in the vfork-like
// clone with which Qt 6.4 starts a child process, the child's bookkeeping overwrites the parent's, and the parent
// aborts in a check of the sanitizer. Without the shared memory the clone is the fork that the sanitizer expects; the
// child only executes the new program, and the parent still waits for that, so nothing is lost but the speed of vfork.

#include <sched.h>

#include <cstdarg>

extern "C" int __interceptor_clone(int (*function)(void *), void *stack, int flags, void *argument, int *parentTid,
                                   void *tls, pid_t *childTid);

extern "C" int clone(int (*function)(void *), void *stack, int flags, void *argument, ...) noexcept
{
    va_list rest;
    va_start(rest, argument);
    auto *parentTid = va_arg(rest, int *);
    auto *tls = va_arg(rest, void *);
    auto *childTid = va_arg(rest, pid_t *);
    va_end(rest);
    const bool isVfork = (flags & (CLONE_VM | CLONE_VFORK | CLONE_SIGHAND | CLONE_THREAD)) == (CLONE_VM | CLONE_VFORK);
    return __interceptor_clone(function, stack, isVfork ? flags & ~CLONE_VM : flags, argument, parentTid, tls,
                               childTid);
}
