#!/usr/bin/env bash
# Builds the fuzz targets with clang++ and runs each for a bounded time.
#
#   fuzz/run.sh [-t SECONDS] [-j PARALLEL] [-o OUT] [-b BUILD] [-r] [TARGET...]
#
# -r only runs the inputs kept in OUT again (after a fix, or with the current
# build after a long run) and prints the summary.
# Defaults: 60 s per target, 3 targets at once, output in build/fuzz-out,
# binaries in build/fuzz (a long run wants its own -b, so that a rebuild does
# not change the binary its fork-mode jobs start).
# Each target runs as one libFuzzer process in fork mode with one job, so a
# crash, timeout or out-of-memory input is kept and the run goes on.  Kept
# inputs land in OUT/artifacts/<target>/; the working corpus in
# OUT/corpus/<target>/ (kept between runs), logs in OUT/logs/.
# Every kept input is run again and compared with fuzz/findings/known.txt
# (extended regular expressions over the reproduction's output): the script
# fails when an input matches none, i.e. for a new finding.
set -uo pipefail
# The whole script is one block, read before it runs: editing the file
# during an hour's run cannot change what the run does.
{
cd "$(dirname "$0")/.."

seconds=60
parallel=3
out=build/fuzz-out
build=build/fuzz
recheck=0
while getopts "t:j:o:b:r" option; do
  case $option in
    r) recheck=1 ;;
    b) build=$OPTARG ;;
    t) seconds=$OPTARG ;;
    j) parallel=$OPTARG ;;
    o) out=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
targets=("$@")
root=$(pwd)
out=$(realpath -m "$out")
[ ${#targets[@]} -eq 0 ] && targets=(fuzz_recognition fuzz_parameters fuzz_parameter_strings
                                     fuzz_pdf417_codewords fuzz_datamatrix_codewords fuzz_g4_encoder)

cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALV_FUZZ=ON -DTALV_BUILD_TESTS=OFF \
      -DTALV_BUILD_TOOLS=OFF -DTALV_BUILD_BENCH=OFF > /dev/null || exit 1
cmake --build "$build" -j8 > "$build/build.log" 2>&1 || { tail -40 "$build/build.log"; exit 1; }

mkdir -p "$out/logs"
rm -rf "$out/seeds"
python3 fuzz/make_seeds.py "$out/seeds" || exit 1
export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run_one() {
  local target=$1
  local binary=$root/$build/fuzz/$target
  mkdir -p "$out/corpus/$target" "$out/artifacts/$target" "$out/seeds/$target"
  local options=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1
                 -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560
                 -artifact_prefix="$out/artifacts/$target/")
  [ -f "fuzz/$target.dict" ] && options+=(-dict="$root/fuzz/$target.dict")
  [ "$target" = fuzz_recognition ] && options+=(-max_len=65536)
  # Runs in the output folder: the library writes its diagnostic files
  # into the current directory.
  (cd "$out" && "$binary" "${options[@]}" "corpus/$target" "seeds/$target") \
      > "$out/logs/$target.log" 2>&1
}

running=0
for target in "${targets[@]}"; do
  [ "$recheck" -eq 1 ] && break
  run_one "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

new=0
known_patterns=fuzz/findings/known.txt
patterns=$(mktemp)
grep -v -e '^#' -e '^$' "$known_patterns" > "$patterns"
index=$out/artifacts/index.txt
mkdir -p "$out/artifacts"
: > "$index"
echo "target                      execs        cov      ft   corpus  kept  new  passing"
for target in "${targets[@]}"; do
  log=$out/logs/$target.log
  # The last statistics line of the fork-mode run.
  stats=$(grep -E "^#[0-9]+: cov: " "$log" | tail -1)
  execs=$(sed -E 's/^#([0-9]+):.*/\1/' <<< "$stats")
  cov=$(sed -E 's/.* cov: ([0-9]+).*/\1/' <<< "$stats")
  ft=$(sed -E 's/.* ft: ([0-9]+).*/\1/' <<< "$stats")
  corpus=$(find "$out/corpus/$target" -type f | wc -l)
  kept=0
  fresh=0
  passing=0
  for input in "$out"/artifacts/"$target"/*; do
    [ -f "$input" ] || continue
    kept=$((kept + 1))
    reproduction=$(cd "$out" && timeout 120 "$root/$build/fuzz/$target" -timeout=20 -rss_limit_mb=2560 \
                   "$input" 2>&1)
    # An input the current build passes was fixed (or kept by an older check).
    if [ $? -eq 0 ]; then
      passing=$((passing + 1))
      echo "passing $input" >> "$index"
      continue
    fi
    if grep -qEf "$patterns" <<< "$reproduction"; then
      echo "known   $input" >> "$index"
      continue
    fi
    fresh=$((fresh + 1))
    echo "new     $input" >> "$index"
    echo "NEW FINDING: $input"
    grep -E "ERROR|SUMMARY|fuzz check failed|ALARM|#[0-3] " <<< "$reproduction" | head -8 | sed 's/^/    /'
  done
  new=$((new + fresh))
  printf "%-24s %10s %8s %7s %8s %5s %4s %8s\n" "$target" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$corpus" "$kept" "$fresh" "$passing"
done
rm -f "$patterns"
echo "kept inputs: $out/artifacts/<target>/, each with its state in $index"
echo "(new: matching no line of $known_patterns; passing: passed by this build)"
[ "$new" -eq 0 ]
exit
}
