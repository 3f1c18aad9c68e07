#!/usr/bin/env bash
# The recipes of the README's "Running on many cores and machines", run as written: GNU
# parallel on this machine (two jobs, a small sweep), tools/parallel-shards.sh across two
# stand-in machines (an ssh that runs each command in a directory of its own), and the
# Slurm scripts under a stand-in sbatch that runs the array's tasks and the merge with the
# array variables set by hand.  Each merged summary must be the single process's (the wall
# time aside) and a deleted shard must be named.  Every command shown as a README recipe
# must appear there word for word.  Then the faults: a remote shard costs one ssh login and
# a failed one is named with its machine; a Slurm task that fails is named by the merge,
# which leaves nothing that looks finished, and is run again alone into the same folder; a
# folder that holds an earlier run (more shards, stale merged outputs, tables where this
# run writes none) gives this run's results.
# Usage: Shards.sh PATH/TO/rendova-batch SOURCE-DIR
set -euo pipefail
batch=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
src=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The README's commands run from the top of the tree: the same paths here.
mkdir -p "$work/build/bin"
ln -s "$batch" "$work/build/bin/rendova-batch"
ln -s "$src/tools" "$work/tools"
cd "$work"

fail() {
    echo "shards: $*" >&2
    exit 1
}
# Runs a README command (lines after the first are its continuations).
run() {
    local line
    while IFS= read -r line; do
        grep -qxF -- "    $line" "$src/README.md" || fail "the README does not show: $line"
    done <<<"$1"
    eval "$1"
}
# The outputs of a merge in DIR equal those of the single process in single/: the
# summary, the JSON but for the wall time, and the table.
same_as_single() {
    diff <(grep -v '^Wall time: ' "$1/summary.txt") <(grep -v '^Wall time: ' single/one.txt) ||
        fail "$1: the merged summary differs from the single process's"
    diff <(grep -v '"wall_time_s": ' "$1/merged.json") <(grep -v '"wall_time_s": ' single/one.json) ||
        fail "$1: the merged JSON differs from the single process's"
    cmp "$1/merged.csv" single/one.csv || fail "$1: the merged table differs"
}
# Fails unless DIR holds none of a merge's outputs.
nothing_merged() {
    local file
    for file in merged.json merged.csv summary.txt; do
        [ ! -e "$1/$file" ] || fail "$1/$file is left from an earlier run"
    done
}

bash -n tools/parallel-shards.sh tools/slurm-shards.sbatch tools/slurm-merge.sbatch

mkdir single
cd single
ln -s ../build build
run 'build/bin/rendova-batch --replications 40 --sweep pits.count=4,5 --json one.json --csv one.csv > one.txt'
cd ..

# All cores of this machine: two here, whatever the machine.
export OMP_NUM_THREADS=2
mkdir cores
cd cores
ln -s ../build build
run 'n=$(nproc)
parallel build/bin/rendova-batch --replications 40 --sweep pits.count=4,5 --shard {}/$n \
    --json shard-{}.json --csv shard-{}.csv ::: $(seq $n)
build/bin/rendova-batch merge --json merged.json --csv merged.csv shard-*.json > summary.txt'
[ "$(ls shard-*.json)" = "$(printf 'shard-1.json\nshard-2.json')" ] || fail "not two shards"
cd ..
same_as_single cores

cd cores
rm shard-2.json
status=0
run 'build/bin/rendova-batch merge shard-*.json' >out.txt 2>err.txt || status=$?
[ $status = 2 ] || fail "a merge without shard 2 exits with $status"
[ ! -s out.txt ] || fail "a refused merge printed a summary"
want='rendova-batch merge: shard 2/2 (replications 21 to 40) is missing'
[ "$(cat err.txt)" = "$want" ] || fail "a deleted shard is reported as: $(cat err.txt)"
grep -qxF -- "    $want" "$src/README.md" || fail "the README does not show: $want"
cd ..

# Across machines: two stand-in machines of two jobs each, reached by an ssh that runs
# the command in a home directory of each machine's own.
cat >ssh <<EOF
#!/usr/bin/env bash
echo login >>"$work/logins"
while [ \$# -gt 0 ]; do
    case \$1 in
    -[bcDeEFiJlLmoOpQRSwW]) shift 2 ;;
    -*) shift ;;
    *) break ;;
    esac
done
host=\$1
shift
[ "\${1:-}" != -- ] || shift
# A login sets SHELL to the user's shell, and GNU parallel's remote side runs the job in it.
export SHELL=\$(getent passwd "\$(id -un)" | cut -d: -f7)
mkdir -p "$work/machines/\$host" && cd "$work/machines/\$host" && exec bash -c "\$*"
EOF
chmod +x ssh
export PARALLEL_SSH=$work/ssh
printf '[pits]\ncount = 4\n' >depot.toml
run 'printf "2/node1\n2/node2\n" > nodes.txt
tools/parallel-shards.sh --sshloginfile nodes.txt --scenario depot.toml --csv 4 remote \
    --replications 40 --sweep pits.count=4,5' >/dev/null
[ -z "$(find machines -type f)" ] || fail "files left on the machines: $(find machines -type f)"
[ -d machines/node1 ] && [ -d machines/node2 ] || fail "a machine got no job"
same_as_single remote
[ "$(wc -l <logins)" = 4 ] || fail "4 remote shards took $(wc -l <logins) ssh logins, not one each"

# A shard that fails on a machine is named with the machine and its error (which shard
# and machine fail first may vary).
status=0
run 'tools/parallel-shards.sh --sshloginfile nodes.txt --scenario depot.toml 4 remote \
    --replications 40 --set pits.count=9' >/dev/null 2>err.txt || status=$?
[ $status = 1 ] || fail "a failed remote shard ends with $status"
want='parallel-shards: shard 1/4 failed on node1 (exit status 2): rendova-batch: --set pits.count=9: pits.count must be an integer from 1 to 8, got 9'
grep -qxF -- "    $want" "$src/README.md" || fail "the README does not show: $want"
grep -qx "parallel-shards: shard [1-4]/4 failed on node[12]${want#*node1}" err.txt ||
    fail "a failed remote shard is reported as: $(cat err.txt)"
nothing_merged remote

# A machine that runs nothing yet reports success: the script must not merge what is left.
status=0
PARALLEL_SSH=true tools/parallel-shards.sh --sshloginfile nodes.txt 2 remote \
    --replications 40 >/dev/null 2>err.txt || status=$?
[ $status = 1 ] || fail "shards that sent nothing back end with $status"
[ "$(cat err.txt)" = "$(printf '%s\n' "parallel-shards: shard 1/2 sent no shard-1.json back" \
    "parallel-shards: no shard finished; nothing is kept in remote")" ] ||
    fail "shards that sent nothing back are reported as: $(cat err.txt)"

# On this machine, the same script.
mkdir local
tools/parallel-shards.sh --jobs 2 --scenario depot.toml --csv 3 local --replications 40 \
    --sweep pits.count=4,5 >/dev/null
same_as_single local

# A shard that fails while others finish: those are kept and named, nothing half-written is
# left, nothing is merged.
cat >failing-batch <<EOF
#!/usr/bin/env bash
[[ " \$* " != *" --shard 3/4 "* ]] || { sleep 1; echo "shard 3 broke" >&2; exit 3; }
exec "$batch" "\$@"
EOF
chmod +x failing-batch
status=0
RENDOVA_BATCH=$work/failing-batch tools/parallel-shards.sh --sshloginfile nodes.txt --csv 4 \
    kept --replications 40 >/dev/null 2>err.txt || status=$?
[ $status = 1 ] || fail "a failed shard among finished ones ends with $status"
grep -qx "parallel-shards: shard 3/4 failed on node[12] (exit status 3): shard 3 broke" err.txt &&
    grep -qxF "parallel-shards: shards 1,2,4 of 4 finished: their files are kept in kept" err.txt ||
    fail "a failed shard among finished ones is reported as: $(cat err.txt)"
[ "$(cd kept && ls)" = "$(printf 'shard-1.csv\nshard-1.json\nshard-2.csv\nshard-2.json\nshard-4.csv\nshard-4.json')" ] ||
    fail "kept after a failed shard: $(cd kept && ls)"
build/bin/rendova-batch --replications 40 --shard 2/4 --json alone.json >/dev/null
cmp alone.json kept/shard-2.json || fail "a kept shard differs from the shard run alone"

# Slurm: the array's tasks one after another, then the merge.  Slurm sets the array
# variables from the --array list (--array=3: task 3, the only one); a task whose number is
# in FAIL_TASKS fails as a task does whose rendova-batch exits with an error, and one in
# CANCEL_TASKS never starts (cancelled while pending, or held).
sbatch() {
    local array="" after="" tasks=() part i
    while [[ $1 == --* ]]; do
        case $1 in
        --array=*) array=${1#--array=} ;;
        --dependency=afterany:*) after=${1#--dependency=afterany:} ;;
        --dependency=*) fail "the merge must run whatever the tasks' fate, not $1" ;;
        esac
        shift
    done
    if [ -n "$array" ]; then
        for part in ${array//,/ }; do
            if [[ $part == *-* ]]; then tasks+=($(seq "${part%-*}" "${part#*-}")); else tasks+=("$part"); fi
        done
        for i in "${tasks[@]}"; do
            [[ " ${CANCEL_TASKS:-} " != *" $i "* ]] || continue
            local batch=$RENDOVA_BATCH
            [[ " ${FAIL_TASKS:-} " != *" $i "* ]] || batch=false
            SLURM_ARRAY_TASK_ID=$i SLURM_ARRAY_TASK_MIN=${tasks[0]} SLURM_ARRAY_TASK_MAX=${tasks[-1]} \
                SLURM_ARRAY_TASK_COUNT=${#tasks[@]} RENDOVA_BATCH=$batch bash "$@" >/dev/null || true
        done
        echo 4242
    else
        [ "$after" = 4242 ] || fail "the merge does not wait for the array"
        bash "$@"
    fi
}
# An earlier run of another experiment in the same folder, with more shards and tables.
mkdir slurm
for i in 1 2 3 4 5 6; do
    build/bin/rendova-batch --replications 12 --shard $i/6 --json slurm/shard-$i.json \
        --csv slurm/shard-$i.csv >/dev/null
done
build/bin/rendova-batch merge --json slurm/merged.json --csv slurm/merged.csv \
    slurm/shard-*.json >slurm/summary.txt
run 'export RENDOVA_BATCH=$PWD/build/bin/rendova-batch
jobs=$(sbatch --parsable --array=1-4 tools/slurm-shards.sbatch --csv 4 slurm \
    --scenario depot.toml --replications 40 --sweep pits.count=4,5)
sbatch --dependency=afterany:$jobs tools/slurm-merge.sbatch 4 slurm'
same_as_single slurm
[ ! -e slurm/shard-5.json ] && [ ! -e slurm/shard-6.csv ] || fail "shards of the earlier run are left"

# Task 3 fails: the merge names it, exits with 1 and leaves no merged output or summary.
status=0
FAIL_TASKS=3 run 'jobs=$(sbatch --parsable --array=1-4 tools/slurm-shards.sbatch --csv 4 slurm \
    --scenario depot.toml --replications 40 --sweep pits.count=4,5)
sbatch --dependency=afterany:$jobs tools/slurm-merge.sbatch 4 slurm' 2>err.txt || status=$?
[ $status = 1 ] || fail "a merge without shard 3 exits with $status"
want='slurm-merge: slurm: shard 3/4 is missing (its task failed or was cancelled); run it again with sbatch --array=3 tools/slurm-shards.sbatch and the same arguments, then this merge'
[ "$(cat err.txt)" = "$want" ] || fail "a failed task is reported as: $(cat err.txt)"
grep -qxF -- "    $want" "$src/README.md" || fail "the README does not show: $want"
nothing_merged slurm

# Task 3 alone, again, into the same folder; then the merge.
run 'jobs=$(sbatch --parsable --array=3 tools/slurm-shards.sbatch --csv 4 slurm \
    --scenario depot.toml --replications 40 --sweep pits.count=4,5)
sbatch --dependency=afterany:$jobs tools/slurm-merge.sbatch 4 slurm'
same_as_single slurm

# Tasks that never started, in a folder of an earlier run of 8 shards of another
# experiment: the merge names them (not the earlier run's shards), exits with 1 and merges
# nothing; run, they complete the experiment.
jobs=$(sbatch --parsable --array=1-8 tools/slurm-shards.sbatch --csv 8 slurm-old \
    --replications 16)
sbatch --dependency=afterany:$jobs tools/slurm-merge.sbatch 8 slurm-old >/dev/null
status=0
jobs=$(CANCEL_TASKS="1 3 4" sbatch --parsable --array=1-4 tools/slurm-shards.sbatch --csv 4 \
    slurm-old --scenario depot.toml --replications 40 --sweep pits.count=4,5)
sbatch --dependency=afterany:$jobs tools/slurm-merge.sbatch 4 slurm-old 2>err.txt || status=$?
[ $status = 1 ] || fail "a merge whose tasks 1, 3 and 4 never started exits with $status"
want='slurm-merge: slurm-old: shards 1,3,4 of 4 never started (their tasks were cancelled, or held and not released); run them again with sbatch --array=1,3,4 tools/slurm-shards.sbatch and the same arguments, then this merge'
[ "$(cat err.txt)" = "$want" ] || fail "tasks that never started are reported as: $(cat err.txt)"
nothing_merged slurm-old
jobs=$(sbatch --parsable --array=1,3,4 tools/slurm-shards.sbatch --csv 4 slurm-old \
    --scenario depot.toml --replications 40 --sweep pits.count=4,5)
sbatch --dependency=afterany:$jobs tools/slurm-merge.sbatch 4 slurm-old >/dev/null
same_as_single slurm-old

# Into a new folder, every task cancelled: the merge names them all.
status=0
jobs=$(CANCEL_TASKS="1 2 3 4" sbatch --parsable --array=1-4 tools/slurm-shards.sbatch 4 \
    slurm-new --replications 40)
sbatch --dependency=afterany:$jobs tools/slurm-merge.sbatch 4 slurm-new 2>err.txt || status=$?
[ $status = 1 ] && grep -qxF "slurm-merge: slurm-new: shards 1,2,3,4 of 4 never started (their tasks were cancelled, or held and not released); run them again with sbatch --array=1,2,3,4 tools/slurm-shards.sbatch and the same arguments, then this merge" err.txt ||
    fail "a merge into a folder no task made: exit status $status, $(cat err.txt)"

# A merge submitted without RENDOVA_BATCH, and none on the PATH: one line, exit status 2,
# nothing touched.
status=0
env -u RENDOVA_BATCH PATH=/usr/bin:/bin bash tools/slurm-merge.sbatch 4 slurm >/dev/null \
    2>err.txt || status=$?
[ $status = 2 ] && grep -qxF "slurm-merge: no rendova-batch at 'rendova-batch': export RENDOVA_BATCH=/path/to/rendova-batch, then submit this merge again" err.txt ||
    fail "a merge without rendova-batch: exit status $status, $(cat err.txt)"
same_as_single slurm

# The same experiment without tables: the tables of the run before are not merged.
jobs=$(sbatch --parsable --array=1-4 tools/slurm-shards.sbatch 4 slurm \
    --scenario depot.toml --replications 40 --sweep pits.count=4,5)
sbatch --dependency=afterany:$jobs tools/slurm-merge.sbatch 4 slurm >/dev/null
[ ! -e slurm/merged.csv ] || fail "a run without tables merged the tables of the run before"
cmp <(grep -v '"wall_time_s": ' slurm/merged.json) <(grep -v '"wall_time_s": ' single/one.json) ||
    fail "the merged JSON of the run without tables differs"
echo "shards: every recipe gives the single process's summary"
