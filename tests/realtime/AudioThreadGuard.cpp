/*
 * Replaces the C allocator, the global operator new and delete, and pthread_mutex_lock for the
 * whole executable, and forwards each call to the real implementation. On the way it raises a
 * per-thread counter, but only while a ScopedAudioThreadGuard is watching that thread. The C++
 * operators go through malloc, aligned_alloc and free, so one new or delete counts once.
 */
#include "AudioThreadGuard.h"

#include <cstddef>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

extern "C"
{
// The entry points of glibc's own allocator. Calling malloc from its replacement would recurse,
// and looking it up with dlsym could allocate and end up back here.
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);
}

namespace
{
// Plain thread-locals in the executable live in static TLS: reading them never allocates.
thread_local bool watching = false;
thread_local int allocations = 0;
thread_local int frees = 0;
thread_local int locks = 0;

void noteAllocation() noexcept
{
    if (watching)
        ++allocations;
}

void noteFree (void* p) noexcept
{
    // Freeing null does nothing, so it is not held against the thread.
    if (watching && p != nullptr)
        ++frees;
}
} // namespace

namespace kelvo::test
{
ScopedAudioThreadGuard::ScopedAudioThreadGuard()
{
    // Guards must not be nested on one thread: an inner one would clear the counts of the outer
    // and, when it ends, stop the watching for both.
    allocations = frees = locks = 0;
    watching = true;
}

ScopedAudioThreadGuard::~ScopedAudioThreadGuard()
{
    watching = false;
}

AudioThreadViolations ScopedAudioThreadGuard::violations() const
{
    return { allocations, frees, locks };
}
} // namespace kelvo::test

extern "C"
{
void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* p, size_t size)
{
    // Counts as one allocation whether the block grows, shrinks or stays where it is.
    noteAllocation();
    return __libc_realloc (p, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* memalign (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** out, size_t alignment, size_t size)
{
    noteAllocation();
    *out = __libc_memalign (alignment, size);
    return *out != nullptr ? 0 : 12; // ENOMEM
}

void free (void* p)
{
    noteFree (p);
    __libc_free (p);
}

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using LockFunction = int (*) (pthread_mutex_t*);
    // Looks up the next definition after this one, once, and keeps it for later calls.
    static const auto real = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    // Counted before the lock is tried, so an uncontended lock is reported too.
    if (watching)
        ++locks;
    return real (mutex);
}
}

void* operator new (std::size_t size)
{
    // malloc may return null for zero bytes, but new has to return a valid pointer, so at least
    // one byte is requested.
    if (void* p = malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    return operator new (size);
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return malloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return malloc (size == 0 ? 1 : size);
}

void* operator new (std::size_t size, std::align_val_t alignment)
{
    if (void* p = aligned_alloc (static_cast<size_t> (alignment), size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return operator new (size, alignment);
}

// Memory from the aligned forms goes back through free as well, which glibc allows for memalign.
void operator delete (void* p) noexcept { free (p); }
void operator delete[] (void* p) noexcept { free (p); }
void operator delete (void* p, std::size_t) noexcept { free (p); }
void operator delete[] (void* p, std::size_t) noexcept { free (p); }
void operator delete (void* p, std::align_val_t) noexcept { free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { free (p); }
