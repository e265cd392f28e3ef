#pragma once

// For the four-lane helpers of the inner loops. A call there costs more than its own few
// instructions: every SSE register is caller-saved, so the loop's state and constants would go
// through memory around it, and the compiler stops inlining once a loop grows large.
#define KELVO_FORCE_INLINE inline __attribute__ ((always_inline))
