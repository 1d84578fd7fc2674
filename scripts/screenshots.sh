#!/usr/bin/env bash
# Installs what is missing, builds the screenshot programs and runs them on a private X server
# with a window manager and a compositor (as users see the windows), writing
# <window>-<state>-<light|dark>.png into build/screenshots/ (build/screenshots/<scale>x/ at
# another scale, build/screenshots/<scale>x-<screen>/ on a screen of another size). Needs no
# display of its own.
#   scripts/screenshots.sh [--scale 1|1.25|1.5|2] [--screen WxH]
# --scale draws at a desktop's scale (Xft.dpi, as desktops set it); the server is then that many
# times 1440x900, so the windows have the room they have at 1x. --screen gives the server another
# size in device pixels instead (a small screen: the windows fit themselves to it).
set -euo pipefail
cd "$(dirname "$0")/.."

scale=1; screen=""
while [ $# -gt 0 ]; do
  case "$1" in
    --scale) scale="$2"; shift ;;
    --screen) screen="$2"; shift ;;
    *) echo "screenshots.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
dpi=$(awk -v s="$scale" 'BEGIN { printf "%d", s * 96 + 0.5 }')
out_dir=build/screenshots
[ "$scale" = 1 ] || out_dir="build/screenshots/${scale}x"
if [ -n "$screen" ]; then
  out_dir="build/screenshots/${scale}x-$screen"
else
  screen=$(awk -v s="$scale" 'BEGIN { printf "%dx%d", 1440 * s + 0.5, 900 * s + 0.5 }')
fi

bash scripts/install-deps.sh

build_dir=${TOLVI_TEST_BUILD_DIR:-build/test}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTOLVI_BUILD_TESTS=ON -DTOLVI_BUILD_BENCHMARKS=ON ${TOLVI_CMAKE_ARGS:-}
cmake --build "$build_dir" --target TolviHistoryScreenshots TolviCompactScreenshots TolviOnboardingScreenshots TolviSettingsScreenshots --parallel "$(nproc)"

mkdir -p "$out_dir"
rm -f "$out_dir"/*.png
# Every program runs; any that fails (a window drawing outside its rounded corners, say) fails the whole.
status=0
for program in Tolvi/history/gallery/TolviHistoryScreenshots Tolvi/compact/gallery/TolviCompactScreenshots \
               Tolvi/onboarding/gallery/TolviOnboardingScreenshots Tolvi/settings/gallery/TolviSettingsScreenshots; do
  bash tests/support/with-x11 --wm --compositor --screen "$screen" --dpi "$dpi" -- "$build_dir/$program" "$out_dir" ||
    status=1
done
exit "$status"
