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
# When both builds have companion/cli/diskmap-tools, every mesh is also
# mapped by `diskmap-tools map` on one thread: with its defaults, with
# --holes free, with --weights uniform and mean-value, and with --boundary
# square; a build whose map takes --digits is given --digits 6, the six
# digits of diskmap's file that map wrote before it had the option. Exits 1
# when any run differs.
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

tools=yes
for build in "$before" "$after"; do
  [ -x "$build/companion/cli/diskmap-tools" ] || tools=no
done
map_variants=("" "--holes free" "--weights uniform" "--weights mean-value" "--boundary square")

# run BUILD INPUT PREFIX [MAP OPTIONS]: output mesh, stdout, stderr and
# status under PREFIX; diskmap's road without MAP, diskmap-tools map with it.
# Both builds write the same output path, which map's messages name.
run() {
  local status=0 output=$work/output.m
  rm -f "$output" "$3.m" "$3.out" "$3.err" "$3.status"
  if [ $# -eq 3 ]; then
    "$1/app/diskmap" -harmonic_map "$2" "$output" >"$3.out" 2>"$3.err" || status=$?
  else
    local digits=
    if "$1/companion/cli/diskmap-tools" map --help 2>/dev/null | grep -q -- --digits; then digits="--digits 6"; fi
    # shellcheck disable=SC2086  # the options are split into words
    "$1/companion/cli/diskmap-tools" map --threads 1 $digits $4 "$2" "$output" >"$3.out" 2>"$3.err" || status=$?
  fi
  [ ! -e "$output" ] || mv "$output" "$3.m"
  echo "$status" >"$3.status"
}

differences=0
compare() {  # compare MESH LABEL: runs both builds on MESH and reports
  compare_run "$1" "$2"
  [ $tools = yes ] || return 0
  local options
  for options in "${map_variants[@]}"; do
    compare_run "$1" "$2, map${options:+ $options}" "$options"
  done
}

compare_run() {  # compare_run MESH LABEL [MAP OPTIONS]: one road with both builds
  run "$before" "$1" "$work/before" "${@:3}"
  run "$after" "$1" "$work/after" "${@:3}"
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
