#!/usr/bin/env bash
# The standalone app built for Windows, under Wine on the X display the tests run on: it opens
# its window and draws the editor in the product's colours below JUCE's title bar and notice,
# closes as a person closes it (WM_CLOSE, as the close button sends) and writes its settings
# file in %APPDATA%, and a second start restores the state that file holds. Wine's "Windows
# Audio" device opens on the null ALSA device that the prefix's home sets up.
#
# Usage: standalone_under_wine.sh KELVO_EXE LINUX_RENDER
#   KELVO_EXE     the standalone app, Kelvo.exe
#   LINUX_RENDER  kelvo-render of the Linux build, which writes the states the app is given
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 KELVO_EXE LINUX_RENDER" >&2
    exit 2
fi
passed=0
failed=0
source "$(dirname "$0")/wine_test.sh"

exe="$(realpath "$1")" linux_render="$(realpath "$2")"
[ -f "$exe" ] || { echo "FAILED: no $exe (build Kelvo_Standalone in the Windows build)"; exit 1; }
[ -x "$linux_render" ] || { echo "FAILED: no $linux_render (build kelvo-render in the Linux build)"; exit 1; }
for tool in xdotool import convert sox wineserver /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "FAILED: $tool is not installed"; exit 1; }
done
/usr/bin/python3 -c 'import numpy' 2>/dev/null || { echo "FAILED: python3-numpy is not installed"; exit 1; }
if [ -z "${DISPLAY:-}" ] || ! xdotool getdisplaygeometry >/dev/null 2>&1; then
    echo "FAILED: no X display (run under xvfb-run)"; exit 1
fi

# The settings file of JUCE's standalone wrapper on Windows: %APPDATA%\Kelvo\Kelvo.settings of
# the prefix's one user.
users=()
for dir in "$WINEPREFIX"/drive_c/users/*/; do
    dir="$(basename "$dir")"
    [ "$dir" = Public ] || users+=("$dir")
done
if [ ${#users[@]} -ne 1 ]; then
    echo "FAILED: the prefix should have one user, it has: ${users[*]:-none}"; exit 1
fi
appdata="$WINEPREFIX/drive_c/users/${users[0]}/AppData/Roaming"
settings="$appdata/Kelvo/Kelvo.settings"

work="$(mktemp -d "${TMPDIR:-/tmp}/kelvo-win-app.XXXXXX")"
app_pid=""
cleanup() {
    if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
    # Whatever Wine left running in this prefix: the app, taskkill, services.
    wineserver -k 2>/dev/null || true
    if [ "${KELVO_WINDOWS_KEEP:-0}" = 1 ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM
cd "$work"

# --- helpers in Python: the screenshot's pixels and the settings file ---------------------
cat >paint.py <<'PYTHON'
import re
import sys

import numpy as np

editor_w, editor_h = 900, 400
notice_h = 30
palette = {
    "background": (0xF2, 0xEB, 0xD9),
    "panel": (0xFB, 0xF6, 0xE9),
    "outline": (0xDC, 0xD0, 0xB8),
    "accent": (0x1A, 0x1A, 0x1A),
}
half_outline = tuple((p + o) / 2 for p, o in zip(palette["panel"], palette["outline"]))
notice_fill = (250, 250, 210)  # lightgoldenrodyellow
notice_rule = (184, 134, 11)  # darkgoldenrod
mode_names = ["VCA", "OPTO", "FET"]


def read_ppm(path):
    data = open(path, "rb").read()
    fields = []
    pos = 0
    while len(fields) < 4:
        match = re.compile(rb"\s*(#[^\n]*\n\s*)*(\S+)").match(data, pos)
        fields.append(match.group(2))
        pos = match.end()
    # ImageMagick writes a grey picture (a blank window) as a greymap.
    channels = {b"P6": 3, b"P5": 1}.get(fields[0])
    if channels is None or fields[3] != b"255":
        raise SystemExit(f"FAILED: {path} is not an 8-bit binary PPM or PGM")
    width, height = int(fields[1]), int(fields[2])
    pixels = np.frombuffer(data, np.uint8, width * height * channels, pos + 1)
    return np.repeat(pixels.reshape(height, width, channels), 3 // channels, axis=2).astype(int)


image = read_ppm(sys.argv[1])
selected = sys.argv[2]
height, width = image.shape[:2]
results = []


def check(ok, what):
    results.append(ok)
    print(("ok: " if ok else "FAILED: ") + what)


# The window is the editor with a border of b pixels all round, a title bar and the notice bar
# above it: the border follows from the width, the editor's top from the height.
border = (width - editor_w) // 2
ex, ey = border, height - border - editor_h
title_h = ey - notice_h - border
if width < editor_w or (width - editor_w) % 2 or border > 10 or title_h < 10 or title_h > 60:
    check(False, f"the window is {width} x {height}: not the 900 x 400 editor under a title bar and the notice")
    sys.exit(1)


def near(actual, expected, tolerance=3):
    return max(abs(int(a) - e) for a, e in zip(actual, expected)) <= tolerance


def at(x, y):
    return tuple(image[y, x])


# Points of the editor, as the editor's paint test reads them at 900 x 400.
w, h = editor_w, editor_h
points = [
    ("background", 5, 5, palette["background"]),
    ("background", 15, 11, palette["background"]),
    ("background", w - 12, h // 2, palette["background"]),
    ("background", w // 2, h - 8, palette["background"]),
    ("panel", 20, h // 2, palette["panel"]),
    ("panel", w - 17, h // 2, palette["panel"]),
    ("panel", w // 2, h - 12, palette["panel"]),
    ("panel's border", w // 2, h - 11, half_outline),
    ("accent bar", 33, 87, palette["accent"]),
    ("accent bar", 90, 87, palette["accent"]),
    ("panel under the bar", 90, 91, palette["panel"]),
    ("accent bar", 88, 337, palette["accent"]),
    ("panel under the bar", 88, 341, palette["panel"]),
    ("outline rule", 225, 86, palette["outline"]),
    ("outline rule", 225, 87, palette["outline"]),
    ("panel under the rule", 225, 89, palette["panel"]),
]
wrong = [f"{name} at {x}, {y} is {at(ex + x, ey + y)}, not {expected}"
         for name, x, y, expected in points if not near(at(ex + x, ey + y), expected)]
check(not wrong, f"the editor's {len(points)} palette points (background, panel, border, accent bars, rule)"
      + ("" if not wrong else f": {len(wrong)} wrong, e.g. " + "; ".join(wrong[:3])))

# The editor's title, "Kelvo", in the text colour on the panel.
title = image[ey + 22:ey + 52, ex + 28:ex + 268]
dark = int(np.sum(np.max(title, axis=2) < 80))
on_panel = int(np.sum(np.all(np.abs(title - palette["panel"]) <= 3, axis=2)))
check(dark >= 60 and on_panel >= title.shape[0] * title.shape[1] // 2,
      f"the editor's title is drawn ({dark} dark pixels where it stands, {on_panel} of the panel)")

# The knobs' tracks, in the track colour.
track = int(np.sum(np.all(np.abs(image[ey + 80:ey + 380, ex + 100:ex + 800] - (0xD5, 0xC9, 0xAF)) <= 3, axis=2)))
check(track >= 500, f"the knobs are drawn ({track} pixels of the track colour)")

# Which mode's box holds a tick: only the selected one.
ticks = []
for i in range(3):
    bx, by = 648 + 76 * i, 36
    box = image[ey + by + 9:ey + by + 22, ex + bx + 6:ex + bx + 20]
    ticks.append(int(np.sum(np.max(box, axis=2) < 110)))
ticked = [mode_names[i] for i in range(3) if ticks[i] >= 6]
check(ticked == [selected] and all(ticks[i] <= 2 for i in range(3) if mode_names[i] != selected),
      f"only the {selected} button is ticked (dark pixels in the VCA, OPTO, FET boxes: {ticks})")

# JUCE's notice bar between the title bar and the editor.
ny = ey - notice_h
fill_points = [(x, ny + dy) for x in (ex + 2, ex + 450, ex + 800) for dy in (1, 3)]
check(all(near(at(x, y), notice_fill) for x, y in fill_points) and near(at(ex + 450, ey - 1), notice_rule),
      f"the notice bar's fill and rule are JUCE's ({at(ex + 450, ny + 1)}, {at(ex + 450, ey - 1)})")
text = image[ny + 5:ny + 25, ex + 5:ex + 400]
dark = int(np.sum(np.max(text, axis=2) < 100))
on_fill = int(np.sum(np.all(np.abs(text - notice_fill) <= 3, axis=2)))
check(dark >= 100 and on_fill >= text.shape[0] * text.shape[1] // 2,
      f"the notice's text is drawn ({dark} dark pixels, {on_fill} of the bar's fill)")

# The title bar: the window's name and buttons on a colour of its own.
bar = image[border:border + title_h, border:border + editor_w].reshape(-1, 3)
colours, counts = np.unique(bar, axis=0, return_counts=True)
common = colours[np.argmax(counts)]
differing = int(np.sum(np.max(np.abs(bar - common), axis=1) > 60))
check(differing >= 50 and tuple(common) not in palette.values(),
      f"the title bar ({title_h} px, mostly {tuple(common)}) holds a title and buttons ({differing} pixels stand out)")

sys.exit(0 if all(results) else 1)
PYTHON

cat >settings.py <<'PYTHON'
import sys
import xml.etree.ElementTree as ET

# JUCE's MemoryBlock::toBase64Encoding: "size." then 6-bit groups from the lowest bit up.
table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def encode(data):
    number = int.from_bytes(data, "little")
    count = (len(data) * 8 + 5) // 6
    return f"{len(data)}." + "".join(table[(number >> (6 * i)) & 63] for i in range(count))


def decode(text):
    size, _, chars = text.partition(".")
    if not _ or not size.isdigit() or any(c not in table for c in chars):
        raise SystemExit(f"not JUCE's base-64: {text[:40]}")
    number = sum(table.index(c) << (6 * i) for i, c in enumerate(chars))
    return (number & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")


def values(path):
    return {v.get("name"): v for v in ET.parse(path).getroot().iter("VALUE")}


def value_text(element):
    if element.get("val") is not None:
        return element.get("val")
    children = list(element)
    return ET.tostring(children[0], encoding="unicode") if children else ""


command, path = sys.argv[1], sys.argv[2]
if command == "get":
    found = values(path).get(sys.argv[3])
    if found is None:
        sys.exit(1)
    print(value_text(found))
elif command == "state":
    open(sys.argv[3], "wb").write(decode(value_text(values(path)["filterState"])))
elif command in ("set", "set-state"):
    # set FILE KEY VALUE, or set-state FILE BLOB: the filterState encoded as JUCE does.
    key, value = ("filterState", encode(open(sys.argv[3], "rb").read())) if command == "set-state" \
        else (sys.argv[3], sys.argv[4])
    tree = ET.parse(path)
    found = [v for v in tree.getroot().iter("VALUE") if v.get("name") == key]
    if not found:
        raise SystemExit(f"no {key} in {path}")
    found[0].set("val", value)
    tree.write(path, encoding="UTF-8", xml_declaration=True)
elif command == "device":
    setup = value_text(values(path)["audioSetup"])
    device = ET.fromstring(setup) if setup.strip() else None
    if device is None or not device.get("deviceType") or not device.get("audioOutputDeviceName"):
        print(setup or "(empty)")
        sys.exit(1)
    print(", ".join(f"{k}={v!r}" for k, v in device.attrib.items()))
PYTHON

# --- the states the app is given ----------------------------------------------------------
sox -V1 -n -r 48000 -c 2 -b 16 tone.wav synth 0.2 sine 440 || { echo "FAILED: sox could not make a signal"; exit 1; }
if ! "$linux_render" --quiet tone.wav default.wav --save-state default.kelvo 2>render.log \
   || ! "$linux_render" --quiet --mode fet --threshold -30 tone.wav fet.wav --save-state fet.kelvo 2>>render.log; then
    echo "FAILED: the Linux render could not write the states"; show_log render.log; exit 1
fi

# --- driving the app ----------------------------------------------------------------------
window=""
window_x="" window_y=""

# Starts the app and waits for its window; leaves app_pid and window set. With "audio", Wine
# traces its ALSA driver, and the log keeps the lines that tell which endpoints Windows Audio
# offers and which streams the app initialised and started (the rest is a line per period).
start_app() { # label, optionally "audio"
    if [ "${2:-}" = audio ]; then
        WINEDEBUG=-all,trace+alsa wine "$exe" \
            > >(grep --line-buffered -E 'Enumerated device|AudioClient_(Initialize|Start) ' >"$work/$1.log") 2>&1 &
    else
        wine "$exe" >"$work/$1.log" 2>&1 &
    fi
    app_pid=$!
    # A first start in a prefix sets Wine up, which takes a while on a loaded machine.
    if ! wait_for 90 find_window; then
        fail "${1//-/ }: the app shows no window named Kelvo within 90 s"; show_log "$work/$1.log"; return 1
    fi
    if ! kill -0 "$app_pid" 2>/dev/null; then
        fail "${1//-/ }: the app died after opening its window"; show_log "$work/$1.log"; return 1
    fi
    pass "${1//-/ }: the app opens its window"
}

# Screenshots the window until its drawing passes, for up to 30 s (the first paint and the
# fonts' first use take their time under Wine), then reports the last one's checks.
check_drawing() { # label, the mode whose button is ticked
    # shellcheck disable=SC2034 # set by xdotool's --shell output
    local WIDTH HEIGHT X Y SCREEN WINDOW i line
    for ((i = 0; i < 30; ++i)); do
        if eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)" \
           && import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1.png" 2>/dev/null \
           && convert "$1.png" -depth 8 "$1.ppm" 2>/dev/null \
           && /usr/bin/python3 paint.py "$1.ppm" "$2" >"$1-paint.log" 2>&1; then
            break
        fi
        sleep 1
    done
    echo "note: ${1//-/ }: the window is ${WIDTH:-?} x ${HEIGHT:-?} at ${X:-?}, ${Y:-?}"
    while IFS= read -r line; do
        case "$line" in
            "ok: "*) pass "${1//-/ }: ${line#ok: }" ;;
            "FAILED: "*) fail "${1//-/ }: ${line#FAILED: }" ;;
            *) fail "${1//-/ }: the drawing could not be checked: $line" ;;
        esac
    done <"$1-paint.log"
    [ -s "$1-paint.log" ] || fail "${1//-/ }: no screenshot of the window could be taken"
    if grep -q '^FAILED' "$1-paint.log" || [ ! -s "$1-paint.log" ]; then
        cp "$1.png" "${TMPDIR:-/tmp}/kelvo-win-$1.png" 2>/dev/null && echo "    | the screenshot: ${TMPDIR:-/tmp}/kelvo-win-$1.png"
    fi
    return 0
}

# What the close button does: WM_CLOSE to the window. taskkill without /f sends just that.
close_app() { # label
    # shellcheck disable=SC2034 # set by xdotool's --shell output
    local WIDTH HEIGHT X Y SCREEN WINDOW status=0
    if eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)"; then
        window_x=$X window_y=$Y
    fi
    wine taskkill /im Kelvo.exe >"$work/$1-taskkill.log" 2>&1 \
        || { fail "${1//-/ }: taskkill /im Kelvo.exe failed"; show_log "$work/$1-taskkill.log"; }
    if ! wait_for 30 bash -c "! kill -0 $app_pid 2>/dev/null"; then
        fail "${1//-/ }: the app is still running 30 s after it was asked to close"
        kill "$app_pid" 2>/dev/null || true
        app_pid=""
        return 1
    fi
    wait "$app_pid" || status=$?
    app_pid=""
    if [ "$status" -ne 0 ]; then
        fail "${1//-/ }: the app exited with status $status after it was asked to close"; show_log "$work/$1.log"; return 1
    fi
    pass "${1//-/ }: asked to close (WM_CLOSE), the app quits cleanly"
}

setting() { /usr/bin/python3 settings.py get "$settings" "$1" 2>/dev/null; }

# The saved filterState, decoded, must be the processor's blob for the state in use, byte for byte.
saved_state_is() { # label, expected blob
    if /usr/bin/python3 settings.py state "$settings" saved.kelvo >saved.log 2>&1 && cmp -s saved.kelvo "$2"; then
        pass "$1"
    else
        fail "$1"
        show_log saved.log
        [ -f saved.kelvo ] && tail -c +9 saved.kelvo | tr '\0' '\n' | sed 's/^/    | saved: /'
        return 0
    fi
}

# --- 1. the first start, from no settings at all ------------------------------------------
rm -rf "$appdata/Kelvo"
if grep -qs 'type null' "$HOME/.asoundrc"; then
    pass "the prefix's home gives ALSA a null device ($HOME/.asoundrc)"
else
    fail "no null ALSA device in $HOME/.asoundrc: Wine's Windows Audio has nothing to open"
fi

if start_app first-start audio; then
    check_drawing first-start VCA
    closed=0
    close_app first-start && closed=1
    endpoints="$(sed -n 's/.*Enumerated device: L"\(.*\)"$/\1/p' first-start.log | sort -u | paste -sd, -)"
    started="$(grep -c 'AudioClient_Start ' first-start.log || true)"
    if grep -q 'Enumerated device: L"Out: ' first-start.log && [ "$started" -ge 1 ]; then
        pass "first start: Windows Audio opened: endpoints ${endpoints}; the app started $started stream(s) on them"
    else
        fail "first start: Windows Audio did not open (endpoints: ${endpoints:-none}, streams started: $started)"
        show_log first-start.log
    fi
    if [ "$closed" = 1 ]; then
        if [ -f "$settings" ]; then
            pass "first start: the app wrote %APPDATA%\\Kelvo\\Kelvo.settings"
            missing=()
            for key in audioSetup shouldMuteInput filterState windowX windowY; do
                setting "$key" >/dev/null || missing+=("$key")
            done
            if [ ${#missing[@]} -eq 0 ]; then
                pass "first start: the settings hold audioSetup, shouldMuteInput, filterState, windowX and windowY"
            else
                fail "first start: the settings lack ${missing[*]}"; show_log "$settings"
            fi
            # JUCE saves the audio set-up only once one is chosen in its settings dialog: a first
            # start leaves it empty, and Wine's trace tells what opened.
            if device="$(/usr/bin/python3 settings.py device "$settings" 2>&1)"; then
                echo "note: first start: the saved audio set-up: $device"
            else
                echo "note: first start: the saved audio set-up is empty, as JUCE leaves it until a device is chosen"
            fi
            if [ "$(setting shouldMuteInput)" = 1 ] && [ "$(setting windowX)" = "$window_x" ] \
               && [ "$(setting windowY)" = "$window_y" ]; then
                pass "first start: the settings keep the muted input and the window's position ($window_x, $window_y)"
            else
                fail "first start: the settings say shouldMuteInput $(setting shouldMuteInput), window at $(setting windowX), $(setting windowY); the window was at $window_x, $window_y"
            fi
            saved_state_is "first start: the saved filterState is the default state, as the processor writes it" default.kelvo
        else
            fail "first start: no settings file at $settings after closing"
            find "$appdata" -maxdepth 2 | sed 's/^/    | /'
        fi
    fi
fi

# --- 2. a second start from a settings file with another state ----------------------------
# Another place for the window too: the first start opened it centred.
if [ -f "$settings" ] && /usr/bin/python3 settings.py set-state "$settings" fet.kelvo \
   && /usr/bin/python3 settings.py set "$settings" windowX 137 && /usr/bin/python3 settings.py set "$settings" windowY 91; then
    if start_app second-start; then
        # The FET button ticked is the restored state, seen as a person sees it.
        check_drawing second-start FET
        if eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null | grep -E '^[XY]=')" && [ "$X,$Y" = "137,91" ]; then
            pass "second start: the window opens where the settings put it (137, 91)"
        else
            fail "second start: the window opens at ${X:-?}, ${Y:-?}, not where the settings put it (137, 91)"
        fi
        if close_app second-start; then
            saved_state_is "second start: the state given (fet, threshold -30 dB) was restored and is saved again" fet.kelvo
            if [ "$(setting windowX),$(setting windowY)" = "$window_x,$window_y" ]; then
                pass "second start: the settings keep the window's position again ($window_x, $window_y)"
            else
                fail "second start: the settings say the window was at $(setting windowX), $(setting windowY), not $window_x, $window_y"
            fi
        fi
    fi
else
    fail "second start: could not write another state into the settings file"
fi

finish
