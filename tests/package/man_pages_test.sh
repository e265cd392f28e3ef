#!/usr/bin/env bash
# The manual pages against the programs: every option kelvo-render --help lists is in
# kelvo-render(1) and every option the page documents is in --help; both pages format without
# a warning.
# Usage: man_pages_test.sh KELVO_RENDER MAN_DIR
set -uo pipefail

render="$1"
man_dir="$2"
failures=0

check() { # description, then a command that must succeed
    local what="$1"; shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

# Options as words: "--name" or "-h", wherever they stand in the text.
options_in() {
    perl -ne 'print "$1\n" while /(?<![A-Za-z0-9-])(--[a-z][a-z0-9-]*|-h)(?![A-Za-z0-9-])/g' | sort -u
}

help_options="$("$render" --help | options_in)"
# troff writes a hyphen as \-; its option names follow .B or \fB.
page_options="$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$man_dir/kelvo-render.1" | options_in)"

check "kelvo-render --help lists options" test "$(echo "$help_options" | wc -l)" -gt 20
only_help="$(comm -23 <(echo "$help_options") <(echo "$page_options"))"
only_page="$(comm -13 <(echo "$help_options") <(echo "$page_options"))"
check "every option of --help is in kelvo-render(1)${only_help:+ (missing: ${only_help//$'\n'/ })}" test -z "$only_help"
check "every option of kelvo-render(1) is in --help${only_page:+ (not in --help: ${only_page//$'\n'/ })}" test -z "$only_page"

for page in kelvo.1 kelvo-render.1; do
    warnings="$(LC_ALL=C.UTF-8 groff -man -ww -z -Tutf8 "$man_dir/$page" 2>&1)"
    check "$page formats without warnings${warnings:+: $warnings}" test -z "$warnings"
done
check "kelvo(1) documents no options: the app takes none" bash -c "! sed 's/\\\\-/-/g' '$man_dir/kelvo.1' | grep -qE -- '(^|[ (])--?[a-z]'"

echo "$failures failed"
[ $failures -eq 0 ]
