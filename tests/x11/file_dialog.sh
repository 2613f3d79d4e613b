#!/usr/bin/env bash
# The image file dialog on a real X server (Xvfb): it appears with its
# folder listed, keys alone open a folder with a pattern, move into the list
# and choose a file whose name is not valid UTF-8, byte for byte.
#   file_dialog.sh FILE_DIALOG_DEMO X11_PROBE OUTDIR
set -u
demo=$1 probe=$2 out=${3:-/tmp}
. "$(dirname "$0")/lib.sh"
start_xvfb 140 1280x1024x24 "$out/xvfb_file_dialog.log"
folder=$(mktemp -d)
trap 'kill "${pids[@]}" 2>/dev/null; kill $xvfb 2>/dev/null; wait 2>/dev/null; rm -rf "$XDG_RUNTIME_DIR" "$folder"' EXIT
mkdir "$folder/photos" "$folder/photos/holiday"
for n in img1 img2 img10 Beach; do : >"$folder/photos/$n.png"; done
: >"$folder/clip.avi"
odd=$(printf 'bad\377name.png')
: >"$folder/photos/$odd"

"$demo" load "$folder" >"$out/file_dialog.log" 2>&1 & pid=$!; pids+=($pid)
check "dialog appears" "$probe" wait orv_filedlg 10000
"$probe" screenshot "$out/x11_file_dialog_start.png"
# Type photos/*.png and Enter: the folder opens with that pattern.
for k in p h o t o s slash Shift+asterisk period p n g Return; do "$probe" key orv_filedlg $k; done
# Shift+Tab into the list, then Home (".."), past the folder to the odd name (before Beach.png).
for k in Shift+Tab Home Down Down; do "$probe" key orv_filedlg $k; done
"$probe" screenshot "$out/x11_file_dialog.png"
"$probe" key orv_filedlg Return
check "the dialog ends" "$probe" gone orv_filedlg 10000
wait $pid
check "the odd name is chosen exactly" grep -qaxF "chosen $folder/photos/$odd" "$out/file_dialog.log"
echo "file_dialog: $passed passed, $failed failed"
[ $failed -eq 0 ]
