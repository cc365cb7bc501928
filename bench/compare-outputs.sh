#!/usr/bin/env bash
# Maps generated meshes with two builds of diskmap and compares everything
# they give: the output mesh byte for byte, standard output, standard error
# and the exit status. For proving that a speed change keeps every result.
#
#   bench/compare-outputs.sh BUILD_BEFORE BUILD_AFTER [SIZE...]
#
# BUILD_* are CMake build folders (app/diskmap and tools/diskmap-generate
# inside). Sizes default to 10000 and 100000 vertices; each size is mapped
# plain, with shuffled vertex lines, and with two holes. The meshes come
# from BUILD_BEFORE's generator. Exits 1 on the first difference.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_BEFORE BUILD_AFTER [SIZE...]" >&2
  exit 2
fi
before=$1
after=$2
shift 2
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000)

for build in "$before" "$after"; do
  [ -x "$build/app/diskmap" ] || { echo "$0: no $build/app/diskmap" >&2; exit 2; }
done
generate=$before/tools/diskmap-generate

work=$(mktemp -d "${TMPDIR:-/tmp}/diskmap-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT

run() {  # run BUILD INPUT PREFIX: output mesh, stdout, stderr and status under PREFIX
  local status=0
  "$1/app/diskmap" -harmonic_map "$2" "$3.m" >"$3.out" 2>"$3.err" || status=$?
  echo "$status" >"$3.status"
}

differences=0
for size in "${sizes[@]}"; do
  for variant in plain shuffle holes; do
    case $variant in
      plain) options=() ;;
      shuffle) options=(--shuffle) ;;
      holes) options=(--holes 2) ;;
    esac
    mesh=$work/mesh-$size-$variant.m
    "$generate" --vertices "$size" --seed 7 "${options[@]}" "$mesh" >/dev/null
    run "$before" "$mesh" "$work/before"
    run "$after" "$mesh" "$work/after"
    same=yes
    for part in m out err status; do
      if ! cmp -s "$work/before.$part" "$work/after.$part"; then
        echo "DIFFERENT: $size vertices, $variant: $part"
        cmp "$work/before.$part" "$work/after.$part" | head -1 || true
        same=no
      fi
    done
    if [ $same = yes ]; then
      echo "same: $size vertices, $variant ($(wc -c <"$work/before.m") bytes)"
    else
      differences=$((differences + 1))
    fi
  done
done
[ $differences -eq 0 ] || { echo "$differences run(s) differ"; exit 1; }
echo "all outputs identical"
