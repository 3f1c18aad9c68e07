#!/usr/bin/env bash
# The block models of examples/ against queueing theory: each figure's interval over 20 long
# replications (fixed seeds) must hold the exact value.  The intervals are simultaneous 95%
# intervals for the table's 31 figures (Bonferroni: each a t interval at 1 - 0.05 / 31, whose
# quantile for 19 degrees of freedom is 3.673895), so that the table as a whole misses with
# a chance of at most 5%.  M/M/c queues against Erlang C,
# the M/D/1 queue against Pollaczek-Khinchine, tandem queues and a network with feedback
# against the product form, a closed cyclic network against mean value analysis, the
# utilisation of a shared resource against its offered load, and machines that break down
# and wait for repairers against the finite source's birth and death solution.  Prints the
# table of cases.
# Usage: Theory.sh RENDOVA_FLOW SOURCE_DIR WORK_DIR
set -euo pipefail
flow=$1 source=$2 work=$3
mkdir -p "$work"
cd "$work"

# check MODEL FIGURE=EXACT ...: the model's replications, and each figure's interval.
failed=0 checks=0
check() {
    local model=$1
    shift
    "$flow" "$source/examples/$model" --replications 20 --seeding per-replication \
        --global-seed 1 --json theory.json >/dev/null
    for pair in "$@"; do
        local key=${pair%%=*} exact=${pair#*=}
        checks=$((checks + 1))
        jq -r --arg k "$key" '.per_replication[] | .[$k]' theory.json |
            awk -v m="$model" -v k="$key" -v x="$exact" '
            { v[NR] = $1; sum += $1 }
            END {
                mean = sum / NR
                for (i = 1; i <= NR; ++i) ss += (v[i] - mean) ^ 2
                half = 3.673895 * sqrt(ss / (NR - 1) / NR)
                inside = mean - half <= x && x <= mean + half
                printf "%-20s %-21s %.5f  [%.5f, %.5f]  exact %.5f  %s\n", m, k, mean,
                       mean - half, mean + half, x, inside ? "inside" : "OUTSIDE"
                exit inside ? 0 : 1
            }' || failed=1
    done
}

# M/M/c: Erlang B by its recurrence, then C; the wait in the queue and the number waiting.
erlang() { # c lambda mu -> Wq Lq rho
    awk -v c="$1" -v l="$2" -v m="$3" 'BEGIN {
        a = l / m; rho = a / c; b = 1
        for (k = 1; k <= c; ++k) b = a * b / (k + a * b)
        C = b / (1 - rho * (1 - b)); lq = C * rho / (1 - rho)
        printf "%.10f %.10f %.10f\n", lq / l, lq, rho }'
}
read -r wq lq rho < <(erlang 3 2.4 1)
check blocks/mm3.toml desk_wait_mean="$wq" desk_queue_mean="$lq" desk_util="$rho"
read -r wq lq rho < <(erlang 2 1.4 1)
check queue/queue.toml station_wait_mean="$wq" station_queue_mean="$lq" station_util="$rho"

# M/D/1: Pollaczek-Khinchine, Wq = rho D / (2 (1 - rho)) with D = 1, lambda = 0.8.
check blocks/md1.toml desk_wait_mean=2 desk_queue_mean=1.6 desk_util=0.8

# Tandem M/M/1 queues (lambda 1; mu 2 and 1.5): Wq = rho / (mu - lambda), and the time in
# the system the sum of 1 / (mu - lambda).
check blocks/tandem.toml first_wait_mean=0.5 second_wait_mean=1.3333333333 \
    out_time_mean=3

# Feedback (lambda 1, a quarter back; mu 3 and 2): each station sees Lambda = 4/3, as an
# M/M/1 queue of the product form; the time in the system is the number in it over lambda.
check blocks/feedback.toml first_wait_mean=0.2666666667 second_wait_mean=1 \
    first_util=0.4444444444 second_util=0.6666666667 out_time_mean=2.8

# Closed cyclic network of 5 jobs (mean services 1, 0.5, 2/3): mean value analysis.
read -r -a mva < <(awk 'BEGIN {
    n = 3; d[1] = 1; d[2] = 0.5; d[3] = 2 / 3
    for (i = 1; i <= n; ++i) q[i] = 0
    for (k = 1; k <= 5; ++k) {
        total = 0
        for (i = 1; i <= n; ++i) { r[i] = d[i] * (1 + q[i]); total += r[i] }
        x = k / total
        for (i = 1; i <= n; ++i) q[i] = x * r[i]
    }
    for (i = 1; i <= n; ++i) printf "%.10f %.10f ", r[i] - d[i], x * d[i]
    printf "\n" }')
check blocks/cyclic.toml one_wait_mean="${mva[0]}" one_util="${mva[1]}" \
    two_wait_mean="${mva[2]}" two_util="${mva[3]}" three_wait_mean="${mva[4]}" \
    three_util="${mva[5]}"

# A resource of 2 units seized for a mean of 1 by work at rates 0.6 and 0.5: its busy units
# are the offered load 1.1 and its utilisation 0.55; both streams wait as in M/M/2.
read -r wq lq rho < <(erlang 2 1.1 1)
check blocks/shared.toml crew_busy_mean=1.1 crew_util=0.55 take_order_wait_mean="$wq" \
    take_repair_wait_mean="$wq"

# Machine repair: 5 machines that each break down at rate 0.1 while working, 2 repairers at
# rate 1.  With n machines broken, p(n) is proportional to the product over k < n of
# (5 - k) 0.1 / min(k + 1, 2); the machines working are 5 - n, the repairers busy min(n, 2)
# of 2, and the machines waiting n - 2 beyond two, whose wait is their number over the rate
# of breakdowns (Little).
read -r working util waiting wait < <(awk 'BEGIN {
    K = 5; c = 2; l = 0.1; m = 1; p = 1; total = 0
    for (n = 0; n <= K; ++n) {
        if (n > 0) p *= (K - n + 1) * l / ((n < c ? n : c) * m)
        total += p; broken += n * p; busy += (n < c ? n : c) * p
        if (n > c) waiting += (n - c) * p
    }
    working = K - broken / total
    printf "%.10f %.10f %.10f %.10f\n", working, busy / total / c, waiting / total,
           waiting / total / (l * working) }')
check blocks/repair.toml working_busy_mean="$working" repair_util="$util" \
    repair_queue_mean="$waiting" repair_wait_mean="$wait"

[ $checks = 31 ] || { echo "$checks figures, not the 31 the quantile is for"; exit 1; }
[ $failed = 0 ] || { echo "an exact value lies outside its interval"; exit 1; }
echo "block models: every exact value inside its interval"
