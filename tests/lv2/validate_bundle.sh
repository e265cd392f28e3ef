#!/usr/bin/env bash
# The LV2 bundle's description checked by lv2_validate against the LV2 ontologies (Debian's
# lv2-dev, with sord_validate from sordi): it must report no error at all.
# Usage: validate_bundle.sh BUNDLE_DIR
set -uo pipefail
bundle="$1"
command -v sord_validate >/dev/null || { echo "sord_validate is missing (Debian's sordi)"; exit 1; }
shopt -s nullglob
files=("$bundle"/*.ttl)
[ ${#files[@]} -ge 3 ] || { echo "expected manifest.ttl, dsp.ttl and presets.ttl in $bundle, found: ${files[*]}"; exit 1; }
report="$(lv2_validate "${files[@]}" 2>&1)"
status=$?
summary="$(grep -E '^Found [0-9]+ errors' <<<"$report")"
echo "${summary:-no summary from lv2_validate}"
if [ $status -ne 0 ] || [ "$summary" = "" ] || ! grep -q '^Found 0 errors' <<<"$summary"; then
    grep -v '^Skipping' <<<"$report" | head -n 60
    exit 1
fi
