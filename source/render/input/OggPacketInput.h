#pragma once

#include "render/input/OggPages.h"
#include "render/input/OverlaidStream.h"
#include "render/input/PacketInput.h"

#include <memory>

namespace kelvo::render
{
// The codec libraries' seek on the juce::InputStream they read (whence as for fseek): 0, or -1
// for a position outside the file, which the libraries take as a failed seek.
int seekOggStream (void* stream, juce::int64 offset, int whence);

// An Ogg codec's audio a packet at a time, read on past damage the same way for every codec:
// a hole (pages missing or damaged, a packet that does not decode) is passed over and decoding
// goes on after it, with nothing in its place; an error that is no hole, or too many holes in a
// row, ends the audio as cut short. What the page structure shows is known from the start.
class OggPacketInput : public PacketInput
{
protected:
    // The codec library's next read into its own buffer: the frames decoded, 0 at the end of the
    // stream, or a negative error code. link names the chained stream they came from.
    virtual long readPacket (int& link) = 0;
    // Whether that error code is a hole the library reads on after.
    virtual bool isHole (long error) const = 0;
    // Moves the frames just read into pending. False, with stopReason set, when the chained
    // stream they came from cannot continue this input (another channel count or rate): the
    // audio ends there.
    virtual bool takePacket (long frames, int link) = 0;

    // Takes damage, a cut end and a damaged end position from the file's pages, before the
    // decoder opens the file: it is to read the file through openRepairedStream().
    void checkPages (const juce::File&);
    // The file as the decoder reads it: with its last page's damaged end position replaced by one
    // that trims nothing, so that all the audio decoded is delivered.
    std::unique_ptr<OverlaidStream> openRepairedStream (const juce::File&) const;
    bool repeatsSerial() const noexcept { return pageCheck.serialRepeated; }

    // Set where the library reports a hole at each link of a chain it reads as a stream: pages
    // damaged or missing are then known from the page check alone.
    bool holesMarkLinks = false;

    bool decodeMore() final;

private:
    bool ended = false;
    OggPageCheck pageCheck;
};
} // namespace kelvo::render
