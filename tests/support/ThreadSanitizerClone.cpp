// Compiled into each test program of the ThreadSanitizer build only.
//
// QProcess starts its children with clone(CLONE_VM | CLONE_VFORK): the child runs in the
// parent's memory, on the calling thread's sanitizer state, until its exec. ThreadSanitizer's
// clone interceptor models every clone as a fork, so the child's half of that model (undoing
// the parent's fork guard, then ignoring everything from there to the exec, since the parent has
// threads) lands on the parent thread's own state, which it never undoes. After the first
// process start, that thread's locks and atomics are ignored (a process of one thread then
// reports hand-overs it ordered), or all its accesses are (with other threads alive: races
// through it go unreported). Here such a clone becomes a real fork, which the interceptor
// models soundly: the child gets a copy of memory and the parent does not wait for its exec.
// QProcess learns whether the exec succeeded through a pipe either way.
#include <cstdarg>

#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

extern "C" int clone(int (*function)(void*), void* stack, int flags, void* argument, ...) {
    // The optional arguments, read whatever the flags, as glibc's own wrapper does.
    va_list rest;
    va_start(rest, argument);
    pid_t* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    pid_t* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    // The sanitizer's interceptor, which calls glibc's.
    static const auto next = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    constexpr int vfork = CLONE_VM | CLONE_VFORK;
    if ((flags & vfork) == vfork)
        flags &= ~vfork;
    return next(function, stack, flags, argument, parentTid, tls, childTid);
}
