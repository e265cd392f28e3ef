#include "render/input/OggPacketInput.h"

#include "render/input/OggPages.h"

namespace kelvo::render
{
namespace
{
// Consecutive decoder errors after which no more audio is expected from the file.
constexpr int maxErrorsInARow = 64;
} // namespace

void OggPacketInput::checkPages (const juce::File& file)
{
    const auto pages = checkOggPages (file);
    cutShort = pages.cut;
    damageSkipped = pages.damaged;
}

bool OggPacketInput::decodeMore()
{
    int errorsInARow = 0;
    while (! ended)
    {
        int link = 0;
        const long got = readPacket (link);
        if (got < 0 && isHole (got) && ++errorsInARow < maxErrorsInARow)
        {
            // What follows is decoded; nothing fills the gap.
            damageSkipped = true;
            continue;
        }
        if (got <= 0)
        {
            // Zero is the end of the stream; an error, the end of what can be decoded.
            cutShort = cutShort || got < 0;
            ended = true;
            break;
        }
        if (! takePacket (got, link))
        {
            ended = true;
            break;
        }
        return true;
    }
    return false;
}
} // namespace kelvo::render
