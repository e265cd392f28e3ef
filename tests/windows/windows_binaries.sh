#!/usr/bin/env bash
# The Windows build's files as Windows sees them before running anything: they import only
# Windows' own DLLs (the compiler's runtime is linked in, so nothing else needs shipping beside
# them), the VST3 exports the entry points hosts look up, and the programs and the VST3 carry
# the version record that Explorer shows in their properties.
#
# Usage: windows_binaries.sh KELVO_EXE VST3 RENDER_EXE VERSION
#   KELVO_EXE   the standalone app, Kelvo.exe
#   VST3        the plug-in's DLL (Kelvo.vst3/Contents/x86_64-win/Kelvo.vst3), or the bundle
#   RENDER_EXE  kelvo-render.exe
#   VERSION     the version the project declares, e.g. 1.0.0
set -euo pipefail

if [ $# -ne 4 ]; then
    echo "usage: $0 KELVO_EXE VST3 RENDER_EXE VERSION" >&2
    exit 2
fi
passed=0
failed=0
# shellcheck source=../app_window.sh
source "$(dirname "$0")/../app_window.sh"

app="$1" vst3="$2" render="$3" version="$4"
# A bundle folder holds its DLL under Contents/x86_64-win, with the bundle's name.
[ -d "$vst3" ] && vst3="$vst3/Contents/x86_64-win/$(basename "$vst3")"
for file in "$app" "$vst3" "$render"; do
    [ -f "$file" ] || { echo "FAILED: no $file (build the Windows build first)"; exit 1; }
done
objdump=x86_64-w64-mingw32-objdump
command -v "$objdump" >/dev/null || { echo "FAILED: $objdump is not installed (binutils-mingw-w64-x86-64)"; exit 1; }
/usr/bin/python3 -c 'import pefile' 2>/dev/null || { echo "FAILED: python3-pefile is not installed"; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/kelvo-win-binaries.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# DLLs every Windows installation has (lower case, without .dll). The API sets (api-ms-win-*)
# are Windows' own names for parts of its system DLLs.
declare -A system_dll=()
for dll in kernel32 user32 gdi32 advapi32 shell32 ole32 oleaut32 comdlg32 imm32 shlwapi version \
           wininet winmm ws2_32 wsock32 dxgi msvcrt rpcrt4 uuid comctl32 opengl32 crypt32 bcrypt ucrtbase \
           setupapi winspool; do
    system_dll[$dll]=1
done

for file in "$app" "$vst3" "$render"; do
    name="$(basename "$file")"
    if ! "$objdump" -p "$file" >"$work/headers" 2>"$work/objdump.err"; then
        fail "$name: objdump cannot read it as a PE file"; show "$work/objdump.err" || true; continue
    fi
    if ! grep -q '^Magic.*20b.*PE32+' "$work/headers"; then
        fail "$name: not a 64-bit (PE32+) Windows file: $(grep -m1 '^Magic' "$work/headers" || echo 'no Magic line')"
    fi
    imports=()
    while IFS= read -r dll; do imports+=("$dll"); done \
        < <(sed -n 's/^[[:space:]]*DLL Name: //p' "$work/headers" | tr '[:upper:]' '[:lower:]' | LC_ALL=C sort -u)
    foreign=()
    for dll in "${imports[@]}"; do
        base="${dll%.dll}"
        case "$base" in
            api-ms-win-*) continue ;;
        esac
        [ -n "${system_dll[$base]:-}" ] || foreign+=("$dll")
    done
    if [ ${#imports[@]} -eq 0 ]; then
        fail "$name: no import table found: the check below would pass on anything"
    elif [ ${#foreign[@]} -eq 0 ]; then
        pass "$name: imports only Windows' own DLLs (${imports[*]})"
    else
        fail "$name: imports DLLs that Windows does not have: ${foreign[*]}"
    fi
done

# The entry points a VST3 host looks up in the module; InitDll and ExitDll are called around its use.
"$objdump" -p "$vst3" >"$work/vst3-headers" 2>/dev/null || true
# The export table's name entries: "[   0] +base[   1]  0000 GetPluginFactory" and the like.
sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' "$work/vst3-headers" \
    | sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*\(.*[[:space:]]\)\{0,1\}\([A-Za-z_][A-Za-z0-9_]*\)$/\2/p' >"$work/exports"
for symbol in GetPluginFactory InitDll ExitDll; do
    if grep -qx "$symbol" "$work/exports"; then
        pass "$(basename "$vst3"): exports $symbol"
    else
        fail "$(basename "$vst3"): does not export $symbol (exports: $(tr '\n' ' ' <"$work/exports"))"
    fi
done

# The version record: the string table Explorer shows, and the fixed numbers beside it.
cat >"$work/version.py" <<'EOF'
import sys

import pefile

pe = pefile.PE(sys.argv[1], fast_load=True)
pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
if not hasattr(pe, "VS_FIXEDFILEINFO"):
    print("no version record")
    sys.exit(1)
fixed = pe.VS_FIXEDFILEINFO[0]
print("FixedFileVersion=%d.%d.%d.%d" % (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
                                         fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF))
for info in getattr(pe, "FileInfo", []):
    for entry in info:
        for table in getattr(entry, "StringTable", []):
            for key, value in table.entries.items():
                print(f"{key.decode('utf-8', 'replace')}={value.decode('utf-8', 'replace')}")
EOF
for file in "$app" "$render" "$vst3"; do
    name="$(basename "$file")"
    if ! /usr/bin/python3 "$work/version.py" "$file" >"$work/version" 2>&1; then
        fail "$name: its version record cannot be read: $(tail -n 1 "$work/version")"; continue
    fi
    wrong=()
    for expected in "ProductName=Kelvo" "FileDescription=Kelvo" "CompanyName=murel" \
                    "FileVersion=$version" "ProductVersion=$version" "FixedFileVersion=$version.0"; do
        grep -qx "$expected" "$work/version" || wrong+=("${expected%%=*}")
    done
    if [ ${#wrong[@]} -eq 0 ]; then
        pass "$name: its version record reads Kelvo, Kelvo, murel, $version"
    else
        fail "$name: its version record has no or another ${wrong[*]}"; show "$work/version" || true
    fi
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
