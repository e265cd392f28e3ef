#!/usr/bin/python3
"""Sends commands to a running Audacity through its scripting pipe (mod-script-pipe) and prints
each reply. Exit status 0 when every command finished OK, 1 when one failed, 2 when Audacity did
not answer.

Usage: audacity_pipe.py COMMAND...
"""

import os
import sys


def main():
    uid = os.getuid()
    # Audacity makes these two pipes when its module loads; opening one waits for the other end.
    with open(f"/tmp/audacity_script_pipe.to.{uid}", "w") as to_audacity, \
            open(f"/tmp/audacity_script_pipe.from.{uid}", "r") as from_audacity:
        status = 0
        for command in sys.argv[1:]:
            to_audacity.write(command + "\n")
            to_audacity.flush()
            reply = []
            # A reply ends with its "BatchCommand finished" line and an empty line.
            while True:
                line = from_audacity.readline()
                if line == "":
                    print("\n".join(reply + ["(Audacity closed the pipe)"]))
                    return 2
                if line == "\n" and reply and reply[-1].startswith("BatchCommand finished"):
                    break
                reply.append(line.rstrip("\n"))
            print(f"{command}: " + " / ".join(line for line in reply if line))
            if not reply or reply[-1] != "BatchCommand finished: OK":
                status = 1
        return status


if __name__ == "__main__":
    sys.exit(main())
