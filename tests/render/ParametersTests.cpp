// --list-params from the parameter table alone says exactly what the processor a host makes
// shows: every id, name, range, default, unit and option.
#include <gtest/gtest.h>

#include "processor/KelvoAudioProcessor.h"
#include "render/Parameters.h"
#include "render/Render.h"

#include <algorithm>

using namespace kelvo::render;

TEST (ParameterListing, FromTheTableIsWhatTheProcessorShows)
{
    const auto processor = createProcessor();
    ASSERT_NE (processor, nullptr);
    const auto listing = parameterListing();
    EXPECT_EQ (listing, describeParameters (*processor));
    EXPECT_EQ (std::count (listing.begin(), listing.end(), '\n'), 13); // the heading and twelve parameters
    EXPECT_NE (listing.find ("vca|opto|fet"), std::string::npos);
    EXPECT_NE (listing.find ("--auto-gain on|off"), std::string::npos);
}
