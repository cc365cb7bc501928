"""python3 -m diskmap.batch on the local cluster it starts itself, and on a
running cluster (a dask scheduler and worker started here, on a port of the
system's choosing, in a folder of their own): generated meshes, every format
the command line reads, refused meshes, hostile entries and names, a summary
that cannot be written, a scheduler without workers or whose workers leave."""

import contextlib
import gzip
import json
import os
import resource
import shutil
import signal
import socket
import stat
import subprocess
import sys
import time

import pytest

import diskmap

from test_map import REFUSED, SQUARE_FILES, mesh_text

BATCH = [sys.executable, "-m", "diskmap.batch"]

def refusal(path):
    with pytest.raises(diskmap.MapError) as refused:
        diskmap.map_file(str(path), str(path) + ".never")
    return str(refused.value)


def progress_lines(stderr):
    return [line for line in stderr.splitlines() if line.startswith("diskmap.batch: [")]


@contextlib.contextmanager
def started(command, folder, environment=None):
    """command running in folder, stopped at the end."""
    process = subprocess.Popen(command, cwd=folder, env=environment, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        yield process
    finally:
        process.terminate()
        try:
            process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


@contextlib.contextmanager
def scheduler(folder):
    """A dask scheduler on 127.0.0.1 at a port the system chooses, run in
    folder; its address and the file that tells it to workers."""
    address_file = folder / "scheduler.json"
    command = [sys.executable, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", "0",
               "--no-dashboard", "--scheduler-file", str(address_file)]
    with started(command, folder) as process:
        while not address_file.exists():  # written whole once the scheduler listens
            assert process.poll() is None, "the scheduler ended"
            time.sleep(0.1)
        yield json.loads(address_file.read_text())["address"], address_file


def worker(address_file, folder, **environment):
    """A dask worker of one process and one thread, run in folder with the
    environment variables given added."""
    command = [sys.executable, "-m", "distributed.cli.dask_worker", "--scheduler-file", str(address_file),
               "--nworkers", "1", "--nthreads", "1", "--no-dashboard"]
    return started(command, folder, dict(os.environ, **environment))


@pytest.fixture(scope="module")
def cluster(tmp_path_factory):
    """The address of a running cluster of one worker, whose processes work in
    a folder of their own, not the one the tests' paths are relative to."""
    folder = tmp_path_factory.mktemp("cluster")
    with scheduler(folder) as (address, address_file), worker(address_file, folder):
        yield address, folder


def test_batch_maps_every_mesh_and_reports_the_refused(generate, tmp_path):
    inputs = tmp_path / "in"
    outputs = tmp_path / "out"
    inputs.mkdir()
    shutil.copy(generate("bumpy.m", "--vertices", "3000", "--seed", "3"), inputs / "bumpy.m")
    shutil.copy(generate("holes-shuffled.m", "--vertices", "3000", "--holes", "2", "--shuffle"),
                tmp_path / "holes.m")
    (inputs / "holes.m.gz").write_bytes(gzip.compress((tmp_path / "holes.m").read_bytes()))
    shutil.copy(generate("flat.m", "--vertices", "800", "--flat"), inputs / "flat.m")
    (inputs / "closed.m").write_text(mesh_text(*REFUSED["closed"]))
    (inputs / "bow-tie.m").write_text(mesh_text(*REFUSED["two fans on a vertex"]))
    (inputs / "notes.txt").write_text("not a mesh\n")

    result = subprocess.run([*BATCH, str(inputs), str(outputs), "--workers", "2", "--solver", "cg"],
                            capture_output=True, text=True, timeout=600)
    assert result.returncode == 1, result.stderr  # two meshes were not mapped

    summary = json.loads((outputs / "summary.json").read_text())
    rows = {row["mesh"]: row for row in summary["meshes"]}
    names = ["bow-tie.m", "bumpy.m", "closed.m", "flat.m", "holes.m.gz", "notes.txt"]
    assert [row["mesh"] for row in summary["meshes"]] == names
    assert (summary["mapped"], summary["refused"], summary["failed"], summary["skipped"]) == (3, 2, 0, 1)
    assert summary["input"] == str(inputs) and summary["output"] == str(outputs)
    for name in ("closed.m", "bow-tie.m"):
        assert (rows[name]["status"], rows[name]["message"]) == ("refused", refusal(inputs / name))
    assert rows["notes.txt"]["status"] == "skipped" and "not a mesh file" in rows["notes.txt"]["message"]

    for name, source in [("bumpy.m", inputs / "bumpy.m"), ("holes.m.gz", tmp_path / "holes.m"),
                         ("flat.m", inputs / "flat.m")]:
        row = rows[name]
        assert row["status"] == "mapped" and row["message"] == "" and row["seconds"] > 0
        output = name.removesuffix(".gz")
        assert row["output"] == output
        expected = tmp_path / ("expected-" + output)
        report = diskmap.map_file(str(source), str(expected), solver="cg")
        assert (outputs / output).read_bytes() == expected.read_bytes(), name
        assert (row["vertices"], row["flipped_faces"]) == (report["vertices"], report["flipped_faces"])
    assert rows["bumpy.m"]["flipped_faces"] == 0
    assert rows["holes.m.gz"]["flipped_faces"] > 0  # the holes are pinned at (0, 0)
    assert sorted(os.listdir(outputs)) == ["bumpy.m", "flat.m", "holes.m", "summary.json"]

    table = result.stdout.splitlines()
    assert table[0].split() == ["mesh", "status", "vertices", "seconds", "flipped", "message"]
    listed = [line.split()[:2] for line in table[1:7]]
    assert listed == [[row["mesh"], row["status"]] for row in summary["meshes"]]
    assert table[-1] == \
        f"6 entries: 3 mapped, 2 refused, 0 failed, 1 skipped; summary in {outputs / 'summary.json'}"
    progress = progress_lines(result.stderr)
    assert sorted(line.split("]")[0] for line in progress) == [f"diskmap.batch: [{k}/5" for k in range(1, 6)]


def test_batch_refuses_a_folder_without_meshes_and_its_own_input_as_output(tmp_path):
    def batch(*arguments):
        return subprocess.run([*BATCH, *map(str, arguments)], capture_output=True, text=True)

    (tmp_path / "empty").mkdir()
    (tmp_path / "empty" / "notes.txt").write_text("not a mesh\n")
    for folder, message in [("empty", "no mesh files (.m, .obj, .off, .ply, .stl, plain or .gz)"),
                            ("missing", "cannot list the folder")]:
        result = batch(tmp_path / folder, tmp_path / "out")
        assert result.returncode == 1 and message in result.stderr, result.stderr
    (tmp_path / "empty" / "a.m").write_text(mesh_text(*REFUSED["closed"]))
    result = batch(tmp_path / "empty", tmp_path / "empty")
    assert result.returncode == 1 and "the output folder is the input folder" in result.stderr
    assert not (tmp_path / "out").exists()
    for arguments, message in [(["--timeout", "0", "--scheduler", "tcp://127.0.0.1:1"], "--timeout must be"),
                               (["--workers", "0"], "--workers must be")]:
        result = batch(tmp_path / "empty", tmp_path / "out", *arguments)
        assert result.returncode == 2 and message in result.stderr, result.stderr


def test_batch_on_a_cluster_takes_relative_paths_and_judges_every_entry_alone(cluster, generate, tmp_path):
    address, cluster_folder = cluster
    inputs = tmp_path / "in"
    outputs = tmp_path / "out"
    inputs.mkdir()
    outputs.mkdir()
    (outputs / "summary.json").write_text('{"an earlier batch": true}\n')
    flat = generate("flat.m", "--vertices", "800", "--flat")
    for name in ("flat.m", "caf\udce9.m", "two\nlines.m"):  # the second is b"caf\xe9.m", not UTF-8
        shutil.copy(flat, inputs / name)
    (inputs / "flat.m.gz").write_bytes(gzip.compress(flat.read_bytes()))  # would overwrite flat.m
    skipped_line = "Vertex x 0 0 0\n"
    (inputs / "broken.m").write_text(flat.read_text() + skipped_line)
    (inputs / "closed.m").write_text(skipped_line + mesh_text(*REFUSED["closed"]))
    os.symlink("loop.m", inputs / "loop.m")
    os.symlink("nowhere.m", inputs / "gone.m")
    os.mkfifo(inputs / "pipe.m")
    (inputs / "folder.m").mkdir()
    (inputs / "notes.txt").write_text("not a mesh\n")

    old_umask = os.umask(0o022)
    try:
        result = subprocess.run([*BATCH, "in", "out", "--scheduler", address, "--workers", "3"], cwd=tmp_path,
                                capture_output=True, text=True, timeout=600)
    finally:
        os.umask(old_umask)
    assert result.returncode == 1, result.stderr
    assert "diskmap.batch: --workers does not apply with --scheduler" in result.stderr

    summary = json.loads((outputs / "summary.json").read_text())
    assert summary["input"] == str(inputs) and summary["output"] == str(outputs)
    rows = {row["mesh"]: (row["status"], row["message"]) for row in summary["meshes"]}
    assert rows == {
        "broken.m": ("mapped", ""),
        "caf\\xe9.m": ("mapped", ""),
        "closed.m": ("refused", refusal(inputs / "closed.m")),
        "flat.m": ("mapped", ""),
        "flat.m.gz": ("skipped", "its output flat.m is that of flat.m"),
        "folder.m": ("skipped", "a folder"),
        "gone.m": ("failed", "cannot examine the file: No such file or directory"),
        "loop.m": ("failed", "cannot examine the file: Too many levels of symbolic links"),
        "notes.txt": ("skipped", "not a mesh file (.m, .obj, .off, .ply, .stl, plain or .gz)"),
        "pipe.m": ("skipped", "not a regular file"),
        "two\nlines.m": ("mapped", ""),
    }
    warned = {row["mesh"]: row["warnings"] for row in summary["meshes"] if row["warnings"]}
    assert list(warned) == ["broken.m", "closed.m"]  # the line the reader skipped, mapped or refused
    assert all(len(lines) == 1 and 'vertex id "x"' in lines[0] for lines in warned.values())

    # Written where the client's folder says, not the workers', and 0644 as the umask leaves it.
    assert sorted(os.listdir(outputs)) == ["broken.m", "caf\udce9.m", "flat.m", "summary.json", "two\nlines.m"]
    assert not any(name.endswith(".m") for name in os.listdir(cluster_folder))
    diskmap.map_file(str(flat), str(tmp_path / "expected.m"))
    for name in ("caf\udce9.m", "flat.m", "two\nlines.m"):
        assert (outputs / name).read_bytes() == (tmp_path / "expected.m").read_bytes(), name
    assert stat.S_IMODE(os.stat(outputs / "summary.json").st_mode) == 0o644

    # One line per mesh as it ends, a name's line feed escaped.
    progress = progress_lines(result.stderr)
    assert len(progress) == 7
    assert sum("] two\\nlines.m: mapped (" in line for line in progress) == 1
    assert not any(line.startswith("lines.m") for line in result.stderr.splitlines() + result.stdout.splitlines())
    table = result.stdout.splitlines()
    assert len(table) == 1 + 11 + 1
    assert [line.split()[0] for line in table[1:-1]] == \
        ["broken.m", "caf\\xe9.m", "closed.m", "flat.m", "flat.m.gz", "folder.m", "gone.m", "loop.m",
         "notes.txt", "pipe.m", "two\\nlines.m"]
    assert table[-1].startswith("11 entries: 4 mapped, 1 refused, 2 failed, 4 skipped; summary in ")


@pytest.mark.parametrize("format", sorted(SQUARE_FILES))
def test_batch_maps_every_format_the_command_line_reads_plain_or_gzip(cluster, tmp_path, format):
    if format not in diskmap.READABLE_FORMATS:
        pytest.skip(f"this build reads no .{format} files (no CGAL)")
    inputs = tmp_path / "in"
    inputs.mkdir()
    (inputs / f"plain.{format}").write_text(SQUARE_FILES[format])
    (inputs / f"packed.{format.upper()}.gz").write_bytes(gzip.compress(SQUARE_FILES[format].encode()))
    result = subprocess.run([*BATCH, str(inputs), str(tmp_path / "out"), "--scheduler", cluster[0]],
                            capture_output=True, text=True, timeout=600)
    assert result.returncode == 0, result.stderr
    summary = json.loads((tmp_path / "out" / "summary.json").read_text())
    assert [(row["mesh"], row["status"], row["output"], row["vertices"]) for row in summary["meshes"]] == \
        [(f"packed.{format.upper()}.gz", "mapped", "packed.m", 5), (f"plain.{format}", "mapped", "plain.m", 5)]
    diskmap.map_file(str(inputs / f"plain.{format}"), str(tmp_path / "expected.m"))
    assert (tmp_path / "out" / "plain.m").read_bytes() == (tmp_path / "expected.m").read_bytes()


def limit_file_size():
    resource.setrlimit(resource.RLIMIT_FSIZE, (64, 64))  # Python ignores SIGXFSZ: writes fail with EFBIG


@pytest.mark.parametrize("case", ["summary.json a folder", "files over 64 bytes refused"])
def test_batch_prints_its_table_when_the_summary_cannot_be_written(cluster, generate, tmp_path, case):
    inputs = tmp_path / "in"
    outputs = tmp_path / "out"
    inputs.mkdir()
    outputs.mkdir()
    shutil.copy(generate("flat.m", "--vertices", "800", "--flat"), inputs / "flat.m")
    if case == "summary.json a folder":
        (outputs / "summary.json").mkdir()
        (outputs / "summary.json" / "kept").write_text("")
        reason, preexec, left = "Is a directory", None, ["flat.m", "summary.json"]
    else:
        (outputs / "summary.json").write_text('{"an earlier batch": true}\n')
        reason, preexec, left = "File too large", limit_file_size, ["flat.m"]  # the earlier one removed
    result = subprocess.run([*BATCH, str(inputs), str(outputs), "--scheduler", cluster[0]], capture_output=True,
                            text=True, timeout=600, preexec_fn=preexec)  # the workers write flat.m
    assert result.returncode == 1
    assert result.stderr.splitlines()[-1] == \
        f"diskmap.batch: {outputs / 'summary.json'}: cannot write the summary: {reason}"
    table = result.stdout.splitlines()
    assert table[1].split()[:2] == ["flat.m", "mapped"]
    assert table[-1] == "1 entry: 1 mapped, 0 refused, 0 failed, 0 skipped; no summary written"
    assert sorted(os.listdir(outputs)) == left  # nor any temporary file


def test_batch_waits_for_the_scheduler_and_a_worker_until_its_timeout(generate, tmp_path):
    inputs = tmp_path / "in"
    inputs.mkdir()
    shutil.copy(generate("flat.m", "--vertices", "800", "--flat"), inputs / "flat.m")
    folder = tmp_path / "cluster"
    folder.mkdir()
    with socket.socket() as bound:  # a port of its own, where nobody listens
        bound.bind(("127.0.0.1", 0))
        nobody = "tcp://127.0.0.1:%d" % bound.getsockname()[1]
        result = subprocess.run([*BATCH, str(inputs), str(tmp_path / "out"), "--scheduler", nobody, "--timeout",
                                 "1"], capture_output=True, text=True, timeout=600)
    assert result.returncode == 1
    lines = result.stderr.splitlines()
    assert lines[0] == f"diskmap.batch: waiting for the scheduler at {nobody} to answer (at most 1 s, --timeout)"
    assert lines[1].startswith("diskmap.batch: cannot reach the cluster: ") and len(lines) == 2

    with scheduler(folder) as (address, address_file):
        command = [*BATCH, str(inputs), str(tmp_path / "out"), "--scheduler", address]
        # Long enough for the scheduler to answer on a busy machine, which
        # the worker does not join.
        result = subprocess.run([*command, "--timeout", "5"], capture_output=True, text=True, timeout=600)
        assert result.returncode == 1
        assert result.stderr.splitlines()[-2:] == [
            f"diskmap.batch: waiting for a worker to join the scheduler at {address} (at most 5 s, --timeout)",
            f"diskmap.batch: no worker joined the scheduler at {address} within 5 s"]
        assert os.listdir(tmp_path / "out") == []

        def waiting_batch():
            # A shell that started these tests in the background ignores
            # SIGINT, and so would the batch: it gets the default back.
            batch = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                     preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
            line = batch.stderr.readline()
            while line and not line.startswith("diskmap.batch: waiting for a worker"):
                line = batch.stderr.readline()
            assert line, "the batch ended without waiting for a worker"
            return batch

        with waiting_batch() as batch:
            batch.send_signal(signal.SIGINT)
            stdout, stderr = batch.communicate(timeout=600)
        assert batch.returncode == 130
        assert stderr.splitlines() == [
            "diskmap.batch: interrupted; the meshes written so far stay, no summary is written"]

        with waiting_batch() as batch, worker(address_file, folder):
            stdout, stderr = batch.communicate(timeout=600)
    assert batch.returncode == 0, stderr
    assert stdout.splitlines()[-1].startswith("1 entry: 1 mapped")


# A diskmap for a worker whose map_file says that it started and then never
# ends, beside the batch's own module.
STUCK_DISKMAP = """
import pathlib, os, time
class MapError(ValueError):
    pass
def map_file(input, output, **options):
    pathlib.Path(os.environ["DISKMAP_TEST_STARTED"]).touch()
    while True:
        time.sleep(1)
"""


def test_batch_fails_the_meshes_left_when_its_workers_are_gone(generate, tmp_path):
    import diskmap.batch

    inputs = tmp_path / "in"
    inputs.mkdir()
    for name in ("a.m", "b.m"):
        shutil.copy(generate("flat.m", "--vertices", "800", "--flat"), inputs / name)
    package = tmp_path / "stuck" / "diskmap"
    package.mkdir(parents=True)
    (package / "__init__.py").write_text(STUCK_DISKMAP)
    shutil.copy(diskmap.batch.__file__, package / "batch.py")
    marker = tmp_path / "started"
    folder = tmp_path / "cluster"
    folder.mkdir()
    with scheduler(folder) as (address, address_file):
        command = [*BATCH, str(inputs), str(tmp_path / "out"), "--scheduler", address, "--timeout", "2"]
        with subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) as batch:
            with worker(address_file, folder, PYTHONPATH=str(package.parent), DISKMAP_TEST_STARTED=str(marker)):
                while not marker.exists():
                    assert batch.poll() is None, batch.stderr.read()
                    time.sleep(0.1)
            stdout, stderr = batch.communicate(timeout=600)
    assert batch.returncode == 1, stderr
    assert f"diskmap.batch: no worker is left at {address}; waiting for one (at most 2 s, --timeout)" in stderr
    summary = json.loads((tmp_path / "out" / "summary.json").read_text())
    assert [(row["mesh"], row["status"], row["message"]) for row in summary["meshes"]] == \
        [(name, "failed", "no worker was left to map it (--timeout 2 s)") for name in ("a.m", "b.m")]
    assert stdout.splitlines()[-1].startswith("2 entries: 0 mapped, 0 refused, 2 failed, 0 skipped; summary in")
