#!/usr/bin/env bash
# The recipes of the README's "Running on many cores and machines", run as written: GNU
# parallel on this machine (two jobs, a small sweep), tools/parallel-shards.sh across two
# stand-in machines (an ssh that runs each command in a directory of its own), and the
# Slurm scripts under a stand-in sbatch that runs the array's tasks and the merge with the
# array variables set by hand.  Each merged summary must be the single process's (the wall
# time aside) and a deleted shard must be named.  Every command run here must appear in the
# README word for word.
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

# A machine that runs nothing yet reports success: the script must not merge what is left.
status=0
PARALLEL_SSH=true tools/parallel-shards.sh --sshloginfile nodes.txt 2 remote \
    --replications 40 >/dev/null 2>err.txt || status=$?
[ $status = 1 ] || fail "shards that sent nothing back end with $status"
grep -qxF "parallel-shards: shard 1/2 sent no shard-1.json back; what was written is in remote" \
    err.txt || fail "shards that sent nothing back are reported as: $(tail -1 err.txt)"

# On this machine, the same script.
mkdir local
tools/parallel-shards.sh --jobs 2 --scenario depot.toml --csv 3 local --replications 40 \
    --sweep pits.count=4,5 >/dev/null
same_as_single local

# Slurm: the array's tasks one after another, then the merge.
sbatch() {
    local array="" after=""
    while [[ $1 == --* ]]; do
        case $1 in
        --array=*) array=${1#--array=} ;;
        --dependency=afterok:*) after=${1#--dependency=afterok:} ;;
        esac
        shift
    done
    if [ -n "$array" ]; then
        local count=${array#1-} i
        for i in $(seq "$count"); do
            SLURM_ARRAY_TASK_ID=$i SLURM_ARRAY_TASK_MIN=1 SLURM_ARRAY_TASK_MAX=$count \
                SLURM_ARRAY_TASK_COUNT=$count bash "$@" >/dev/null
        done
        echo 4242
    else
        [ "$after" = 4242 ] || fail "the merge does not wait for the array"
        bash "$@"
    fi
}
run 'export RENDOVA_BATCH=$PWD/build/bin/rendova-batch
jobs=$(sbatch --parsable --array=1-4 tools/slurm-shards.sbatch --csv slurm \
    --replications 40 --sweep pits.count=4,5)
sbatch --dependency=afterok:$jobs tools/slurm-merge.sbatch slurm'
same_as_single slurm
echo "shards: every recipe gives the single process's summary"
