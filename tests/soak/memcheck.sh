#!/usr/bin/env bash
# Runs the test suite under valgrind memcheck in parallel shards; fails on any
# memcheck error or definite leak.  Usage: tests/soak/memcheck.sh [BUILD_DIR]
# (default build/default; the suite must be built there).
set -uo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/default}
shards=${TALV_MEMCHECK_SHARDS:-4}
work=$build/tests/work
logs=$build/memcheck
mkdir -p "$logs"
# The allocator test that asks for a block of nearly 2^64 bytes is left out:
# memcheck reports the size itself as an error.
filter=${TALV_MEMCHECK_FILTER:--TrackedAllocTest.FailuresAreReported}
for ((i = 0; i < shards; i++)); do
  (cd "$work" && GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i TALV_SOAK_CALLS=300 \
     valgrind --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect -q \
     ../talv_tests --gtest_filter="$filter" --gtest_brief=1) > "$logs/shard$i.log" 2>&1 &
done
status=0
for ((i = 0; i < shards; i++)); do
  wait -n || status=1
done
for ((i = 0; i < shards; i++)); do
  grep -E "^\[  (PASSED|FAILED)  \]" "$logs/shard$i.log" | sed "s/^/shard $i: /"
done
if [ "$status" -ne 0 ]; then
  grep -l "==[0-9]*==" "$logs"/shard*.log | sed 's/^/memcheck errors in /'
  exit 1
fi
