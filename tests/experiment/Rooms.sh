#!/usr/bin/env bash
# The engine's rooms use only the rooms before them, and the engine nothing of a model or a
# window: every include of experiment/ROOM/ in a room's sources names an earlier room or its
# own, and none names model/, animation/, charts/ or app/.
#   Rooms.sh SOURCE_DIR ROOM...   (the rooms in order, lowest first)
set -euo pipefail
source=$1
shift
rooms=("$@")
bad=0
for ((i = 0; i < ${#rooms[@]}; i++)); do
    room=${rooms[$i]}
    for file in "$source/experiment/$room"/*.h "$source/experiment/$room"/*.cpp; do
        [ -e "$file" ] || continue
        while IFS= read -r included; do
            case $included in
            experiment/*/*)
                other=${included#experiment/}
                other=${other%%/*}
                for ((j = i + 1; j < ${#rooms[@]}; j++)); do
                    if [ "${rooms[$j]}" = "$other" ]; then
                        echo "experiment/$room/${file##*/} includes $included, of a later room"
                        bad=1
                    fi
                done
                ;;
            model/* | animation/* | charts/* | app/*)
                echo "experiment/$room/${file##*/} includes $included, outside the engine"
                bad=1
                ;;
            esac
        done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
    done
done
if [ $bad -ne 0 ]; then
    exit 1
fi
echo "every room uses only the rooms before it: ${rooms[*]}"
