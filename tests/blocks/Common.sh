# Sourced by the block tools' test scripts: their arguments (RENDOVA_FLOW SOURCE_DIR
# WORK_DIR), a fresh work folder to run in, and fail.
set -euo pipefail
flow=$1 source=$2 work=$3
rm -rf "$work" && mkdir -p "$work" && cd "$work"
fail() {
    echo "$*"
    exit 1
}
