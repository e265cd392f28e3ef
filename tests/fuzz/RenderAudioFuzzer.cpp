// Feeds arbitrary bytes to kelvo-render as its INPUT: format detection, header checks, decoding
// (WAV, AIFF, FLAC, MP3, Ogg Vorbis, Ogg Opus) and the first chunk of the render itself, exactly
// as the tool runs them.
#include "render/Progress.h"
#include "render/Render.h"
#include "render/RenderRequest.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdlib>
#include <unistd.h>

namespace
{
struct Fixture
{
    juce::ScopedJuceInitialiser_GUI juce;
    // In memory where the system has it: a completed render syncs its files.
    juce::File folder = (juce::File ("/dev/shm").isDirectory() ? juce::File ("/dev/shm")
                                                               : juce::File::getSpecialLocation (juce::File::tempDirectory))
                            .getChildFile ("kelvo-render-audio-fuzz-" + juce::String (getpid()));
    Fixture() { folder.createDirectory(); }
};

// Kept alive until the process ends, as in the state fuzzers.
Fixture& fixture()
{
    static auto* f = new Fixture();
    return *f;
}

// Stops the render once its first chunk is written: a small file can hold hours of FLAC
// silence, and the later chunks take the same path as the first.
class StopAfterFirstChunk final : public kelvo::render::Reporter
{
public:
    explicit StopAfterFirstChunk (std::atomic<bool>& c) : cancel (c) {}
    void progress (long long done, long long, double, double) override
    {
        if (done > 0)
            cancel = true;
    }

private:
    std::atomic<bool>& cancel;
};

} // namespace

// libFuzzer's entry point, which it declares nowhere.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& f = fixture();
    const auto input = f.folder.getChildFile ("in");
    const auto output = f.folder.getChildFile ("out.wav");
    if (! input.replaceWithData (data, size))
        return 0;

    kelvo::render::RenderRequest options;
    options.input = input.getFullPathName().toStdString();
    options.output = output.getFullPathName().toStdString();
    options.quiet = true;

    std::atomic<bool> cancel { false };
    StopAfterFirstChunk reporter (cancel);
    const auto result = kelvo::render::render (options, reporter, &cancel);

    if (! result.ok)
    {
        // A refusal is one line that names the input (or says the render was stopped), and
        // leaves nothing under OUTPUT's name.
        if (result.error.empty() || result.error.find ('\n') != std::string::npos)
            std::abort();
        if (! result.interrupted && result.error.find ("INPUT") == std::string::npos)
            std::abort();
        if (output.exists())
            std::abort();
    }

    output.deleteFile();
    input.deleteFile();
    // Nothing else may be left in the folder: the render's temporary files included.
    if (! f.folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").isEmpty())
        std::abort();
    return 0;
}
