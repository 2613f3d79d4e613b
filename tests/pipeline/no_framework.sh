#!/bin/sh
# The pipeline's sources reach no image slot, window or framework call:
# every picture comes in as an argument.
#   no_framework.sh SRC_PIPELINE_DIR
set -eu
if grep -rnE 'image_table\.h|orvant/images\.h|windows/|ORV_[A-Za-z]|imageTable|currentImage|kSlot' "$1"; then
    echo "the pipeline reaches into the framework (lines above)" >&2
    exit 1
fi
