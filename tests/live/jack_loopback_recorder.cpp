// A JACK client that plays a stereo signal into another client's inputs and records that client's
// outputs in the same process callback, so the recording is sample-locked to what was played:
// no resampling, no clock drift, and a fixed loop latency that depends only on the graph order.
//
// Usage: kelvo_jack_recorder --signal IN.f32 --output REC.f32 [--target CLIENT] [--rate HZ]
//                            [--pre-roll FRAMES] [--tail FRAMES] [--timeout SECONDS]
//
// IN.f32 and REC.f32 are raw interleaved stereo 32-bit floats in the machine's byte order.
// The recording starts with the first frame played (the pre-roll of silence) and is pre-roll +
// signal + tail frames long. The server is the one JACK_DEFAULT_SERVER names; it is never started.
//
// Exit status: 0 recorded, 2 recorded but the server reported xruns (the recording may have
// gaps), 1 anything else.

#include "RawFloatFile.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Main loads the signal, pads it with silence and hands it through one shared Loopback object to
// the JACK callbacks. The client is activated first with nothing playing, then wired to the
// target, and only then armed, so the first frame played already has a complete path. The process
// callback plays and captures until every frame is done, while main polls flags for completion,
// server loss or timeout. The output file is written only after a complete run.
constexpr int numChannels = 2;

// Shared by main and JACK's threads without locks, so the atomics carry the hand-over. Main fills
// the plain members before activation and reads the recording only after it has seen finished.
struct Loopback
{
    jack_client_t* client = nullptr;
    jack_port_t* outs[numChannels] {};
    jack_port_t* ins[numChannels] {};

    // Both buffers are interleaved and sized before activation: the callback only copies.
    std::vector<float> play;
    std::vector<float> recording;
    size_t totalFrames = 0;
    std::atomic<size_t> position { 0 }; // written by the process thread only

    // Set once by main after the connections are made; until then the process callback outputs
    // silence and position stays at 0.
    std::atomic<bool> armed { false };
    // Set by the process callback after the last frame is copied. From then on neither position
    // nor the recording is written again.
    std::atomic<bool> finished { false };
    std::atomic<bool> serverGone { false };
    std::atomic<int> xruns { 0 };
    // Counts only the xruns between arming and finishing; this is the number that decides between
    // exit status 0 and 2.
    std::atomic<int> armedXruns { 0 };
};

// Runs once per JACK period on the realtime thread, so it must not allocate, lock or do file I/O.
int process (jack_nframes_t frames, void* arg)
{
    auto& loop = *static_cast<Loopback*> (arg);

    float* out[numChannels];
    const float* in[numChannels];
    for (int c = 0; c < numChannels; ++c)
    {
        out[c] = static_cast<float*> (jack_port_get_buffer (loop.outs[c], frames));
        in[c] = static_cast<const float*> (jack_port_get_buffer (loop.ins[c], frames));
    }

    size_t done = 0;
    if (loop.armed.load (std::memory_order_acquire) && ! loop.finished.load (std::memory_order_relaxed))
    {
        const size_t position = loop.position.load (std::memory_order_relaxed);
        // The last period is usually partial. With 72000 total frames and a period of 1024, 70
        // full cycles reach 71680, so the next one copies 320 frames and the other 704 are
        // silenced below.
        done = std::min<size_t> (frames, loop.totalFrames - position);
        const float* source = loop.play.data() + position * numChannels;
        float* destination = loop.recording.data() + position * numChannels;

        // JACK buffers hold one channel each while ours are interleaved: frame 5 of channel 1 is
        // at index 5 * 2 + 1 = 11, counted from the current position.
        for (size_t i = 0; i < done; ++i)
            for (int c = 0; c < numChannels; ++c)
            {
                out[c][i] = source[i * numChannels + c];
                destination[i * numChannels + c] = in[c][i];
            }

        loop.position.store (position + done, std::memory_order_relaxed);
        // The release store pairs with main's acquire load, so the samples copied above are
        // visible to main once it sees the flag.
        if (position + done >= loop.totalFrames)
            loop.finished.store (true, std::memory_order_release);
    }

    // JACK does not clear output buffers, so whatever was not filled must be zeroed. Before arming
    // and after finishing, done is 0 and the whole period becomes silence.
    for (int c = 0; c < numChannels; ++c)
        std::memset (out[c] + done, 0, (frames - done) * sizeof (float));

    return 0;
}

int onXrun (void* arg)
{
    auto& loop = *static_cast<Loopback*> (arg);
    loop.xruns.fetch_add (1);
    if (loop.armed.load() && ! loop.finished.load())
        loop.armedXruns.fetch_add (1);
    return 0;
}

void onShutdown (void* arg)
{
    // Only raises a flag, because little is allowed in a shutdown callback; main's wait loop
    // notices it and does the reporting.
    static_cast<Loopback*> (arg)->serverGone.store (true);
}

// The recorder must be the only source feeding the target, or the recording is not of our signal
// alone: the app connects itself to the system capture ports when it opens.
bool connectLoop (jack_client_t* client, jack_port_t* const* outs, jack_port_t* const* ins, const std::string& target)
{
    for (int c = 0; c < numChannels; ++c)
    {
        // Port numbers start at 1, so channel 0 of the default target is "Kelvo:in_1".
        const std::string targetIn = target + ":in_" + std::to_string (c + 1);
        const std::string targetOut = target + ":out_" + std::to_string (c + 1);

        jack_port_t* targetInPort = jack_port_by_name (client, targetIn.c_str());
        if (targetInPort == nullptr || jack_port_by_name (client, targetOut.c_str()) == nullptr)
        {
            std::fprintf (stderr, "recorder: no ports %s / %s on the server\n", targetIn.c_str(), targetOut.c_str());
            return false;
        }

        // The result is null when nothing is connected. Otherwise it is a null-terminated array
        // that the caller must release with jack_free.
        if (const char** sources = jack_port_get_all_connections (client, targetInPort))
        {
            for (const char** s = sources; *s != nullptr; ++s)
                if (jack_disconnect (client, *s, targetIn.c_str()) != 0)
                    std::fprintf (stderr, "recorder: could not disconnect %s from %s\n", *s, targetIn.c_str());
            jack_free (sources);
        }

        // Asking JACK for our own port names keeps this working if the server gave the client a
        // different name because the requested one was taken.
        if (jack_connect (client, jack_port_name (outs[c]), targetIn.c_str()) != 0
            || jack_connect (client, targetOut.c_str(), jack_port_name (ins[c])) != 0)
        {
            std::fprintf (stderr, "recorder: could not connect to %s\n", target.c_str());
            return false;
        }
    }
    return true;
}

long numberOption (const char* name, const char* text)
{
    char* end = nullptr;
    const long value = std::strtol (text, &end, 10);
    // Rejects text without digits, trailing characters such as the k in "48k", and negatives,
    // which would turn huge when the frame counts are cast to size_t. Zero is accepted.
    if (end == text || *end != '\0' || value < 0)
    {
        std::fprintf (stderr, "recorder: %s needs a whole number, not '%s'\n", name, text);
        std::exit (1);
    }
    return value;
}
} // namespace

int main (int argc, char** argv)
{
    std::string signalPath, outputPath, target = "Kelvo";
    long rate = 48000, preRoll = 9600, tail = 14400, timeoutSeconds = 30;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
        {
            std::fprintf (stderr, "recorder: %s needs a value\n", arg.c_str());
            return 1;
        }
        const char* value = argv[++i];
        if (arg == "--signal")
            signalPath = value;
        else if (arg == "--output")
            outputPath = value;
        else if (arg == "--target")
            target = value;
        else if (arg == "--rate")
            rate = numberOption ("--rate", value);
        else if (arg == "--pre-roll")
            preRoll = numberOption ("--pre-roll", value);
        else if (arg == "--tail")
            tail = numberOption ("--tail", value);
        else if (arg == "--timeout")
            timeoutSeconds = numberOption ("--timeout", value);
        else
        {
            std::fprintf (stderr, "recorder: unknown option %s\n", arg.c_str());
            return 1;
        }
    }
    if (signalPath.empty() || outputPath.empty())
    {
        std::fprintf (stderr, "usage: %s --signal IN.f32 --output REC.f32 [--target CLIENT] [--rate HZ] "
                              "[--pre-roll FRAMES] [--tail FRAMES] [--timeout SECONDS]\n",
                      argv[0]);
        return 1;
    }

    Loopback loop;
    std::vector<float> signal;
    if (! readRawFloats (signalPath, numChannels, signal))
    {
        std::fprintf (stderr, "recorder: cannot read %s as interleaved stereo float\n", signalPath.c_str());
        return 1;
    }
    const size_t signalFrames = signal.size() / numChannels;
    loop.totalFrames = static_cast<size_t> (preRoll) + signalFrames + static_cast<size_t> (tail);
    loop.play.assign (loop.totalFrames * numChannels, 0.0f);
    std::copy (signal.begin(), signal.end(), loop.play.begin() + preRoll * numChannels);
    loop.recording.assign (loop.totalFrames * numChannels, 0.0f);

    jack_status_t status {};
    loop.client = jack_client_open ("kelvo-live-recorder", JackNoStartServer, &status);
    if (loop.client == nullptr)
    {
        std::fprintf (stderr, "recorder: no JACK server to connect to (status 0x%x)\n", static_cast<unsigned> (status));
        return 1;
    }

    const auto serverRate = jack_get_sample_rate (loop.client);
    if (static_cast<long> (serverRate) != rate)
    {
        std::fprintf (stderr, "recorder: the server runs at %u Hz, the signal is at %ld Hz\n", serverRate, rate);
        jack_client_close (loop.client);
        return 1;
    }

    for (int c = 0; c < numChannels; ++c)
    {
        const std::string n = std::to_string (c + 1);
        loop.outs[c] = jack_port_register (loop.client, ("out_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        loop.ins[c] = jack_port_register (loop.client, ("in_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        if (loop.outs[c] == nullptr || loop.ins[c] == nullptr)
        {
            std::fprintf (stderr, "recorder: could not register ports\n");
            jack_client_close (loop.client);
            return 1;
        }
    }

    jack_set_process_callback (loop.client, process, &loop);
    jack_set_xrun_callback (loop.client, onXrun, &loop);
    jack_on_shutdown (loop.client, onShutdown, &loop);

    if (jack_activate (loop.client) != 0)
    {
        std::fprintf (stderr, "recorder: could not activate the client\n");
        jack_client_close (loop.client);
        return 1;
    }

    if (! connectLoop (loop.client, loop.outs, loop.ins, target))
    {
        jack_client_close (loop.client);
        return 1;
    }

    // Connections are in the graph once jack_connect returns; playing starts on the next cycle.
    loop.armed.store (true, std::memory_order_release);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (timeoutSeconds);
    while (! loop.finished.load (std::memory_order_acquire) && ! loop.serverGone.load()
           && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));

    const bool finished = loop.finished.load (std::memory_order_acquire);
    const auto period = jack_get_buffer_size (loop.client);
    if (! loop.serverGone.load())
    {
        jack_deactivate (loop.client);
        jack_client_close (loop.client);
    }

    if (! finished)
    {
        std::fprintf (stderr, "recorder: %s after %zu of %zu frames\n",
                      loop.serverGone.load() ? "the JACK server went away" : "timed out", loop.position.load(), loop.totalFrames);
        return 1;
    }

    if (! writeRawFloats (outputPath, loop.recording))
    {
        std::fprintf (stderr, "recorder: cannot write %s\n", outputPath.c_str());
        return 1;
    }

    std::printf ("recorded %zu frames (pre-roll %ld, signal %zu, tail %ld) at %u Hz, period %u, xruns while recording %d\n",
                 loop.totalFrames, preRoll, signalFrames, tail, serverRate, period, loop.armedXruns.load());
    return loop.armedXruns.load() > 0 ? 2 : 0;
}
