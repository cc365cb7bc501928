#!/usr/bin/env bash
# Maps generated meshes with two builds of diskmap and compares everything
# they give: the output mesh byte for byte, standard output, standard error
# and the exit status. For proving that a speed change keeps every result.
#
#   bench/compare-outputs.sh BUILD_BEFORE BUILD_AFTER [SIZE | MESH.m]...
#
# BUILD_* are CMake build folders (app/diskmap and tools/diskmap-generate
# inside). Sizes default to 10000 and 100000 vertices; each size is mapped
# plain, with shuffled vertex lines, and with two holes. The meshes come
# from BUILD_BEFORE's generator. A MESH.m argument is mapped as it is.
# Exits 1 when any run differs.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_BEFORE BUILD_AFTER [SIZE | MESH.m]..." >&2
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
  rm -f "$3.m" "$3.out" "$3.err" "$3.status"
  "$1/app/diskmap" -harmonic_map "$2" "$3.m" >"$3.out" 2>"$3.err" || status=$?
  echo "$status" >"$3.status"
}

differences=0
compare() {  # compare MESH LABEL: runs both builds on MESH and reports
  run "$before" "$1" "$work/before"
  run "$after" "$1" "$work/after"
  local same=yes
  for part in m out err status; do
    # A refused mesh leaves no output file in either run.
    [ -e "$work/before.$part" ] || [ -e "$work/after.$part" ] || continue
    if ! cmp -s "$work/before.$part" "$work/after.$part"; then
      echo "DIFFERENT: $2: $part"
      cmp "$work/before.$part" "$work/after.$part" | head -1 || true
      same=no
    fi
  done
  if [ $same = yes ]; then
    if [ -e "$work/before.m" ]; then
      echo "same: $2 ($(wc -c <"$work/before.m") bytes)"
    else
      echo "same: $2 (no output, status $(cat "$work/before.status"))"
    fi
  else
    differences=$((differences + 1))
  fi
}

for size in "${sizes[@]}"; do
  if [[ ! $size =~ ^[0-9]+$ ]]; then
    compare "$size" "$size"
    continue
  fi
  for variant in plain shuffle holes; do
    case $variant in
      plain) options=() ;;
      shuffle) options=(--shuffle) ;;
      holes) options=(--holes 2) ;;
    esac
    mesh=$work/mesh-$size-$variant.m
    "$generate" --vertices "$size" --seed 7 "${options[@]}" "$mesh" >/dev/null
    compare "$mesh" "$size vertices, $variant"
  done
done
[ $differences -eq 0 ] || { echo "$differences run(s) differ"; exit 1; }
echo "all outputs identical"
