#!/usr/bin/env bash
# with-sway itself: the session starts whatever folder it is started from, also one that the
# session's user (nobody, when run as root) may not enter, and a terminal that cannot start is
# reported at once, in one line.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
with_sway="$here/with-sway"

scratch=$(mktemp -d)  # mode 0700: closed to every other user
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# 1. Started from a private folder, the session comes up and its user's programs run.
private="$scratch/private"
mkdir -m 700 "$private"
out=$(cd "$private" && "$with_sway" -- sh -c \
  '$TOLVI_TEST_SWAY_RUN wl-copy private-folder-probe && $TOLVI_TEST_SWAY_RUN wl-paste --no-newline' 2>"$scratch/err1") ||
  fail "with-sway from a private folder: $(cat "$scratch/err1")"
[ "$out" = private-folder-probe ] || fail "the session's clipboard gave '$out'"

# 2. A terminal that exits at once is named with its reason, not waited for.
fakebin="$scratch/bin"
mkdir -m 755 "$fakebin"
chmod 711 "$scratch"
printf '#!/bin/sh\necho "no terminal today" >&2\nexit 3\n' >"$fakebin/foot"
chmod 755 "$fakebin/foot"
if (cd "$private" && PATH="$fakebin:$PATH" "$with_sway" -- true) 2>"$scratch/err2"; then
  fail "with-sway went on without its terminal"
fi
grep -qx 'with-sway: foot exited with status 3: no terminal today' "$scratch/err2" ||
  fail "unexpected report: $(cat "$scratch/err2")"
[ "$(wc -l <"$scratch/err2")" -eq 1 ] || fail "the report is more than one line: $(cat "$scratch/err2")"
echo "with-sway: both cases hold"
