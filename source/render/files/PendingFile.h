#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <memory>
#include <string>

namespace kelvo::render
{
// A file written under a temporary name beside its target and renamed into place only by
// commit(), so a failed or interrupted run never leaves a partial file under the target's name.
// Until then the target, if it exists, is untouched; without commit() the temporary file is removed.
class PendingFile
{
public:
    explicit PendingFile (juce::File target);
    ~PendingFile();

    // Creates the temporary file; the error is one line without the program name.
    bool open (std::string& error);

    // The one stream that writes the file. It may be handed to a JUCE writer, which owns and
    // deletes it; every write error is remembered and reported by commit().
    std::unique_ptr<juce::OutputStream> createStream();

    // Empties the file to write it again from its start (an encoder's next pass); requires the
    // stream to be gone. A write error so far stays remembered.
    bool restart (std::string& error);

    // Requires the stream to be gone. Syncs, closes and renames the file into place.
    bool commit (std::string& error);

    // Several files that belong together: all appear under their names, or none does (and any
    // file those names held before is back as it was).
    friend bool commitTogether (std::initializer_list<PendingFile*>, std::string& error);

    // The first write error so far, as the system words it; empty when none.
    std::string writeError() const;

    const juce::File& getTarget() const noexcept { return target; }
    const juce::File& getTemporaryFile() const noexcept { return temporary; }

    struct Shared;

private:
    void discard();
    bool finish (std::string& error);
    bool keepPrevious (std::string& error);
    bool publish (std::string& error);
    void unpublish();
    void forgetPrevious();

    juce::File target, temporary, previous;
    std::shared_ptr<Shared> shared;
    bool committed = false, published = false;
    bool previousMovedAside = false; // the old file was renamed, not linked: it must come back on failure

    JUCE_DECLARE_NON_COPYABLE (PendingFile)
};

bool commitTogether (std::initializer_list<PendingFile*>, std::string& error);

// True when both paths name the same existing file, however spelt (links, "..", hard links).
bool isSameFile (const juce::File& a, const juce::File& b);
} // namespace kelvo::render
