#pragma once

#include <string>
#include <sys/types.h>

namespace kelvo::lv2ui::test
{
// An X server of the test's own (Xvfb on a display number it picks itself), so that the pointer
// the test moves and the windows it looks at are nobody else's, whatever runs beside it.
class PrivateDisplay
{
public:
    PrivateDisplay();
    ~PrivateDisplay();

    // Empty when Xvfb could not be started.
    const std::string& name() const { return displayName; }

private:
    pid_t server = -1;
    std::string displayName;
};
} // namespace kelvo::lv2ui::test
