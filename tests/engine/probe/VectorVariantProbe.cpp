// Prints which of its builds for x86-64 vectors the loader chose for a function on this
// processor. The builds are chosen the way the engine's target_clones loops are (one resolver,
// the widest the processor has), so the name tells which of the engine's variants a run of its
// tests under an emulated processor exercised.
#include <cstdio>

__attribute__ ((target ("default"))) const char* vectorVariant()
{
    return "default";
}

__attribute__ ((target ("avx2"))) const char* vectorVariant()
{
    return "avx2";
}

__attribute__ ((target ("avx512f"))) const char* vectorVariant()
{
    return "avx512f";
}

int main()
{
    std::puts (vectorVariant());
    return 0;
}
