"""Maps every mesh file of a folder on a Dask cluster, one task per mesh.

    python3 -m diskmap.batch IN_DIR OUT_DIR [--scheduler ADDRESS] [--timeout S]
                             [--workers N] [--solver cholesky|cg|amg|auto] [--threads T]

The mesh files are the entries of IN_DIR named *.m, *.obj, *.off, *.ply or
*.stl (in any case), plain or gzip-compressed (*.m.gz, *.obj.gz, ...). Each
is mapped by diskmap.map_file into OUT_DIR as mesh text named after it with
the extension .m (scan.obj.gz gives scan.m), replaced only once complete; a
mesh that is refused or fails is reported and the batch goes on. Where two
inputs would give one output name, the first in name order is mapped and the
other skipped. Every other entry is listed as skipped, with the reason.

Without --scheduler, a local cluster of N worker processes (one task at a
time each) runs on this machine, listening on 127.0.0.1 only, without a
dashboard. With --scheduler, the tasks go to the running cluster at ADDRESS
(for example tcp://10.0.0.5:8786); its workers must import diskmap and see
IN_DIR and OUT_DIR at the same paths, which are made absolute here first.
The batch waits --timeout seconds (default 120) for the scheduler to answer
and for its first worker; when every worker has left and none joins within
that time, the meshes not mapped yet fail.

Progress goes to standard error, one line per mesh as it ends. The summary
(per entry: status mapped, refused, failed or skipped, vertices, seconds,
flipped faces, the message of a refusal or failure, the reader's warnings)
is printed as a table and written as JSON to OUT_DIR/summary.json; an
earlier batch's summary there is removed before the first mesh is mapped.
Names are printed with control characters and bytes that are not UTF-8
written as escapes (\\n, \\xe9).

Exit status: 0 when every mesh was mapped, 1 when one was not (or there was
no mesh, the cluster could not be reached or had no worker, or the summary
could not be written), 2 for a wrong command line, 130 after Ctrl-C.
"""

import argparse
import contextlib
import json
import logging
import os
import secrets
import stat
import sys
import threading
import time
import warnings

SUMMARY_NAME = "summary.json"
STATUSES = ("mapped", "refused", "failed", "skipped")
MESH_EXTENSIONS = (".m", ".obj", ".off", ".ply", ".stl")
DEFAULT_TIMEOUT = 120.0
NOT_A_MESH = "not a mesh file (.m, .obj, .off, .ply, .stl, plain or .gz)"


def printable(text):
    """text as a line shows it: control characters as \\n, \\r, \\t or \\xHH,
    and the bytes of a file name that are not UTF-8 as \\xHH."""
    shown = []
    for character in text:
        code = ord(character)
        if 0xDC80 <= code <= 0xDCFF:  # a byte that os.fsdecode could not decode
            shown.append(f"\\x{code - 0xDC00:02x}")
        elif character == "\n":
            shown.append("\\n")
        elif character == "\r":
            shown.append("\\r")
        elif character == "\t":
            shown.append("\\t")
        elif code < 32 or code == 127:
            shown.append(f"\\x{code:02x}")
        else:
            shown.append(character)
    return "".join(shown)


def is_utf8(text):
    try:
        text.encode("utf-8")
    except UnicodeEncodeError:
        return False
    return True


def json_text(text):
    """text as summary.json holds it: unchanged when it is UTF-8, escaped as
    printable() does when it holds bytes that are not."""
    return text if is_utf8(text) else printable(text)


def summary_row(name, status, message="", output=None):
    return {"mesh": json_text(name), "status": status, "output": None if output is None else json_text(output),
            "vertices": None, "faces": None, "seconds": None, "flipped_faces": None,
            "message": json_text(message), "warnings": []}


def output_name(name):
    """The name of the mapped mesh of the entry name in OUT_DIR, or None when
    name is not the name of a mesh file."""
    lowered = name.lower()
    stem = name[:-3] if lowered.endswith(".gz") else name
    for extension in MESH_EXTENSIONS:
        if stem.lower().endswith(extension) and len(stem) > len(extension):
            return stem[:-len(extension)] + ".m"
    return None


def os_path(path):
    """path as diskmap.map_file takes it: the str, or its bytes when it holds
    bytes that are not UTF-8 (os.fsdecode's escapes)."""
    return path if is_utf8(path) else os.fsencode(path)


def reader_warnings(diskmap, path):
    """The lines the reader skips in the file at path, read once more; none
    when it cannot be read. (warnings.catch_warnings is one state for the
    whole process: a worker that runs several tasks at once may see another
    task's warnings here.)"""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            diskmap.read_mesh(path)
        except Exception:  # the refusal is already the row's message
            pass
    return [str(warning.message) for warning in caught]


def message_of(error):
    """The message of an exception of diskmap, as summary.json holds it."""
    return json_text(str(error) or f"{type(error).__name__}, whose message could not be decoded")


def map_one(input_path, output_path, solver, threads):
    """Maps one file; the summary row of the mesh. Runs on a worker."""
    import diskmap

    row = summary_row(os.path.basename(input_path), "mapped", output=os.path.basename(output_path))
    input_arg, output_arg = os_path(input_path), os_path(output_path)
    start = time.perf_counter()
    try:
        report = diskmap.map_file(input_arg, output_arg, solver=solver, threads=threads)
    except diskmap.MapError as error:
        # The reader's skipped lines of a broken file are in the report of a
        # mapped mesh only; those of a refused one come from a second read.
        row.update(status="refused", message=message_of(error),
                   warnings=[json_text(line) for line in reader_warnings(diskmap, input_arg)])
    except (OSError, ValueError) as error:
        row.update(status="failed", message=message_of(error))
    except TypeError:
        if isinstance(input_arg, str) and isinstance(output_arg, str):
            raise
        row.update(status="failed", message="its name is not UTF-8; this diskmap.map_file takes str paths only")
    else:
        row.update(vertices=report["vertices"], faces=report["faces"], flipped_faces=report["flipped_faces"],
                   warnings=[json_text(line) for line in report.get("warnings", ())])
    row["seconds"] = round(time.perf_counter() - start, 6)
    return row


def list_inputs(folder):
    """The entries of folder in name order: the (name, output name) of each
    mesh to map, and the rows of the others, skipped or failed, in one list of
    (name, output name or row). Raises OSError when the folder cannot be
    listed; an entry that cannot be examined fails alone."""
    with os.scandir(folder) as entries:
        names = sorted(entry.name for entry in entries)
    listed = []
    outputs = {}
    for name in names:
        output = output_name(name)
        if output is None:
            listed.append((name, summary_row(name, "skipped", NOT_A_MESH)))
            continue
        try:
            mode = os.stat(os.path.join(folder, name)).st_mode
        except OSError as error:
            listed.append((name, summary_row(name, "failed", f"cannot examine the file: {error.strerror}")))
            continue
        if stat.S_ISDIR(mode):
            listed.append((name, summary_row(name, "skipped", "a folder")))
        elif not stat.S_ISREG(mode):
            listed.append((name, summary_row(name, "skipped", "not a regular file")))
        elif output in outputs:
            listed.append((name, summary_row(name, "skipped", f"its output {printable(output)} is that of "
                                             f"{printable(outputs[output])}")))
        else:
            outputs[output] = name
            listed.append((name, output))
    return listed


def tell(line):
    """Writes "diskmap.batch: line" to standard error in one piece, so that
    the lines of two threads do not mix."""
    sys.stderr.write(f"diskmap.batch: {line}\n")
    sys.stderr.flush()


def progress_line(done, total, row):
    if row["status"] == "mapped":
        figures = f" ({row['vertices']} vertices, {row['flipped_faces']} flipped, {row['seconds']:.3f} s)"
    else:
        figures = f": {printable(row['message'])}"
    return f"[{done}/{total}] {printable(row['mesh'])}: {row['status']}{figures}"


def summary_table(rows):
    header = ("mesh", "status", "vertices", "seconds", "flipped", "message")
    lines = [header]
    for row in rows:
        def shown(value):
            return "-" if value is None else str(value)
        seconds = "-" if row["seconds"] is None else f"{row['seconds']:.3f}"
        lines.append((printable(row["mesh"]), row["status"], shown(row["vertices"]), seconds,
                      shown(row["flipped_faces"]), printable(row["message"])))
    widths = [max(len(line[i]) for line in lines) for i in range(len(header) - 1)]
    padded = ("  ".join(cell.ljust(width) for cell, width in zip(line, widths)) + "  " + line[-1]
              for line in lines)
    return "".join(line.rstrip() + "\n" for line in padded)


def write_atomically(path, text):
    """Writes text to path through a new file beside it, created with the
    mode the umask leaves of 0666, flushed to the disk and renamed over path;
    nothing is left behind when it fails."""
    folder, name = os.path.split(path)
    temporary = os.path.join(folder, f".{name}.{secrets.token_hex(6)}")
    handle = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o666)
    try:
        with os.fdopen(handle, "w", encoding="utf-8") as out:
            out.write(text)
            out.flush()
            os.fsync(out.fileno())
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def remove_earlier_summary(path):
    """Removes the summary of an earlier batch at path, if any. One that
    cannot be removed stays: writing this batch's is then told of it."""
    try:
        os.unlink(path)
    except OSError:
        pass


class WorkerWatch:
    """While it is entered, looks every second whether the scheduler at
    address has a worker; once it has had none for timeout seconds (saying so
    when the last one is gone, and when it gives up), cancels the futures
    not yet ended and sets gave_up."""

    SECONDS = 1.0

    def __init__(self, client, address, timeout, futures):
        self.client, self.address, self.timeout, self.futures = client, address, timeout, futures
        self.gave_up = threading.Event()
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._watch, name="diskmap.batch watch", daemon=True)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exception):
        self._stop.set()
        self._thread.join()

    def _watch(self):
        alone_since = None
        while not self._stop.wait(self.SECONDS):
            try:
                workers = self.client.scheduler_info().get("workers")
            except Exception:  # the client reconnects, or ends the futures itself
                continue
            if workers:
                alone_since = None
            elif alone_since is None:
                alone_since = time.monotonic()
                tell(f"no worker is left at {self.address}; waiting for one (at most {self.timeout:g} s, "
                     "--timeout)")
            elif time.monotonic() - alone_since >= self.timeout:
                tell(f"no worker joined the scheduler at {self.address} within {self.timeout:g} s; "
                     "the meshes not mapped yet fail")
                self.gave_up.set()
                self.client.cancel([future for future in self.futures if not future.done()])
                return


def run_batch(client, meshes, total, done, input_dir, output_dir, solver, threads, scheduler=None, timeout=None):
    """Submits one task per (name, output name) of meshes and collects the
    rows as they end, progress counted on from done of total; the rows by
    name. With the address of a scheduler, a WorkerWatch of timeout seconds
    watches the collection."""
    from distributed import as_completed

    batch = secrets.token_hex(6)  # keys of their own for this batch's tasks, whatever the names
    futures = {}
    for index, (name, output) in enumerate(meshes):
        future = client.submit(map_one, os.path.join(input_dir, name), os.path.join(output_dir, output), solver,
                               threads, key=f"diskmap-batch-{batch}-{index}", pure=False)
        futures[future] = (name, output)
    rows = {}
    watch = WorkerWatch(client, scheduler, timeout, futures) if scheduler else contextlib.nullcontext()
    with watch as watching:
        for done, future in enumerate(as_completed(futures), start=done + 1):
            name, output = futures[future]
            try:
                row = future.result()
            except Exception as error:  # the task itself died: a worker lost, out of memory, ...
                reason = f"the task failed: {error!r}"
                if watching and watching.gave_up.is_set() and future.cancelled():
                    reason = f"no worker was left to map it (--timeout {watching.timeout:g} s)"
                row = summary_row(name, "failed", reason, output=output)
            rows[name] = row
            tell(progress_line(done, total, row))
    return rows


def connect(address, timeout):
    """A client of the scheduler at address, which has timeout seconds to
    answer; after a few silent seconds the wait is told. Raises OSError when
    it does not answer."""
    from distributed import Client

    first = min(5.0, timeout / 2)
    try:
        return Client(address, timeout=f"{first}s")
    except OSError:
        pass
    tell(f"waiting for the scheduler at {address} to answer (at most {timeout:g} s, --timeout)")
    return Client(address, timeout=f"{timeout - first}s")


def wait_for_a_worker(client, address, timeout):
    """Waits up to timeout seconds for the scheduler at address to have a
    worker, saying so when it has none yet; False when none came."""
    if client.scheduler_info().get("workers"):
        return True
    tell(f"waiting for a worker to join the scheduler at {address} "
          f"(at most {timeout:g} s, --timeout)")
    try:
        client.wait_for_workers(1, timeout=timeout)
    except TimeoutError:
        tell(f"no worker joined the scheduler at {address} within {timeout:g} s")
        return False
    return True


def parse_arguments(argv):
    parser = argparse.ArgumentParser(prog="python3 -m diskmap.batch", description=__doc__.split("\n\n")[0])
    parser.add_argument("input_dir", metavar="IN_DIR",
                        help="folder of mesh files (.m, .obj, .off, .ply, .stl, plain or .gz)")
    parser.add_argument("output_dir", metavar="OUT_DIR", help="folder of the mapped meshes and summary.json")
    parser.add_argument("--scheduler", metavar="ADDRESS", help="address of a running Dask scheduler")
    parser.add_argument("--timeout", type=float, metavar="S",
                        help="seconds to wait for the scheduler and its first worker "
                             f"(default {DEFAULT_TIMEOUT:g})")
    parser.add_argument("--workers", type=int, metavar="N",
                        help="worker processes of the local cluster (default: half the cores)")
    parser.add_argument("--solver", choices=("cholesky", "cg", "amg", "auto"), default="auto")
    parser.add_argument("--threads", type=int, metavar="T",
                        help="OpenBLAS threads per factorisation (default 1; 0: the idle processors)")
    arguments = parser.parse_args(argv)
    if arguments.workers is not None and arguments.workers < 1:
        parser.error("--workers must be at least 1")
    if arguments.threads is not None and arguments.threads < 0:
        parser.error("--threads must be 0 (the idle processors) or more")
    if arguments.timeout is not None and not arguments.timeout > 0:
        parser.error("--timeout must be more than 0 seconds")

    def ignored(option, why):
        tell(f"{option} does not apply {why}; ignored")

    if arguments.scheduler:
        if arguments.workers is not None:
            ignored("--workers", "with --scheduler: the scheduler's own workers run the tasks")
    elif arguments.timeout is not None:
        ignored("--timeout", "without --scheduler: the local cluster is started here")
    if arguments.solver == "cg" and arguments.threads is not None:
        ignored("--threads", "to --solver cg: it sets the threads of the factorisation")
    if arguments.workers is None:
        arguments.workers = max(1, (os.cpu_count() or 2) // 2)
    if arguments.threads is None:
        arguments.threads = 1
    if arguments.timeout is None:
        arguments.timeout = DEFAULT_TIMEOUT
    return arguments


def main(argv=None):
    arguments = parse_arguments(argv)
    # The workers resolve no relative path against their own folder.
    input_dir, output_dir = os.path.abspath(arguments.input_dir), os.path.abspath(arguments.output_dir)
    shown_input, shown_output = printable(arguments.input_dir), printable(arguments.output_dir)
    try:
        listed = list_inputs(input_dir)
    except OSError as error:
        tell(f"{shown_input}: cannot list the folder: {error.strerror}")
        return 1
    meshes = [(name, what) for name, what in listed if isinstance(what, str)]
    examined = {name: what for name, what in listed if not isinstance(what, str)}
    failed_first = [name for name, row in examined.items() if row["status"] == "failed"]
    if not meshes and not failed_first:
        tell(f"{shown_input}: no mesh files (.m, .obj, .off, .ply, .stl, plain or .gz); "
              "nothing to map")
        return 1
    if os.path.exists(output_dir) and os.path.samefile(input_dir, output_dir):
        tell(f"{shown_output}: the output folder is the input folder; choose another")
        return 1
    try:
        os.makedirs(output_dir, exist_ok=True)
    except OSError as error:
        tell(f"{shown_output}: cannot create the folder: {error.strerror}")
        return 1

    summary_path = os.path.join(output_dir, SUMMARY_NAME)
    total = len(meshes) + len(failed_first)
    start = time.perf_counter()

    def begin():
        remove_earlier_summary(summary_path)
        for done, name in enumerate(failed_first, start=1):
            tell(progress_line(done, total, examined[name]))

    rows = {}
    if meshes:
        with contextlib.ExitStack() as stack:
            try:
                if arguments.scheduler:
                    client = stack.enter_context(connect(arguments.scheduler, arguments.timeout))
                else:
                    from distributed import Client, LocalCluster

                    cluster = LocalCluster(n_workers=arguments.workers, threads_per_worker=1, processes=True,
                                           host="127.0.0.1", dashboard_address=None, silence_logs=logging.ERROR)
                    client = stack.enter_context(Client(stack.enter_context(cluster)))
            except OSError as error:
                tell(f"cannot reach the cluster: {error}")
                return 1
            if arguments.scheduler and not wait_for_a_worker(client, arguments.scheduler, arguments.timeout):
                return 1
            begin()
            rows = run_batch(client, meshes, total, len(failed_first), input_dir, output_dir, arguments.solver,
                             arguments.threads, arguments.scheduler, arguments.timeout)
    else:
        begin()
    rows = [rows.get(name) or examined[name] for name, _ in listed]

    counts = {status: sum(row["status"] == status for row in rows) for status in STATUSES}
    summary = {"input": json_text(input_dir), "output": json_text(output_dir), "solver": arguments.solver,
               "seconds": round(time.perf_counter() - start, 6), **counts, "meshes": rows}
    try:
        write_atomically(summary_path, json.dumps(summary, indent=2) + "\n")
        written, where = True, f"summary in {printable(summary_path)}"
    except OSError as error:
        why = f"; the {SUMMARY_NAME} there is an earlier batch's" if os.path.isfile(summary_path) else ""
        tell(f"{printable(summary_path)}: cannot write the summary: {error.strerror}{why}")
        written, where = False, "no summary written"
    sys.stdout.write(summary_table(rows))
    entries = f"{len(rows)} entry" if len(rows) == 1 else f"{len(rows)} entries"
    sys.stdout.write(f"{entries}: {counts['mapped']} mapped, {counts['refused']} refused, "
                     f"{counts['failed']} failed, {counts['skipped']} skipped; {where}\n")
    return 0 if counts["mapped"] == total and written else 1


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        # The cluster and the client are closed by now; what their event loop
        # still holds is dropped without a word.
        tell("interrupted; the meshes written so far stay, no summary is written")
        sys.stdout.flush()
        os._exit(130)
