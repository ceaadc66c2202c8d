// Compiled into each test program of the ThreadSanitizer build only.
//
// QProcess starts its children with clone(CLONE_VM | CLONE_VFORK): until its exec the child
// runs in the parent's memory, on the starting thread's sanitizer state. ThreadSanitizer's
// clone interceptor models every clone as a fork, so the child's half of that model lands on
// the parent thread's state and is never undone. In a program of one thread the fork guard is
// taken back twice, and from then on the thread's locks and atomics are ignored: hand-overs it
// orders are reported. With other threads alive the child's "ignore everything until the
// exec" stays on: races through that thread go unreported. Here such a clone becomes a plain
// fork (a copy of memory, no waiting for the exec), which the interceptor models soundly;
// QProcess learns of a failed exec through a pipe either way.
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
