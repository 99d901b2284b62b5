#!/usr/bin/env bash
# Times Velor's file digests and unzip as whole processes (bench/velor_io_tool)
# against the system's tools on the same files: md5sum, a plain zlib CRC-32
# loop (in the driver), unzip. Each round runs every pair once, in
# alternating order; the table gives the medians of wall time and of CPU
# time (user + system, from `perf stat -e task-clock`), since on a busy
# machine a process waits for a core longer than it computes. Time spent
# waiting on the disk shows in wall time only.
#
# usage: bench/io_compare.sh DIR TOOL [OLD_TOOL] [ROUNDS]
#   DIR       where the files live (made on first use, ~260 MiB); its
#             filesystem is the one measured
#   TOOL      build/bench/bench/velor_io_tool
#   OLD_TOOL  optional: another build of the driver, timed in the same rounds
#   ROUNDS    default 9
#
# Every timed run starts with a warm page cache for its input and after a
# `sync`, so the files an earlier run wrote (or is about to replace) are on
# disk, as they are when a hot fix lands over an installed pack.
set -euo pipefail

dir=$1
tool=$(realpath "$2")
old=${3:+$(realpath "$3")}
rounds=${4:-9}
mkdir -p "$dir"
[ -f "$dir/digest.bin" ] && [ -f "$dir/small-files.zip" ] || "$tool" make-data "$dir"
file=$dir/digest.bin
zip=$dir/small-files.zip

declare -A times cpu
sides=(velor tool)
[ -n "$old" ] && sides+=(old)

# time_run KEY COMMAND...: appends the command's wall time and its CPU time,
# both in microseconds.
time_run() {
    local key=$1
    shift
    local t0=${EPOCHREALTIME/./}
    perf stat -x, -e task-clock -o "$dir/perf.out" "$@" >/dev/null
    local t1=${EPOCHREALTIME/./}
    times[$key]+="$((t1 - t0)) "
    cpu[$key]+="$(awk -F, '/task-clock/ {printf "%d", $1 * 1000}' "$dir/perf.out") "
}

median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

# What each side runs for each case; PREP runs untimed before each run.
command_for() {
    local case=$1 side=$2 bin=$tool
    [ "$side" = old ] && bin=$old
    case "$case:$side" in
        md5:tool) echo "md5sum $file" ;;
        md5:*) echo "$bin md5 $file" ;;
        crc:tool) echo "$tool zlib-crc $file" ;;
        crc:*) echo "$bin crc $file" ;;
        unzip-new:tool) echo "unzip -q $zip -d $dir/new-$side" ;;
        unzip-new:*) echo "$bin unzip $zip $dir/new-$side" ;;
        unzip-over:tool) echo "unzip -q -o $zip -d $dir/over-$side" ;;
        unzip-over:*) echo "$bin unzip $zip $dir/over-$side" ;;
    esac
}
prepare() {
    local case=$1 side=$2
    case "$case" in
        unzip-new) rm -rf "$dir/new-$side" ;;
        unzip-over) [ -d "$dir/over-$side" ] || unzip -q "$zip" -d "$dir/over-$side" ;;
    esac
    cat "$file" "$zip" >/dev/null
    sync
}

cases=(md5 crc unzip-new unzip-over)
for ((r = 0; r < rounds; r++)); do
    for c in "${cases[@]}"; do
        order=("${sides[@]}")
        # Alternate who goes first, so a drift in load favours neither.
        if ((r % 2)); then
            order=()
            for ((i = ${#sides[@]} - 1; i >= 0; i--)); do order+=("${sides[i]}"); done
        fi
        for s in "${order[@]}"; do
            prepare "$c" "$s"
            # shellcheck disable=SC2046
            time_run "$c:$s" $(command_for "$c" "$s")
        done
    done
done

ms() { bc -l <<<"$1/1000"; }
printf '%-11s | %9s %9s %6s | %9s %9s %6s' case "velor" "tool" ratio "velor" "tool" ratio
[ -n "$old" ] && printf ' | %9s %6s %9s %6s' "old" "/tool" "old" "/tool"
printf '\n%-11s | %-26s | %-26s' "" "wall ms" "CPU ms"
[ -n "$old" ] && printf ' | %-6s %-20s' "wall" "CPU"
printf '\n'
for c in "${cases[@]}"; do
    v=$(median <<<"${times[$c:velor]}") t=$(median <<<"${times[$c:tool]}")
    vc=$(median <<<"${cpu[$c:velor]}") tc=$(median <<<"${cpu[$c:tool]}")
    printf '%-11s | %9.1f %9.1f %6.3f | %9.1f %9.1f %6.3f' "$c" "$(ms "$v")" "$(ms "$t")" "$(bc -l <<<"$v/$t")" \
        "$(ms "$vc")" "$(ms "$tc")" "$(bc -l <<<"$vc/$tc")"
    if [ -n "$old" ]; then
        o=$(median <<<"${times[$c:old]}") oc=$(median <<<"${cpu[$c:old]}")
        printf ' | %9.1f %6.3f %9.1f %6.3f' "$(ms "$o")" "$(bc -l <<<"$o/$t")" "$(ms "$oc")" "$(bc -l <<<"$oc/$tc")"
    fi
    printf '\n'
done
rm -rf "$dir"/new-* "$dir"/over-* "$dir/perf.out"
