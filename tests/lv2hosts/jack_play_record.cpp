// Plays a signal into JACK clients' inputs and records their outputs from the same frame on, with
// two clients of our own: the player feeds every client under test, the recorder follows them.
// The graph has no loop, so JACK runs player, clients and recorder in that order within every
// cycle, and frame N of a recording is what its client made of frame N of the signal: no delay
// to guess, no drift.
//
// The signal starts on a period boundary: a plug-in that has run whole periods since it started
// then meets the signal's first frame where a file renderer meets it, at a multiple of its block.
// With --freewheel the server runs its cycles as fast as the clients allow while the signal plays
// (as a DAW's export does), so a loaded machine cannot make the recording miss a deadline.
//
// Usage: kelvo_jack_play_record IN.f32 CHANNELS [--freewheel] [--timeout S]
//            --take OUT.f32 --to PORT... --from PORT... [--take ...]
//
// IN.f32 and every OUT.f32 are raw interleaved 32-bit floats in the machine's byte order; each OUT
// holds as many frames as IN. --to names the ports one take's signal goes to (one per channel),
// --from the ports recorded (one per channel). The server is the one JACK_DEFAULT_SERVER names;
// it is never started.
//
// Exit status: 0 recorded, 2 recorded but the server reported xruns meanwhile (a recording may
// have gaps), 1 anything else.

#include "RawFloatFile.h"

#include <jack/jack.h>
#include <unistd.h>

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
// The frame the signal starts at, on the server's clock; both callbacks read it.
constexpr jack_nframes_t notYet = 0;

struct Take
{
    std::string output;
    std::vector<std::string> to, from;
    std::vector<float> recording; // interleaved, written by the recorder
};

struct Side
{
    jack_client_t* client = nullptr;
    std::vector<jack_port_t*> ports;
};

struct Session
{
    size_t channels = 0;
    size_t frames = 0;
    std::vector<float> signal; // interleaved, read by the player
    std::vector<Take> takes;
    Side player, recorder; // the recorder has channels ports per take, take by take

    std::atomic<bool> armed { false };
    jack_nframes_t lead = 0; // how far ahead of the cycle that sees armed the signal starts
    std::atomic<jack_nframes_t> start { notYet };
    std::atomic<size_t> recorded { 0 };
    std::atomic<int> xruns { 0 };
    std::atomic<bool> serverGone { false };
};

// The part of a cycle [cycleStart, cycleStart + length) that falls inside the signal's frames,
// as an offset into the cycle and one into the signal. JACK's frame counter wraps; the
// differences below are taken in its own unsigned arithmetic, so the wrap does no harm.
struct Overlap
{
    size_t cycleOffset = 0, signalOffset = 0, length = 0;
};

Overlap overlapOf (jack_nframes_t start, jack_nframes_t cycleStart, jack_nframes_t length, size_t frames)
{
    Overlap overlap;
    const auto ahead = static_cast<jack_nframes_t> (start - cycleStart); // signal starts this many frames into the cycle
    if (ahead < length)
    {
        overlap.cycleOffset = ahead;
        overlap.length = std::min<size_t> (length - ahead, frames);
        return overlap;
    }
    const auto since = static_cast<jack_nframes_t> (cycleStart - start); // the cycle starts this far into the signal
    if (since < frames)
    {
        overlap.signalOffset = since;
        overlap.length = std::min<size_t> (length, frames - since);
    }
    return overlap;
}

int play (jack_nframes_t length, void* arg)
{
    auto& s = *static_cast<Session*> (arg);
    const auto cycleStart = jack_last_frame_time (s.player.client);
    auto start = s.start.load (std::memory_order_acquire);
    if (start == notYet && s.armed.load (std::memory_order_acquire))
    {
        // A whole number of periods ahead; the recorder runs after us in this cycle and sees it.
        start = cycleStart + (s.lead + length - 1) / length * length;
        if (start == notYet)
            start += length;
        s.start.store (start, std::memory_order_release);
    }
    const auto overlap = start == notYet ? Overlap {} : overlapOf (start, cycleStart, length, s.frames);
    for (size_t c = 0; c < s.channels; ++c)
    {
        auto* out = static_cast<float*> (jack_port_get_buffer (s.player.ports[c], length));
        std::memset (out, 0, length * sizeof (float));
        for (size_t i = 0; i < overlap.length; ++i)
            out[overlap.cycleOffset + i] = s.signal[(overlap.signalOffset + i) * s.channels + c];
    }
    return 0;
}

int record (jack_nframes_t length, void* arg)
{
    auto& s = *static_cast<Session*> (arg);
    const auto start = s.start.load (std::memory_order_acquire);
    if (start == notYet)
        return 0;
    const auto overlap = overlapOf (start, jack_last_frame_time (s.recorder.client), length, s.frames);
    for (size_t t = 0; t < s.takes.size(); ++t)
        for (size_t c = 0; c < s.channels; ++c)
        {
            const auto* in = static_cast<const float*> (jack_port_get_buffer (s.recorder.ports[t * s.channels + c], length));
            auto& recording = s.takes[t].recording;
            for (size_t i = 0; i < overlap.length; ++i)
                recording[(overlap.signalOffset + i) * s.channels + c] = in[overlap.cycleOffset + i];
        }
    if (overlap.length > 0)
        s.recorded.store (overlap.signalOffset + overlap.length, std::memory_order_release);
    return 0;
}

int onXrun (void* arg)
{
    static_cast<Session*> (arg)->xruns.fetch_add (1);
    return 0;
}

void onShutdown (void* arg)
{
    static_cast<Session*> (arg)->serverGone.store (true);
}

bool open (Side& side, const std::string& name, size_t ports, unsigned long flags, JackProcessCallback callback, Session& session)
{
    jack_status_t status {};
    side.client = jack_client_open (name.c_str(), JackNoStartServer, &status);
    if (side.client == nullptr)
    {
        std::fprintf (stderr, "play-record: no JACK server to connect to (status 0x%x)\n", static_cast<unsigned> (status));
        return false;
    }
    for (size_t p = 0; p < ports; ++p)
    {
        const auto port = std::string (flags == JackPortIsOutput ? "out_" : "in_") + std::to_string (p + 1);
        side.ports.push_back (jack_port_register (side.client, port.c_str(), JACK_DEFAULT_AUDIO_TYPE, flags, 0));
        if (side.ports.back() == nullptr)
        {
            std::fprintf (stderr, "play-record: cannot register %s\n", port.c_str());
            return false;
        }
    }
    jack_set_process_callback (side.client, callback, &session);
    jack_set_xrun_callback (side.client, onXrun, &session);
    jack_on_shutdown (side.client, onShutdown, &session);
    if (jack_activate (side.client) != 0)
    {
        std::fprintf (stderr, "play-record: cannot activate %s\n", name.c_str());
        return false;
    }
    return true;
}

void close (Side& side, bool serverGone)
{
    if (side.client != nullptr && ! serverGone)
    {
        jack_deactivate (side.client);
        jack_client_close (side.client);
    }
    side.client = nullptr;
}

bool connect (jack_client_t* client, const std::string& from, const std::string& to)
{
    if (jack_connect (client, from.c_str(), to.c_str()) == 0)
        return true;
    std::fprintf (stderr, "play-record: cannot connect %s to %s\n", from.c_str(), to.c_str());
    return false;
}

int usage (const char* program)
{
    std::fprintf (stderr, "usage: %s IN.f32 CHANNELS [--freewheel] [--timeout S] --take OUT.f32 --to PORT... --from PORT... [--take ...]\n", program);
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
        return usage (argv[0]);
    Session session;
    const std::string inputPath = argv[1];
    const long channels = std::atol (argv[2]);
    if (channels < 1)
        return usage (argv[0]);
    session.channels = static_cast<size_t> (channels);
    bool freewheel = false;
    long timeoutSeconds = 30;
    std::vector<std::string>* list = nullptr;
    for (int i = 3; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--freewheel")
            freewheel = true;
        else if (arg == "--timeout" && i + 1 < argc)
            timeoutSeconds = std::atol (argv[++i]);
        else if (arg == "--take" && i + 1 < argc)
        {
            session.takes.push_back ({ argv[++i], {}, {}, {} });
            list = nullptr;
        }
        else if (arg == "--to" && ! session.takes.empty())
            list = &session.takes.back().to;
        else if (arg == "--from" && ! session.takes.empty())
            list = &session.takes.back().from;
        else if (list != nullptr)
            list->push_back (arg);
        else
            return usage (argv[0]);
    }
    if (session.takes.empty() || timeoutSeconds < 1)
        return usage (argv[0]);
    for (const auto& take : session.takes)
        if (take.to.size() != session.channels || take.from.size() != session.channels)
        {
            std::fprintf (stderr, "play-record: %s needs one --to and one --from port per channel\n", take.output.c_str());
            return 1;
        }
    if (! readRawFloats (inputPath, session.channels, session.signal))
    {
        std::fprintf (stderr, "play-record: cannot read %s as interleaved %zu-channel floats\n", inputPath.c_str(), session.channels);
        return 1;
    }
    session.frames = session.signal.size() / session.channels;
    for (auto& take : session.takes)
        take.recording.assign (session.signal.size(), 0.0f);

    const auto name = "kelvo-pr-" + std::to_string (static_cast<long> (getpid()));
    bool ok = open (session.player, name + "-play", session.channels, JackPortIsOutput, play, session)
              && open (session.recorder, name + "-rec", session.channels * session.takes.size(), JackPortIsInput, record, session);
    for (size_t t = 0; ok && t < session.takes.size(); ++t)
        for (size_t c = 0; ok && c < session.channels; ++c)
            ok = connect (session.player.client, jack_port_name (session.player.ports[c]), session.takes[t].to[c])
                 && connect (session.recorder.client, session.takes[t].from[c], jack_port_name (session.recorder.ports[t * session.channels + c]));

    bool freewheeling = false;
    if (ok && freewheel)
    {
        ok = jack_set_freewheel (session.player.client, 1) == 0;
        freewheeling = ok;
        if (! ok)
            std::fprintf (stderr, "play-record: the server does not freewheel\n");
    }
    if (ok)
    {
        // Connections are in the graph once jack_connect returns; starting a few periods (and at
        // least a tenth of a second) ahead leaves the server time to take them in.
        const auto period = jack_get_buffer_size (session.player.client);
        session.lead = std::max<jack_nframes_t> (4 * period, jack_get_sample_rate (session.player.client) / 10);
        session.armed.store (true, std::memory_order_release);

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (timeoutSeconds);
        while (session.recorded.load (std::memory_order_acquire) < session.frames && ! session.serverGone.load()
               && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        if (session.recorded.load (std::memory_order_acquire) < session.frames)
        {
            std::fprintf (stderr, "play-record: %s after %zu of %zu frames\n",
                          session.serverGone.load() ? "the JACK server went away" : "timed out",
                          session.recorded.load(), session.frames);
            ok = false;
        }
    }
    const bool gone = session.serverGone.load();
    if (freewheeling && ! gone)
        jack_set_freewheel (session.player.client, 0);
    close (session.recorder, gone);
    close (session.player, gone);

    if (! ok)
        return 1;
    for (const auto& take : session.takes)
        if (! writeRawFloats (take.output, take.recording))
        {
            std::fprintf (stderr, "play-record: cannot write %s\n", take.output.c_str());
            return 1;
        }
    std::printf ("recorded %zu frames in %zu takes, xruns %d\n", session.frames, session.takes.size(), session.xruns.load());
    return session.xruns.load() > 0 ? 2 : 0;
}
