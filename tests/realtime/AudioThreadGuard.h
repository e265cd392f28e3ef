#pragma once

// Watches the calling thread for heap use and mutex locks while a guard is alive. The test
// executable replaces malloc, free, operator new/delete and pthread_mutex_lock to report them.
namespace kelvo::test
{
struct AudioThreadViolations
{
    int allocations = 0;
    int frees = 0;
    int locks = 0;

    bool any() const { return allocations + frees + locks > 0; }
};

class ScopedAudioThreadGuard
{
public:
    ScopedAudioThreadGuard();
    ~ScopedAudioThreadGuard();

    // What happened on this thread since the guard was made.
    AudioThreadViolations violations() const;

    ScopedAudioThreadGuard (const ScopedAudioThreadGuard&) = delete;
    ScopedAudioThreadGuard& operator= (const ScopedAudioThreadGuard&) = delete;
};
} // namespace kelvo::test
