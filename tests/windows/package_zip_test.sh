#!/usr/bin/env bash
# The Windows zip as scripts/windows-package makes it, from the build's own files: one folder
# holding exactly the app, kelvo-render, the whole VST3 bundle and a README, each file as built
# (the programs stripped), which still pass the checks of windows_binaries.sh and run.
#
# Usage: package_zip_test.sh PACKAGE_SCRIPT APP VST3_BUNDLE RENDER VERSION
# With WINEPREFIX naming a Wine prefix, the kelvo-render.exe from the zip runs in it.
set -euo pipefail

if [ $# -ne 5 ]; then
    echo "usage: $0 PACKAGE_SCRIPT APP VST3_BUNDLE RENDER VERSION" >&2
    exit 2
fi
passed=0
failed=0
# shellcheck source=../app_window.sh
source "$(dirname "$0")/../app_window.sh"

script="$1" app="$2" vst3="$3" render="$4" version="$5"
for tool in zip unzip; do
    command -v "$tool" >/dev/null || { echo "FAILED: $tool is not installed"; exit 1; }
done
[ -d "$vst3" ] || { echo "FAILED: no VST3 bundle at $vst3 (build the Windows build first)"; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/kelvo-win-zip.XXXXXX")"
trap 'rm -rf "$work"' EXIT
name="Kelvo-$version-win64"
zip="$work/$name.zip"

if "$script" --pack "$app" "$vst3" "$render" "$zip" >"$work/pack.log" 2>&1 && [ -s "$zip" ]; then
    pass "scripts/windows-package --pack writes $name.zip"
else
    fail "scripts/windows-package --pack did not write $name.zip"; show "$work/pack.log" || true
    echo "$passed passed, $failed failed"
    exit 1
fi

if unzip -tq "$zip" >"$work/test.log" 2>&1; then
    pass "the zip's archive is sound (unzip -t)"
else
    fail "unzip -t finds the zip damaged"; show "$work/test.log" || true
fi

# What it must hold: the four things under one folder, the bundle file for file.
{
    echo "$name/Kelvo.exe"
    echo "$name/kelvo-render.exe"
    echo "$name/README.txt"
    (cd "$vst3" && find . -type f -printf "$name/Kelvo.vst3/%P\n")
} | LC_ALL=C sort >"$work/expected"
mkdir "$work/unpacked"
unzip -q "$zip" -d "$work/unpacked"
(cd "$work/unpacked" && find . -type f -printf '%P\n') | LC_ALL=C sort >"$work/listing"
if diff "$work/listing" "$work/expected" >"$work/listing.diff"; then
    pass "the zip holds $name/ with Kelvo.exe, kelvo-render.exe, README.txt and the $(grep -c /Kelvo.vst3/ "$work/expected") file(s) of Kelvo.vst3, nothing else"
else
    fail "the zip's files are not the expected ones (zip <, expected >)"; show "$work/listing.diff" || true
fi
if [ -f "$work/unpacked/$name/Kelvo.vst3/Contents/x86_64-win/Kelvo.vst3" ]; then
    pass "the bundle keeps its layout: Kelvo.vst3/Contents/x86_64-win/Kelvo.vst3"
else
    fail "the zip has no Kelvo.vst3/Contents/x86_64-win/Kelvo.vst3"
fi

# Each file as built: the programs and the plug-in as strip leaves them, the rest as they are.
strip=x86_64-w64-mingw32-strip
as_built() { # a built file, the copy to compare it with
    case "$2" in
        *.exe | */x86_64-win/*)
            cp "$1" "$work/stripped" && SOURCE_DATE_EPOCH="$(stat -c %Y "$1")" "$strip" --strip-unneeded "$work/stripped" \
                && cmp -s "$work/stripped" "$2" ;;
        *) cmp -s "$1" "$2" ;;
    esac
}
different=()
unpacked="$work/unpacked/$name"
[ -f "$unpacked/Kelvo.exe" ] && ! as_built "$app" "$unpacked/Kelvo.exe" && different+=(Kelvo.exe)
[ -f "$unpacked/kelvo-render.exe" ] && ! as_built "$render" "$unpacked/kelvo-render.exe" && different+=(kelvo-render.exe)
while IFS= read -r file; do
    [ -f "$unpacked/Kelvo.vst3/$file" ] && ! as_built "$vst3/$file" "$unpacked/Kelvo.vst3/$file" \
        && different+=("Kelvo.vst3/$file")
done < <(cd "$vst3" && find . -type f -printf '%P\n')
if [ ${#different[@]} -eq 0 ]; then
    pass "the programs and the bundle in the zip are the built files, stripped, byte for byte"
else
    fail "these files in the zip are not the build's, stripped: ${different[*]}"
fi
if [ "$(stat -c %s "$unpacked/Kelvo.exe" 2>/dev/null || echo 0)" -lt "$(stat -c %s "$app")" ]; then
    pass "Kelvo.exe in the zip is smaller than the one built: stripped"
else
    fail "Kelvo.exe in the zip is not smaller than the one built: not stripped"
fi

# What stripping must leave: the imports, the VST3's exports and the version records.
if "$(dirname "$0")/windows_binaries.sh" "$unpacked/Kelvo.exe" "$unpacked/Kelvo.vst3" \
       "$unpacked/kelvo-render.exe" "$version" >"$work/binaries.log" 2>&1; then
    pass "the zip's programs and plug-in pass windows_binaries.sh ($(tail -n 1 "$work/binaries.log"))"
else
    fail "the zip's programs and plug-in fail windows_binaries.sh"; show "$work/binaries.log" || true
fi
if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX/drive_c" ]; then
    if said="$(WINEDEBUG=-all wine "$unpacked/kelvo-render.exe" --version 2>/dev/null </dev/null | tr -d '\r')" \
       && [ "$said" = "kelvo-render $version" ]; then
        pass "the zip's kelvo-render.exe runs under Wine: $said"
    else
        fail "the zip's kelvo-render.exe does not run under Wine or says otherwise: ${said:-nothing}"
    fi
fi

# The README: what each is, where the VST3 goes, where the settings are, how to get help.
readme="$work/unpacked/$name/README.txt"
if [ -f "$readme" ]; then
    tr -d '\r' <"$readme" >"$work/readme"
    missing=()
    for phrase in 'Kelvo.exe' 'kelvo-render.exe --help' 'Kelvo.vst3' 'C:\Program Files\Common Files\VST3' \
                  '%APPDATA%\Kelvo\Kelvo.settings' "$version"; do
        grep -qF -- "$phrase" "$work/readme" || missing+=("$phrase")
    done
    if [ ${#missing[@]} -eq 0 ]; then
        pass "README.txt names the three parts, the VST3 folder, the settings file and --help"
    else
        fail "README.txt does not mention: ${missing[*]}"
    fi
    if [ "$(grep -c $'\r$' "$readme")" -eq "$(wc -l <"$readme")" ]; then
        pass "README.txt has Windows' line ends"
    else
        fail "README.txt's lines do not all end in CR LF"
    fi
else
    fail "the zip has no README.txt"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
