#!/bin/sh
# Renders a fixed set of renderer outputs (every mode and interlacer) into a
# directory, so two builds' outputs can be compared byte for byte:
#   render_cases.sh RENDERER OUTDIR
set -eu
R=$1
O=$2
D=$(cd "$(dirname "$0")/../data/stereo_pair" && pwd)
mkdir -p "$O"
P="--left $D/left.jpg --right $D/right.jpg"
run() {
    name=$1
    shift
    "$R" "$@" >/dev/null 2>"$O/$name.err" || { echo "failed: $name" >&2; cat "$O/$name.err" >&2; exit 1; }
}
run readme $P --depth-out "$O/readme_depth.png" -o "$O/readme.png"
run sgm $P --depth-method sgm --depth-view-out "$O/sgm_view.png" -o "$O/sgm.png"
run bt_view $P --depth-method bt --depth-view-out "$O/bt_view.png" -o "$O/bt.png"
run stable $P --interlacer stable --views-out "$O/stable_views.png" --work-out "$O/stable_work.png" -o "$O/stable.png"
run bata $P --interlacer bata --work-out "$O/bata_work.png" -o "$O/bata.png"
run bata_odd $P --interlacer bata --width 641 --height 362 --pitch -9.5 --views 7 --shift 120 -o "$O/bata_odd.png"
run stable_odd $P --interlacer stable --width 641 --height 362 --pitch 23.25 --views 11 --swap -o "$O/stable_odd.png"
run exact $P --interlacer exact --slant 0.75 --phase 3.5 --subpixels bgr --reverse-views --blend -o "$O/exact.png"
run exact_plain $P --interlacer exact --slant -0.5 --phase 1 -o "$O/exact_plain.png"
run bands_stable $P --bands -o "$O/bands_stable.png"
run bands_bata $P --bands --interlacer bata --width 1000 --height 600 -o "$O/bands_bata.png"
# The picture and its depth made above as inputs.
run image_depth --image "$D/left.jpg" --depth "$O/readme_depth.png" --views 5 -o "$O/image_depth.png"
run print_png $P --dpi 150 --lpi 20 --size 4x3in -o "$O/print.png"
run print_tif $P --dpi 150 --lpi 20 --size 4x3in --marks 0.25 -o "$O/print.tif"
run pitch_test --dpi 150 --size 6x4in --pitch-test 28:32:0.5 -o "$O/pitch_test.png"
run strip --interlacer exact --strip "$O/stable_views.png" --views 9 --pitch 12.5 --slant 0.5 -o "$O/strip.png"
run views_print --dpi 150 --lpi 30 --size 2x2in --lenses horizontal --view-image "$O/readme.png" --view-image "$O/bata.png" -o "$O/views_print.tif"
