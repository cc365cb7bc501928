"""Maps every mesh file (*.m) of a folder on a Dask cluster, one task per mesh.

    python3 -m diskmap.batch IN_DIR OUT_DIR [--scheduler ADDRESS] [--workers N]
                             [--solver cholesky|cg] [--threads T]

Without --scheduler, a local cluster of N worker processes (one task at a
time each) runs on this machine, listening on 127.0.0.1 only, without a
dashboard. With --scheduler, the tasks go to the running cluster at ADDRESS
(for example tcp://10.0.0.5:8786); its workers must import diskmap and see
IN_DIR and OUT_DIR at the same paths.

Each mesh is written to OUT_DIR under its own name, replaced only once
complete; a mesh that is refused or fails is reported and the batch goes on.
Progress goes to standard error, one line per mesh as it ends. The summary
(per mesh: status, vertices, seconds, flipped faces, the message of a
refusal) is printed as a table and written as JSON to OUT_DIR/summary.json.

Exit status: 0 when every mesh was mapped, 1 when one was not (or there was
no mesh, or the cluster could not be reached), 2 for a wrong command line.
"""

import argparse
import json
import logging
import os
import sys
import tempfile
import time

SUMMARY_NAME = "summary.json"
STATUSES = ("mapped", "refused", "failed")


def summary_row(name, status, message=""):
    return {"mesh": name, "status": status, "vertices": None, "faces": None, "seconds": None,
            "flipped_faces": None, "message": message, "warnings": []}


def map_one(input_path, output_path, solver, threads):
    """Maps one file; the summary row of the mesh. Runs on a worker."""
    import diskmap

    row = summary_row(os.path.basename(input_path), "mapped")
    start = time.perf_counter()
    try:
        report = diskmap.map_file(input_path, output_path, solver=solver, threads=threads)
    except diskmap.MapError as error:
        row.update(status="refused", message=str(error))
    except (OSError, ValueError) as error:
        row.update(status="failed", message=str(error))
    else:
        row.update(vertices=report["vertices"], faces=report["faces"], flipped_faces=report["flipped_faces"],
                   warnings=list(report["warnings"]))
    row["seconds"] = round(time.perf_counter() - start, 6)
    return row


def mesh_files(folder):
    return sorted(entry.name for entry in os.scandir(folder) if entry.name.endswith(".m") and entry.is_file())


def progress_line(done, total, row):
    figures = ""
    if row["status"] == "mapped":
        figures = f" ({row['vertices']} vertices, {row['flipped_faces']} flipped, {row['seconds']:.3f} s)"
    else:
        figures = f": {row['message']}"
    return f"diskmap.batch: [{done}/{total}] {row['mesh']}: {row['status']}{figures}"


def summary_table(rows):
    header = ("mesh", "status", "vertices", "seconds", "flipped", "message")
    lines = [header]
    for row in rows:
        def shown(value):
            return "-" if value is None else str(value)
        seconds = "-" if row["seconds"] is None else f"{row['seconds']:.3f}"
        lines.append((row["mesh"], row["status"], shown(row["vertices"]), seconds,
                      shown(row["flipped_faces"]), row["message"]))
    widths = [max(len(line[i]) for line in lines) for i in range(len(header) - 1)]
    padded = ("  ".join(cell.ljust(width) for cell, width in zip(line, widths)) + "  " + line[-1]
              for line in lines)
    return "".join(line.rstrip() + "\n" for line in padded)


def write_atomically(path, text):
    folder = os.path.dirname(os.path.abspath(path))
    handle, temporary = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".", dir=folder)
    try:
        with os.fdopen(handle, "w") as out:
            out.write(text)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def run_batch(client, input_dir, output_dir, names, solver, threads):
    """Submits one task per mesh and collects the rows as they end, in name order."""
    from distributed import as_completed

    futures = {}
    for name in names:
        future = client.submit(map_one, os.path.join(input_dir, name), os.path.join(output_dir, name), solver,
                               threads, key=f"diskmap-{name}-{time.time_ns()}", pure=False)
        futures[future] = name
    rows = {}
    for done, future in enumerate(as_completed(futures), start=1):
        name = futures[future]
        try:
            row = future.result()
        except Exception as error:  # the task itself died: a worker lost, out of memory, ...
            row = summary_row(name, "failed", f"the task failed: {error!r}")
        rows[name] = row
        print(progress_line(done, len(names), row), file=sys.stderr, flush=True)
    return [rows[name] for name in names]


def parse_arguments(argv):
    parser = argparse.ArgumentParser(prog="python3 -m diskmap.batch", description=__doc__.split("\n\n")[0])
    parser.add_argument("input_dir", metavar="IN_DIR", help="folder of mesh files (*.m)")
    parser.add_argument("output_dir", metavar="OUT_DIR", help="folder of the mapped meshes and summary.json")
    parser.add_argument("--scheduler", metavar="ADDRESS", help="address of a running Dask scheduler")
    parser.add_argument("--workers", type=int, metavar="N", default=max(1, (os.cpu_count() or 2) // 2),
                        help="worker processes of the local cluster (default: half the cores)")
    parser.add_argument("--solver", choices=("cholesky", "cg"), default="cholesky")
    parser.add_argument("--threads", type=int, default=1, metavar="T",
                        help="OpenBLAS threads per factorisation (default 1; 0: the idle processors)")
    arguments = parser.parse_args(argv)
    if arguments.workers < 1:
        parser.error("--workers must be at least 1")
    if arguments.threads < 0:
        parser.error("--threads must be 0 (the idle processors) or more")
    return arguments


def main(argv=None):
    arguments = parse_arguments(argv)
    input_dir, output_dir = arguments.input_dir, arguments.output_dir
    try:
        names = mesh_files(input_dir)
    except OSError as error:
        print(f"diskmap.batch: {input_dir}: cannot list the folder: {error.strerror}", file=sys.stderr)
        return 1
    if not names:
        print(f"diskmap.batch: {input_dir}: no mesh files (*.m); nothing to map", file=sys.stderr)
        return 1
    if os.path.exists(output_dir) and os.path.samefile(input_dir, output_dir):
        print(f"diskmap.batch: {output_dir}: the output folder is the input folder; choose another",
              file=sys.stderr)
        return 1
    try:
        os.makedirs(output_dir, exist_ok=True)
    except OSError as error:
        print(f"diskmap.batch: {output_dir}: cannot create the folder: {error.strerror}", file=sys.stderr)
        return 1

    from distributed import Client, LocalCluster

    start = time.perf_counter()
    try:
        if arguments.scheduler:
            with Client(arguments.scheduler, timeout="30s") as client:
                rows = run_batch(client, input_dir, output_dir, names, arguments.solver, arguments.threads)
        else:
            with LocalCluster(n_workers=arguments.workers, threads_per_worker=1, processes=True,
                              host="127.0.0.1", dashboard_address=None,
                              silence_logs=logging.ERROR) as cluster, \
                    Client(cluster) as client:
                rows = run_batch(client, input_dir, output_dir, names, arguments.solver, arguments.threads)
    except OSError as error:
        print(f"diskmap.batch: cannot reach the cluster: {error}", file=sys.stderr)
        return 1

    counts = {status: sum(row["status"] == status for row in rows) for status in STATUSES}
    summary = {"input": input_dir, "output": output_dir, "solver": arguments.solver,
               "seconds": round(time.perf_counter() - start, 6), **counts, "meshes": rows}
    write_atomically(os.path.join(output_dir, SUMMARY_NAME), json.dumps(summary, indent=2) + "\n")
    sys.stdout.write(summary_table(rows))
    sys.stdout.write(f"{len(rows)} meshes: {counts['mapped']} mapped, {counts['refused']} refused, "
                     f"{counts['failed']} failed; summary in {os.path.join(output_dir, SUMMARY_NAME)}\n")
    return 0 if counts["mapped"] == len(rows) else 1


if __name__ == "__main__":
    sys.exit(main())
