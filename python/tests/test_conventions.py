"""What a Python user expects of the package: paths of every kind, OSError
subclasses with errno and filename, DiskmapWarning, Ctrl-C, the command
line's choices, arrays changed by another thread, signatures and versions."""

import errno
import gzip
import inspect
import os
import pathlib
import pickle
import re
import subprocess
import sys
import warnings

import numpy as np
import pytest

import diskmap
from conftest import run_tools_map
from test_map import SQUARE_F, SQUARE_V, mesh_text, printed


@pytest.fixture
def square(tmp_path):
    path = tmp_path / "square.m"
    path.write_text(mesh_text(SQUARE_V, SQUARE_F))
    return path


def test_paths_may_be_str_bytes_or_pathlike_and_a_nul_byte_touches_nothing(tmp_path, square):
    uv, _ = diskmap.map_to_disk(SQUARE_V, SQUARE_F)
    for path in [square, str(square), os.fsencode(square)]:
        V, _, _ = diskmap.read_mesh(path)
        np.testing.assert_array_equal(V, SQUARE_V)
    diskmap.write_mesh(tmp_path / "written.m", SQUARE_V, SQUARE_F, uv)
    assert diskmap.map_file(pathlib.PurePath(square), tmp_path / "mapped.m")["vertices"] == 5

    precious = tmp_path / "precious.m"
    precious.write_text("keep me\n")
    calls = [lambda: diskmap.write_mesh(str(precious) + "\0.new", SQUARE_V, SQUARE_F, uv),
             lambda: diskmap.read_mesh(str(precious) + "\0"),
             lambda: diskmap.map_file(square, os.fsencode(precious) + b"\0.new"),
             lambda: diskmap.map_file(str(square) + "\0", precious)]
    for call in calls:
        with pytest.raises(ValueError, match="embedded null byte"):
            call()
    assert precious.read_text() == "keep me\n"
    assert sorted(os.listdir(tmp_path)) == ["mapped.m", "precious.m", "square.m", "written.m"]
    with pytest.raises(TypeError, match="path must be a str, bytes or os.PathLike path, not int"):
        diskmap.read_mesh(3)


def test_file_errors_are_the_oserror_their_errno_calls_for(tmp_path, square):
    uv, _ = diskmap.map_to_disk(SQUARE_V, SQUARE_F)
    (tmp_path / "broken.m.gz").write_bytes(gzip.compress(b"Vertex 1 0 0 0\n" * 1000)[:-20])
    missing, folder, under_file = tmp_path / "missing.m", tmp_path, square / "out.m"
    cases = [
        (lambda: diskmap.read_mesh(missing), FileNotFoundError, errno.ENOENT, missing),
        (lambda: diskmap.read_mesh(str(folder)), IsADirectoryError, errno.EISDIR, str(folder)),
        (lambda: diskmap.write_mesh(under_file, SQUARE_V, SQUARE_F, uv), NotADirectoryError, errno.ENOTDIR,
         under_file),
        (lambda: diskmap.map_file(missing, tmp_path / "out.m"), FileNotFoundError, errno.ENOENT, missing),
        (lambda: diskmap.map_file(square, str(under_file)), NotADirectoryError, errno.ENOTDIR, str(under_file)),
    ]
    for call, kind, number, filename in cases:
        with pytest.raises(kind) as raised:
            call()
        error = raised.value
        assert isinstance(error, diskmap.FileError) and isinstance(error, OSError)
        assert (error.errno, error.strerror, error.filename) == (number, os.strerror(number), filename)
        assert str(error).endswith(f"{os.fsdecode(filename)}: {os.strerror(number)}")
        # As a Dask worker's exception reaches its client.
        back = pickle.loads(pickle.dumps(error))
        assert type(back) is type(error) and str(back) == str(error)
        assert (back.errno, back.filename) == (error.errno, error.filename)

    # The content at fault: no errno, the library's message.
    with pytest.raises(diskmap.FileError) as raised:
        diskmap.read_mesh(tmp_path / "broken.m.gz")
    error = raised.value
    assert type(error) is diskmap.FileError
    assert error.errno is None and error.filename == tmp_path / "broken.m.gz"
    assert str(error).startswith(str(tmp_path / "broken.m.gz") + ": ")
    assert str(pickle.loads(pickle.dumps(error))) == str(error)


def test_skipped_lines_are_warned_of_as_diskmap_warnings_summarised_by_kind(tmp_path):
    path = tmp_path / "skips.m"
    lines = [mesh_text(SQUARE_V, SQUARE_F)]
    lines += [f"Face {100 + k} 1 2 {900 + k}\n" for k in range(5000)]
    lines += [f"Vertex {200 + k} 0 0 x\n" for k in range(3)]
    path.write_text("".join(lines))
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        _, F, _ = diskmap.read_mesh(path)
    assert len(F) == 4
    assert all(issubclass(w.category, diskmap.DiskmapWarning) for w in caught)
    assert issubclass(diskmap.DiskmapWarning, UserWarning)
    messages = [str(w.message) for w in caught]
    assert len(messages) == 2, messages
    assert messages[0].startswith(f"{path}:10: Face 100: vertex 900 is not defined")
    assert messages[0].endswith("(and 4999 more like it)")
    assert messages[1].startswith(f"{path}:5010: Vertex 200") and messages[1].endswith("(and 2 more like it)")
    assert caught[0].filename == __file__  # pointing at the caller's line

    # A few lines are each their own warning; the map's warnings too.
    path.write_text(mesh_text(SQUARE_V, SQUARE_F) + "Face 9 1 2 77\nFace 10 1 2 78\n")
    with pytest.warns(diskmap.DiskmapWarning) as caught:
        report = diskmap.map_file(path, tmp_path / "out.m")
    assert [str(w.message) for w in caught] == report["warnings"] and len(report["warnings"]) == 2


def test_other_boundary_loops_are_warned_of(generate):
    V, F, _ = diskmap.read_mesh(generate("holes.m", "--vertices", "2000", "--holes", "2"))
    with pytest.warns(diskmap.DiskmapWarning, match="other boundary loops are held at"):
        _, report = diskmap.map_to_disk(V, F)
    assert report["other_boundary_loops"] == 2


CHOICES = [{"weights": "mean-value"}, {"weights": "uniform"}, {"boundary": "square"},
           {"weights": "mean-value", "boundary": "square"}, {"holes": "free"}]


@pytest.mark.parametrize("choices", CHOICES, ids=lambda c: ",".join(f"{k}={v}" for k, v in c.items()))
def test_weights_boundary_and_holes_map_as_the_command_line_maps(generate, tmp_path, choices):
    mesh = generate("holes-shuffled.m", "--vertices", "3000", "--holes", "2", "--shuffle")
    options = [word for name, value in choices.items() for word in (f"--{name}", value)]
    result = run_tools_map(mesh, tmp_path / "by-tools.m", *options)
    assert result.returncode == 0, result.stderr
    _, _, expected = diskmap.read_mesh(tmp_path / "by-tools.m")
    V, F, _ = diskmap.read_mesh(mesh)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", diskmap.DiskmapWarning)
        uv, report = diskmap.map_to_disk(V, F, **choices)
    assert (printed(uv) == printed(expected)).all()
    assert report["solver"] == ("sparse LU" if choices.get("weights") == "mean-value" else "sparse Cholesky")


@pytest.mark.parametrize("choices, message", [
    ({"weights": "cot"}, 'weights must be "cotan", "mean-value" or "uniform", not "cot"'),
    ({"boundary": "disk"}, 'boundary must be "circle", "square" or "free", not "disk"'),
    ({"solver": "lu"}, 'solver must be "auto", "cholesky", "cg" or "amg", not "lu"'),
    ({"solver": "cg", "boundary": "square"}, 'solver "cg" maps onto the circle only'),
    ({"solver": "cg", "weights": "uniform"}, 'solver "cg" maps with cotan weights only'),
    ({"holes": "free", "weights": "uniform"}, 'holes "free" maps with cotan weights onto the circle only'),
])
def test_choices_that_do_not_go_together_are_refused(tmp_path, square, choices, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        diskmap.map_to_disk(SQUARE_V, SQUARE_F, **choices)
    with pytest.raises(ValueError, match=re.escape(message)):
        diskmap.map_file(square, tmp_path / "out.m", **choices)
    assert not (tmp_path / "out.m").exists()


def test_an_unsigned_index_beyond_int64_is_named_as_itself():
    F = SQUARE_F.astype(np.uint64)
    F[2, 1] = 2**64 - 1
    with pytest.raises(ValueError, match=re.escape(f"row 2 of the triangles: vertex index {2**64 - 1} is out of")):
        diskmap.map_to_disk(SQUARE_V, F)
    F[1, 0] = 5
    with pytest.raises(ValueError, match="row 1 of the triangles: vertex index 5 is out of range"):
        diskmap.map_to_disk(SQUARE_V, F)


def run_child(script, *arguments):
    return subprocess.run([sys.executable, "-c", script, *map(str, arguments)], capture_output=True, text=True)


# Maps argv[1] (by map_to_disk, or map_file into argv[3]; or reads it when
# argv[3] is "read") with solver argv[2]
# and sends itself SIGINT once the call has run for a moment. The profile
# hook tells whether the library's function ended by an exception (the
# signal was handled inside the call) or returned.
INTERRUPTED = """
import os, signal, sys, threading, time
import diskmap
from diskmap import _diskmap
# Python leaves SIGINT ignored when it started so (under a shell that ran the
# tests in the background): the test needs its handler.
signal.signal(signal.SIGINT, signal.default_int_handler)
mesh, solver, output = sys.argv[1], sys.argv[2], sys.argv[3]
if output != "read":
    V, F, _ = diskmap.read_mesh(mesh)
if solver == "amg":
    # MPI started, before the call that is interrupted.
    diskmap.map_to_disk(V, F, solver=solver)
calls = (_diskmap.map_to_disk, _diskmap.map_file, _diskmap.read_mesh)
endings = []
def profile(frame, event, function):
    if event == "c_call" and function in calls:
        threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGINT)).start()
    elif event in ("c_return", "c_exception") and function in calls:
        endings.append(event)
sys.setprofile(profile)
try:
    if output == "-":
        diskmap.map_to_disk(V, F, solver=solver)
    elif output == "read":
        diskmap.read_mesh(mesh)
    else:
        diskmap.map_file(mesh, output, solver=solver)
    outcome = "completed"
except KeyboardInterrupt:
    outcome = "KeyboardInterrupt"
sys.setprofile(None)
print(outcome, endings[0])
"""


@pytest.mark.parametrize("solver, call", [("cg", "map_to_disk"), ("cholesky", "map_to_disk"), ("cg", "map_file"),
                                          ("cg", "read_mesh"), ("amg", "map_to_disk")])
def test_ctrl_c_raises_keyboard_interrupt_inside_the_call(generate, tmp_path, solver, call):
    # read_mesh of 1M vertices takes a second or two; the others run on 200k.
    mesh = generate("large-1m.m", "--vertices", "1000000") if call == "read_mesh" else \
        generate("large-200k.m", "--vertices", "200000")
    output = {"map_file": tmp_path / "out.m", "read_mesh": "read"}.get(call, "-")
    result = run_child(INTERRUPTED, mesh, solver, output)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["KeyboardInterrupt", "c_exception"]
    assert not os.listdir(tmp_path)


CHANGED_MEANWHILE = """
import sys, threading
import numpy as np
import diskmap
V, F, _ = diskmap.read_mesh(sys.argv[1])
good, bad = F.copy(), np.full_like(F, 10**9)
stop = False
def scribble():
    while not stop:
        F[:] = bad
        F[:] = good
writer = threading.Thread(target=scribble)
writer.start()
outcomes = set()
for _ in range(20):
    try:
        diskmap.map_to_disk(V, F, solver="cg")
        outcomes.add("mapped")
    except ValueError:
        outcomes.add("refused")
stop = True
writer.join()
print(" ".join(sorted(outcomes)))
"""


def test_arrays_changed_by_another_thread_during_the_map_do_not_crash(generate):
    result = run_child(CHANGED_MEANWHILE, generate("bumpy-2k.m", "--vertices", "2000"))
    assert result.returncode == 0, result.stderr
    assert set(result.stdout.split()) <= {"mapped", "refused"} and result.stdout.strip()


def test_signatures_docstrings_and_version_are_what_python_tools_read():
    parameters = inspect.signature(diskmap.map_to_disk).parameters
    assert list(parameters) == ["V", "F", "solver", "weights", "boundary", "holes", "parts", "cut", "threads",
                                "fixed", "fixed_uv"]
    assert parameters["weights"].default == "cotan" and parameters["weights"].kind is inspect.Parameter.KEYWORD_ONLY
    assert list(inspect.signature(diskmap.map_file).parameters)[:2] == ["input", "output"]
    assert list(inspect.signature(diskmap.read_mesh).parameters) == ["path"]
    assert list(inspect.signature(diskmap.write_mesh).parameters) == ["path", "V", "F", "uv"]
    for name in diskmap.__all__:
        if callable(getattr(diskmap, name)):
            assert getattr(diskmap, name).__doc__, name
    assert re.fullmatch(r"\d+\.\d+\.\d+", diskmap.__version__)


def test_given_uv_of_ones_own_vertices_replace_the_border(generate):
    # Fixing the loop where the map puts it gives the map again, with pinned
    # or free holes.
    V, F, _ = diskmap.read_mesh(generate("holes-shuffled.m", "--vertices", "3000", "--holes", "2", "--shuffle"))
    for holes in ["pin", "free"]:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", diskmap.DiskmapWarning)
            uv, report = diskmap.map_to_disk(V, F, holes=holes)
        loop = report["boundary_loop"]
        fixed = np.flatnonzero(np.all(uv == 0, axis=1)) if holes == "pin" else np.array([], dtype=int)
        rows = np.concatenate([loop, fixed])
        again, report = diskmap.map_to_disk(V, F, fixed=rows, fixed_uv=uv[rows])
        np.testing.assert_allclose(again, uv, atol=1e-12)
        assert report["warnings"] == []

    # A flat mesh fixed at its own x and y on the boundary and at a few inner
    # vertices maps to itself with weights that keep linear functions.
    V, F, _ = diskmap.read_mesh(generate("flat.m", "--vertices", "2000", "--flat"))
    _, report = diskmap.map_to_disk(V, F)
    rows = np.concatenate([report["boundary_loop"], [5, 50, 500]])
    rows = np.unique(rows)
    for weights in ["cotan", "mean-value"]:
        uv, _ = diskmap.map_to_disk(V, F, weights=weights, fixed=rows, fixed_uv=V[rows, :2])
        np.testing.assert_allclose(uv, V[:, :2], atol=1e-9)


@pytest.mark.parametrize("options, error, message", [
    ({"fixed": [0, 2], "fixed_uv": [[0, 0]]}, ValueError, "fixed_uv has 1 rows for 2 fixed vertices"),
    ({"fixed": [0, 9], "fixed_uv": [[0, 0], [1, 1]]}, ValueError, "fixed vertex 1: 9 is out of range"),
    ({"fixed": [0, 1], "fixed_uv": [[0, 0], [np.nan, 1]]}, ValueError, "fixed vertex 1: its uv is not finite"),
    ({"fixed": [0]}, ValueError, "fixed and fixed_uv go together"),
    ({"fixed": [1, 1], "fixed_uv": [[0, 0], [1, 1]]}, diskmap.MapError, "vertex 1 is given twice"),
    ({"fixed": [5], "fixed_uv": [[0, 0]]}, diskmap.MapError, "vertex 5 of the given uv is not a vertex of the"),
    ({"fixed": range(5), "fixed_uv": np.zeros((5, 2))}, diskmap.MapError, "every vertex is given"),
    ({"fixed": [0], "fixed_uv": [[0, 0]], "solver": "cg"}, ValueError, "given uv are solved by a factorisation"),
    ({"fixed": [0], "fixed_uv": [[0, 0]], "boundary": "square"}, ValueError, "given uv replace the border"),
])
def test_given_uv_that_cannot_be_honoured_are_refused(options, error, message):
    V = np.vstack([SQUARE_V, [[9, 9, 9]]])  # row 5: no triangle uses it
    with pytest.raises(error, match=re.escape(message)):
        diskmap.map_to_disk(V, SQUARE_F, **options)


def test_cut_maps_a_closed_mesh_on_its_uv_rows_and_parts_each_maps_every_part():
    V = np.array([[1, 1, 1], [1, -1, -1], [-1, 1, -1], [-1, -1, 1]], dtype=float)
    F = np.array([[0, 1, 2], [0, 3, 1], [0, 2, 3], [1, 3, 2]])
    with pytest.raises(diskmap.MapError):
        diskmap.map_to_disk(V, F)
    uv, report = diskmap.map_to_disk(V, F, cut=True, weights="mean-value")
    rows, corners = report["uv_rows"], report["triangle_uv_rows"]
    assert corners.shape == (4, 3) and rows.shape[1] == 2 and rows.shape[0] > 4
    a, b, c = rows[corners[:, 0]], rows[corners[:, 1]], rows[corners[:, 2]]
    areas = (b[:, 0] - a[:, 0]) * (c[:, 1] - a[:, 1]) - (c[:, 0] - a[:, 0]) * (b[:, 1] - a[:, 1])
    assert (areas > 0).all() and report["flipped_faces"] == 0 and report["seam_edges"] > 0
    assert uv.shape == (4, 2) and np.isfinite(uv).all()

    two_V = np.vstack([V, V + [5, 0, 0]])
    two_F = np.vstack([F, F + 4])
    uv, report = diskmap.map_to_disk(two_V, two_F, cut=True, parts="each")
    assert report["parts"] == 2 and report["flipped_faces"] == 0
    assert ((uv >= 0) & (uv <= 1)).all()
