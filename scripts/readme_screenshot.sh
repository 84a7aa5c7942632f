#!/usr/bin/env bash
# Takes the README's picture of the window on a Linux desktop,
# docs/screenshot.png: starts a virtual X display with a window manager
# (Openbox: title bar and frame), opens the window face of the built
# program with its own empty settings and two recent output folders, types
# an input file, picks the first folder, and grabs the screen. The paths
# shown are typed text; nothing is converted. (The manual's pictures come
# from the program's own screenshot mode, tarnwick -T.)
#
#   bash scripts/readme_screenshot.sh [build folder]     (default ./build)
#
# Needs the packages of scripts/setup.sh --package (openbox besides Xvfb,
# xdotool, xwininfo and ImageMagick).
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build}/bin/tarnwick
for tool in Xvfb xdotool import openbox; do
  command -v "$tool" >/dev/null || {
    echo "readme_screenshot.sh: $tool is missing; install it with: bash scripts/setup.sh --package" >&2
    exit 1
  }
done
[[ -x $program ]] || { echo "readme_screenshot.sh: no $program; build first" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime HOME=$work
mkdir -p "$XDG_CONFIG_HOME/Lumacraft/tarnwick" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf '[File]\nRecent Out Folders = /home/anna/Pictures/targa/\t/home/anna/Desktop/\n' \
  >"$XDG_CONFIG_HOME/Lumacraft/tarnwick/config.ini"

# A free display number: the first without a lock file.
display=90
while [[ -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
export DISPLAY=:$display
Xvfb "$DISPLAY" -screen 0 720x400x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

LC_ALL=C.UTF-8 "$program" >"$work/tarnwick.log" 2>&1 &
pids+=($!)
window=$(xdotool search --sync --onlyvisible --name '^Tarnwick 2.7$' | head -n 1)
xdotool windowmove --sync "$window" 100 60
sleep 1
# The input field has the focus; two tabs lead to the output folder list.
xdotool type --delay 5 '/home/anna/Pictures/harbour.jpg'
xdotool key Tab Tab Down
sleep 1
# The window with the frame Openbox drew around it, laid on a plain desktop
# background of a soft blue (the bare X screen is black).
root=$(xwininfo -root | awk '/Window id:/ {print $4}')
frame=$window
while :; do
  parent=$(xwininfo -tree -id "$frame" | awk '/Parent window id:/ {print $4}')
  [[ $parent == "$root" ]] && break
  frame=$parent
done
read -r x y w h < <(xwininfo -id "$frame" |
  awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF} /Height:/ {h=$NF}
       END {print x, y, w, h}')
import -window root "$work/screen.png"
convert -size 720x400 gradient:'#46709a'-'#223a55' \
  \( "$work/screen.png" -crop "${w}x${h}+${x}+${y}" +repage \) -geometry "+${x}+${y}" -composite \
  -strip docs/screenshot.png
echo "readme_screenshot.sh: wrote docs/screenshot.png"
