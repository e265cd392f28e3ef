#!/usr/bin/python3
"""Runs the installed Orca with the same arguments, with two differences that a test needs:
its --debug-file is written line by line (Orca leaves it block-buffered, so what it has spoken
shows only when it quits), and Orca instances outside this private bus do not stop it from
starting (it would otherwise refuse to run beside any other Orca of the same user).

    orca_with_live_log.py --debug-file=FILE [orca's other options]
"""

import builtins
import importlib.machinery
import importlib.util
import sys

ORCA = "/usr/bin/orca"

debug_files = [a.split("=", 1)[1] for a in sys.argv[1:] if a.startswith("--debug-file=")]
if not debug_files:
    print(__doc__, file=sys.stderr)
    sys.exit(2)

plain_open = builtins.open


def open_debug_file_line_buffered(file, mode="r", buffering=-1, *args, **kwargs):
    if file == debug_files[0] and "w" in mode and buffering == -1:
        buffering = 1
    return plain_open(file, mode, buffering, *args, **kwargs)


builtins.open = open_debug_file_line_buffered

loader = importlib.machinery.SourceFileLoader("orca_command", ORCA)
command = importlib.util.module_from_spec(importlib.util.spec_from_loader("orca_command", loader))
loader.exec_module(command)
command.otherOrcas = lambda: []
sys.exit(command.main())
