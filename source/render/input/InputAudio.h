#pragma once

#include "render/files/SystemNames.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <memory>
#include <string>

namespace kelvo::render
{
// What the renderer takes. A header outside these is refused before anything is allocated for it,
// so memory stays bounded by the block size and a channel count the tool can handle.
inline constexpr int maxInputChannels = 64;
inline constexpr double minInputSampleRate = 8000.0;
inline constexpr double maxInputSampleRate = 768000.0;

// INPUT's audio, read once from start to end. Only the samples the file really holds are
// delivered: a header that claims more than the file holds is not believed.
class InputAudio
{
public:
    virtual ~InputAudio() = default;

    // Reads the next `frames` (at most chunk's length) into chunk's first channels, which must be
    // `channels` many. Returns the frames really read: fewer than asked only at the end of the
    // audio. A negative result means the file is damaged inside; damage() then says how.
    virtual int read (juce::AudioBuffer<float>& chunk, int frames) = 0;

    const std::string& damage() const noexcept { return damageText; }

    // The name the reader opened the file by, kept usable as long as the reader lives.
    void keepReadable (std::unique_ptr<fs::ReadableAlias> name) { readableName = std::move (name); }

    // Set by decoders that resynchronise: a damaged stretch was passed over and reading went on
    // after it, so the audio delivered is shorter than the file's was (nothing stands in for it).
    bool skippedDamage() const noexcept { return damageSkipped; }
    // Set when the stream stops before its own end mark, for formats whose length no header states.
    bool endsCut() const noexcept { return cutShort; }
    // Why the audio stops before the file's end although nothing there is damaged (a chained
    // stream that changes the format): the render ends there with this as its warning.
    const std::string& stopsEarly() const noexcept { return stopReason; }
    // Why the length stated in the file is not believed (declaredFrames is then -1): all the audio
    // decoded is delivered, and the render says so with this.
    const std::string& lengthDamaged() const noexcept { return lengthNote; }

    int channels = 0;
    double sampleRate = 0.0;
    int bits = 0;
    bool isFloat = false;
    // The length the header states, or -1 when it does not state one (the audio is read to its end).
    long long declaredFrames = -1;
    const char* formatName = "";

private:
    std::unique_ptr<fs::ReadableAlias> readableName;

protected:
    std::string damageText;
    bool damageSkipped = false;
    bool cutShort = false;
    std::string stopReason, lengthNote;
};

// Opens INPUT as WAV, AIFF, FLAC, Ogg Vorbis, Ogg Opus, MP3, MP4/M4A/MOV (AAC, ALAC) or ADTS AAC, by its content. The error is one line naming INPUT, without the program name.
std::unique_ptr<InputAudio> openInputAudio (const juce::File&, std::string& error);

// Empty when the tool takes a file of these; otherwise what is wrong, as "its header claims …".
std::string limitsProblem (long long channels, double sampleRate);

// "INPUT 'in.wav'": how messages name the input file.
std::string describeInput (const juce::File&);
} // namespace kelvo::render
