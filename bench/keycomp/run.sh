#!/usr/bin/env bash
# The keycomp benchmark: compiles a generated text command file of MIB MiB
# (default 64) and lists its compiled form, as whole processes, each run
# beside `cp` of the same input (which reads and writes as many bytes).
# For comparison it also times dd copying the text file through user space
# with reads of 64 KiB, as keycomp does (cp can copy inside the
# kernel).  Reports the best time of RUNS rounds (default 5) and the peak resident size
# (/usr/bin/time -v's "Maximum resident set size"), and checks the goals:
# compile and list each within 3 times cp, peak memory under 8 MiB, for the
# large file and for a small one alike.
#
#   bench/keycomp/run.sh BUILD_DIR [MIB] [RUNS]
set -euo pipefail
build=$(cd "${1:?usage: run.sh BUILD_DIR [MIB] [RUNS]}" && pwd)
mib=${2:-64}
runs=${3:-5}
keycomp="$build/bin/keycomp"
generator="$build/bench/make_bench_command_file"
[ -x "$keycomp" ] && [ -x "$generator" ] || {
  echo "build keycomp and make_bench_command_file in $build first" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Elapsed milliseconds and peak resident KiB of one command, as "MS KIB".
measure() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -v -o time.out "$@" > /dev/null
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000000 )) $(awk -F': ' '/Maximum resident set size/ {print $2}' time.out)"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

# Best time and highest peak memory over the rounds, for each of the four.
bench_size() {
  local size=$1
  "$generator" "$size" BENCH.LKA
  "$keycomp" BENCH.LKA > /dev/null
  local names=(cp_text dd_text compile cp_compiled list)
  declare -gA best peak
  for n in "${names[@]}"; do best[$n]=999999999; peak[$n]=0; done
  for ((round = 0; round < runs; round++)); do
    for n in "${names[@]}"; do
      case $n in
        cp_text) result=$(measure cp BENCH.LKA OUT.BIN) ;;
        dd_text) result=$(measure dd if=BENCH.LKA of=OUT.BIN bs=64K status=none) ;;
        compile) result=$(measure "$keycomp" BENCH.LKA OUT.LKC) ;;
        cp_compiled) result=$(measure cp BENCH.LKC OUT.BIN) ;;
        list) result=$(measure "$keycomp" BENCH.LKC OUT.LKA) ;;
      esac
      read -r ms kib <<< "$result"
      (( ms < best[$n] )) && best[$n]=$ms
      (( kib > peak[$n] )) && peak[$n]=$kib
    done
  done
  printf 'input %s MiB: text %d bytes, compiled %d bytes, listing %d bytes\n' "$size" \
    "$(stat -c %s BENCH.LKA)" "$(stat -c %s BENCH.LKC)" "$(stat -c %s OUT.LKA)"
  printf '  %-22s %8s %8s %10s\n' step "best ms" "x cp" "peak KiB"
  printf '  %-22s %8d %8s %10d\n' "cp BENCH.LKA" "${best[cp_text]}" "" "${peak[cp_text]}"
  printf '  %-22s %8d %8.2f %10d\n' "dd bs=64K BENCH.LKA" "${best[dd_text]}" \
    "$(ratio "${best[dd_text]}" "${best[cp_text]}")" "${peak[dd_text]}"
  printf '  %-22s %8d %8.2f %10d\n' "keycomp BENCH.LKA" "${best[compile]}" \
    "$(ratio "${best[compile]}" "${best[cp_text]}")" "${peak[compile]}"
  printf '  %-22s %8d %8s %10d\n' "cp BENCH.LKC" "${best[cp_compiled]}" "" "${peak[cp_compiled]}"
  printf '  %-22s %8d %8.2f %10d\n' "keycomp BENCH.LKC" "${best[list]}" \
    "$(ratio "${best[list]}" "${best[cp_compiled]}")" "${peak[list]}"
}

status=0
check() {  # what, holds (0/1)
  if [ "$2" -eq 1 ]; then echo "  goal met:    $1"; else echo "  goal missed: $1"; status=1; fi
}

echo "keycomp benchmark, $runs rounds, on $(nproc) processors (load: $(cut -d' ' -f1-3 /proc/loadavg))"
bench_size 4
small_compile=${peak[compile]}
small_list=${peak[list]}
bench_size "$mib"
check "compile within 3 x cp" "$(( best[compile] <= 3 * best[cp_text] ? 1 : 0 ))"
check "list within 3 x cp" "$(( best[list] <= 3 * best[cp_compiled] ? 1 : 0 ))"
max_kib=$(printf '%s\n' "$small_compile" "$small_list" "${peak[compile]}" "${peak[list]}" | sort -n | tail -1)
check "peak memory under 8 MiB at 4 and $mib MiB (highest $max_kib KiB)" "$(( max_kib < 8192 ? 1 : 0 ))"
exit $status
