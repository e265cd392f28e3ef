/*
 BEGIN_JUCE_MODULE_DECLARATION

  ID:                 kelvo_atspi
  vendor:             murel
  version:            1.0.0
  name:               AT-SPI2 bridge
  description:        Serves JUCE's accessibility handlers to Linux screen readers over AT-SPI2, through libdbus on JUCE's message loop
  license:            Proprietary
  minimumCppStandard: 17

  dependencies:       juce_gui_basics
  linuxPackages:      dbus-1

 END_JUCE_MODULE_DECLARATION
*/

#pragma once
#define KELVO_ATSPI_H_INCLUDED

#include <juce_gui_basics/juce_gui_basics.h>

// JUCE 7 has no accessibility backend on Linux; on every other platform JUCE speaks the
// platform's own API and this module holds nothing.
#if JUCE_LINUX
#include "kelvo_atspi/bridge/AtspiBridge.h"
#endif
