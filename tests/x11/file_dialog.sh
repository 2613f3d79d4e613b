#!/usr/bin/env bash
# The image file dialog on a real X server (Xvfb): it appears with its
# folder listed, keys alone open a folder with a pattern, move into the list
# and choose a file whose name is not valid UTF-8, byte for byte; a save
# chooses the name it will write and asks about the file that would change.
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
: >"$folder/top.png"  # hidden by the AVI filter: the line under the list says so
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

# Save: a name typed with a picture extension is the name written, whatever
# the filter (BMP at first); a name without one gets the filter's, and the
# question before replacing is about that file; a link's question names the
# file it leads to.
: >"$folder/photo.bmp"
: >"$folder/victim.txt"
ln -s victim.txt "$folder/link.bmp"
save() {  # save KEYS... : one save dialog, the keys typed, its result line
    "$demo" save "$folder" >"$out/file_dialog_save.log" 2>&1 & pid=$!; pids+=($pid)
    check "save dialog appears" "$probe" focused orv_filedlg 10000 >/dev/null
    for k in "$@"; do "$probe" key orv_filedlg "$k"; done
}
save x period p n g Return
check "the dialog ends" "$probe" gone orv_filedlg 10000
wait $pid
check "x.png is chosen as typed" grep -qxF "chosen $folder/x.png" "$out/file_dialog_save.log"
for case in photo link; do
    if [ $case = photo ]; then save p h o t o Return; else save l i n k period b m p Return; fi
    check "the $case question comes" "$probe" focused plat_msgbox 10000 >/dev/null
    "$probe" screenshot "$out/x11_file_dialog_$case.png"
    "$probe" key plat_msgbox Return
    check "the dialog ends" "$probe" gone orv_filedlg 10000
    wait $pid
    check "the $case name is chosen" grep -qxF "chosen $folder/$case.bmp" "$out/file_dialog_save.log"
done
echo "file_dialog: $passed passed, $failed failed"
[ $failed -eq 0 ]
