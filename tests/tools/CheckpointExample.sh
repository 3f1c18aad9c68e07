#!/usr/bin/env bash
# The README's checkpoint example, run as written in a scratch folder; the resumed run's
# table must be that of three uninterrupted days.
#   CheckpointExample.sh PATH/TO/rendova-batch
set -euo pipefail
batch=$(realpath "$1")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
"$batch" --days 3 --checkpoint-at 43200 --checkpoint noon.ckpt >/dev/null
"$batch" --resume noon.ckpt --csv rest.csv >/dev/null
"$batch" --days 3 --csv whole.csv >/dev/null
cmp rest.csv whole.csv
echo "resumed table identical to the uninterrupted one"
