#include "render/input/OggPacketInput.h"

#include <cstdio>

namespace kelvo::render
{
namespace
{
// Consecutive decoder errors after which no more audio is expected from the file.
constexpr int maxErrorsInARow = 64;
} // namespace

int seekOggStream (void* stream, juce::int64 offset, int whence)
{
    auto& in = *static_cast<juce::InputStream*> (stream);
    juce::int64 base = 0;
    if (whence == SEEK_CUR)
        base = in.getPosition();
    else if (whence == SEEK_END)
        base = in.getTotalLength();
    const auto target = base + offset;
    if (target < 0 || target > in.getTotalLength())
        return -1;
    return in.setPosition (target) ? 0 : -1;
}

void OggPacketInput::checkPages (const juce::File& file)
{
    pageCheck = checkOggPages (file);
    cutShort = pageCheck.cut;
    damageSkipped = pageCheck.damaged;
    if (pageCheck.endPositionDamaged)
        lengthNote = "the position its last page gives for the end of the audio (" + std::to_string (pageCheck.damagedEndPosition)
                     + ") is damaged";
}

std::unique_ptr<OverlaidStream> OggPacketInput::openRepairedStream (const juce::File& file) const
{
    return std::make_unique<OverlaidStream> (file, pageCheck.lastPageStart, pageCheck.repairedLastPage);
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
            damageSkipped = damageSkipped || ! holesMarkLinks;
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
