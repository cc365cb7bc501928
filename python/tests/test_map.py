"""diskmap.map_to_disk and the mesh files against the executables: the same
uv to the printed digits, the same refusals, and the checks of the arrays."""

import gzip
import os
import re
import threading

import numpy as np
import pytest

import diskmap
from conftest import run_diskmap, run_tools_map

SQUARE_V = np.array([[0, 0, 0], [0, -1, 0], [1, 0, 0], [0, 1, 0], [-1, 0, 0]], dtype=float)
SQUARE_F = np.array([[0, 1, 2], [0, 2, 3], [0, 3, 4], [0, 4, 1]])
TETRAHEDRON_V = np.array([[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]], dtype=float)


def printed(values):
    """The values as the mesh writer prints them (six significant digits)."""
    return np.array(["%g" % value for value in np.ravel(values)])


def mesh_text(V, F):
    lines = [f"Vertex {i + 1} {x:g} {y:g} {z:g}" for i, (x, y, z) in enumerate(V)]
    lines += [f"Face {j + 1} " + " ".join(str(int(k) + 1) for k in face) for j, face in enumerate(F)]
    return "\n".join(lines) + "\n"


def mesh_inputs(generate, shared_meshes):
    inputs = [generate("bumpy.m", "--vertices", "3000", "--seed", "3"),
              generate("holes-shuffled.m", "--vertices", "3000", "--holes", "2", "--shuffle")]
    if shared_meshes:
        inputs += [os.path.join(shared_meshes, name) for name in ("nefertiti.m", "camel_b.m")
                   if os.path.exists(os.path.join(shared_meshes, name))]
    return inputs


@pytest.mark.parametrize("solver, run_executable", [("cg", run_diskmap), ("cholesky", run_tools_map)])
def test_uv_equal_the_executables_to_the_printed_digits(generate, shared_meshes, tmp_path, solver,
                                                        run_executable):
    for mesh in mesh_inputs(generate, shared_meshes):
        expected = tmp_path / "by-executable.m"
        result = run_executable(mesh, expected)
        assert result.returncode == 0, result.stderr
        _, _, expected_uv = diskmap.read_mesh(str(expected))

        V, F, _ = diskmap.read_mesh(str(mesh))
        uv, report = diskmap.map_to_disk(V, F, solver=solver)
        assert uv.shape == (len(V), 2) and uv.dtype == np.float64
        mismatched = np.flatnonzero(printed(uv) != printed(expected_uv))
        assert mismatched.size == 0, f"{mesh}: rows {mismatched[:5] // 2}"
        assert report["vertices"] == len(V) and report["faces"] == len(F)

        diskmap.map_file(str(mesh), str(tmp_path / "by-package.m"), solver=solver)
        assert (tmp_path / "by-package.m").read_bytes() == expected.read_bytes(), mesh


REFUSED = {
    "closed": (TETRAHEDRON_V, [[0, 2, 1], [0, 1, 3], [1, 2, 3], [0, 3, 2]]),
    "three faces on an edge": (TETRAHEDRON_V, [[0, 1, 2], [1, 0, 3], [0, 1, 3]]),
    "orientations disagree": (SQUARE_V, [[0, 1, 2], [0, 3, 2]]),
    "two fans on a vertex": (np.array([[0, 0, 0], [1, 0, 0], [0, 1, 0], [-1, 0, 0], [0, -1, 0]], dtype=float),
                             [[0, 1, 2], [0, 3, 4]]),
}


@pytest.mark.parametrize("case", sorted(REFUSED))
def test_refusals_carry_the_executables_message(tmp_path, case):
    V, F = REFUSED[case]
    path = tmp_path / "in.m"
    path.write_text(mesh_text(V, F))
    result = run_diskmap(path, tmp_path / "out.m")
    assert result.returncode == 1
    line = result.stderr.splitlines()[0]
    with pytest.raises(diskmap.MapError) as refused:
        diskmap.map_to_disk(V, np.array(F))
    assert isinstance(refused.value, ValueError)
    # The arrays' message names rows where the file's names ids.
    assert str(refused.value) == re.sub(r"\d+", lambda id: str(int(id.group()) - 1), line[len(f"{path}: "):])
    with pytest.raises(diskmap.MapError, match="^" + re.escape(line) + "$"):
        diskmap.map_file(str(path), str(tmp_path / "package.m"))
    assert not (tmp_path / "package.m").exists()


def with_nan(row, column):
    V = SQUARE_V.copy()
    V[row, column] = np.nan
    return V


@pytest.mark.parametrize("V, F, options, message", [
    (SQUARE_V[:, :2], SQUARE_F, {},
     r"V must be a 2-D array of vertex positions with 3 columns, not of shape \(5, 2\)"),
    (SQUARE_V, SQUARE_F.ravel(), {}, r"F must be .* not of shape \(12,\)"),
    (SQUARE_V, SQUARE_F.astype(float), {}, "F must hold integers, not dtype float64"),
    (np.array([["a", "b", "c"]]), SQUARE_F, {}, "V must hold real numbers"),
    (with_nan(3, 1), SQUARE_F, {}, "row 3 of the vertex positions: coordinate 1 is not a finite number"),
    (SQUARE_V, np.array([[0, 1, 2], [0, 2, 5]]), {},
     "row 1 of the triangles: vertex index 5 is out of range"),
    (SQUARE_V, np.array([[0, 1, -2]]), {}, "row 0 of the triangles: vertex index -2 is out of range"),
    (SQUARE_V, SQUARE_F, {"solver": "lu"}, 'solver must be "auto", "cholesky", "cg" or "amg", not "lu"'),
    (SQUARE_V, SQUARE_F, {"holes": "free", "solver": "cg"}, 'holes "free" is solved by the sparse Cholesky'),
    (SQUARE_V, SQUARE_F, {"threads": -1}, "threads must be 0"),
])
def test_bad_arrays_and_options_are_refused_naming_the_row(V, F, options, message):
    with pytest.raises(ValueError, match=message) as refused:
        diskmap.map_to_disk(V, F, **options)
    assert not isinstance(refused.value, diskmap.MapError)


def test_any_real_dtype_and_layout_give_the_same_map(generate):
    V, F, _ = diskmap.read_mesh(str(generate("bumpy.m", "--vertices", "3000", "--seed", "3")))
    expected, _ = diskmap.map_to_disk(V, F)
    # The reader's coordinates are floats already: float32 loses nothing.
    wide = np.zeros((len(V), 6), dtype=np.float32)
    wide[:, ::2] = V
    for V2, F2 in [(V.astype(np.float32), F.astype(np.int32)), (wide[:, ::2], np.asfortranarray(F)),
                   (V[::-1][::-1], F.astype(np.uint32)), (V.tolist(), F.tolist())]:
        uv, _ = diskmap.map_to_disk(V2, F2)
        np.testing.assert_array_equal(uv, expected)


def test_unused_vertices_get_nan_and_are_counted():
    V = np.vstack([[7, 7, 7], SQUARE_V])
    uv, report = diskmap.map_to_disk(V, SQUARE_F + 1, solver="cg")
    assert np.isnan(uv[0]).all() and not np.isnan(uv[1:]).any()
    assert report["unused_vertices"] == 1
    np.testing.assert_array_equal(uv[1], [0.5, 0.5])
    assert sorted(report["boundary_loop"]) == [2, 3, 4, 5]


def test_the_gil_is_released_while_mapping(generate):
    V, F, _ = diskmap.read_mesh(str(generate("large.m", "--vertices", "60000")))
    started = threading.Event()

    def work():
        started.set()
        diskmap.map_to_disk(V, F, solver="cg")

    worker = threading.Thread(target=work)
    worker.start()
    started.wait()
    turns = 0
    while worker.is_alive():
        turns += 1
    worker.join()
    # Holding the GIL, the map would leave this loop a few switch intervals at most.
    assert turns > 100000


def test_mesh_files_round_trip_and_name_the_file_that_fails(tmp_path):
    uv, _ = diskmap.map_to_disk(SQUARE_V, SQUARE_F)
    path = str(tmp_path / "square.m")
    diskmap.write_mesh(path, SQUARE_V, SQUARE_F, uv)
    V, F, uv_back = diskmap.read_mesh(path)
    np.testing.assert_array_equal(V, SQUARE_V)
    np.testing.assert_array_equal(F, np.roll(SQUARE_F, 1, axis=1))  # the writer starts at the last corner
    np.testing.assert_array_equal(printed(uv_back), printed(uv))
    assert F.dtype == np.int64

    with gzip.open(tmp_path / "square.m.gz", "wt") as compressed:
        compressed.write(mesh_text(SQUARE_V, SQUARE_F))
    V_gz, F_gz, _ = diskmap.read_mesh(str(tmp_path / "square.m.gz"))
    np.testing.assert_array_equal(V_gz, SQUARE_V)
    np.testing.assert_array_equal(F_gz, SQUARE_F)
    assert diskmap.map_file(str(tmp_path / "square.m.gz"), str(tmp_path / "from-gz.m"))["boundary_vertices"] == 4

    (tmp_path / "skips.m").write_text(mesh_text(SQUARE_V, SQUARE_F) + "Face 9 1 2 77\n")
    with pytest.warns(diskmap.DiskmapWarning, match="skips.m:10: "):
        _, F, uv_none = diskmap.read_mesh(str(tmp_path / "skips.m"))
    assert len(F) == 4 and uv_none is None

    missing = str(tmp_path / "missing.m")
    opening = "^Error in opening file " + re.escape(missing) + ": No such file or directory$"
    with pytest.raises(diskmap.FileError, match=opening) as failed:
        diskmap.read_mesh(missing)
    assert isinstance(failed.value, OSError)
    (tmp_path / "notes.txt").write_text("a shopping list\n")
    with pytest.raises(diskmap.FileError, match=re.escape("notes.txt: no Vertex or Face line; it is not a mesh")):
        diskmap.read_mesh(str(tmp_path / "notes.txt"))
    with pytest.raises(diskmap.MapError, match=re.escape("notes.txt: the mesh has no boundary loop")):
        diskmap.map_file(str(tmp_path / "notes.txt"), str(tmp_path / "out.m"))  # as diskmap refuses it
    assert not (tmp_path / "out.m").exists()
    nowhere = str(tmp_path / "no-folder" / "out.m")
    with pytest.raises(diskmap.FileError, match="^Error is opening file " + re.escape(nowhere) + ": No such file"):
        diskmap.write_mesh(nowhere, SQUARE_V, SQUARE_F, uv)
    with pytest.raises(ValueError, match="uv must be a 2-D array"):
        diskmap.write_mesh(path, SQUARE_V, SQUARE_F, uv[:, 0])


SQUARE_FILES = {
    "obj": "".join(f"v {x:g} {y:g} {z:g}\n" for x, y, z in SQUARE_V) +
           "".join("f " + " ".join(str(k + 1) for k in face) + "\n" for face in SQUARE_F),
    "off": "OFF\n5 4 0\n" + "".join(f"{x:g} {y:g} {z:g}\n" for x, y, z in SQUARE_V) +
           "".join("3 " + " ".join(str(k) for k in face) + "\n" for face in SQUARE_F),
    "ply": "ply\nformat ascii 1.0\nelement vertex 5\nproperty float x\nproperty float y\nproperty float z\n"
           "element face 4\nproperty list uchar int vertex_indices\nend_header\n" +
           "".join(f"{x:g} {y:g} {z:g}\n" for x, y, z in SQUARE_V) +
           "".join("3 " + " ".join(str(k) for k in face) + "\n" for face in SQUARE_F),
    "stl": "solid square\n" + "".join(
        "facet normal 0 0 1\nouter loop\n" + "".join("vertex %g %g %g\n" % tuple(SQUARE_V[k]) for k in face) +
        "endloop\nendfacet\n" for face in SQUARE_F) + "endsolid square\n",
}


@pytest.mark.parametrize("name", ["square.obj", "square.off.gz", "square.ply", "square.stl.gz"])
def test_every_format_the_command_line_reads_is_read_and_mapped_as_it_maps_it(tmp_path, name):
    extension = name.split(".")[1]
    if extension not in diskmap.READABLE_FORMATS:
        pytest.skip(f"this build reads no .{extension} files (no CGAL)")
    path = tmp_path / name
    text = SQUARE_FILES[extension].encode()
    path.write_bytes(gzip.compress(text) if name.endswith(".gz") else text)
    V, F, _ = diskmap.read_mesh(str(path))
    np.testing.assert_array_equal(V, SQUARE_V)
    np.testing.assert_array_equal(F, SQUARE_F)
    for output in ["by-package.m", "by-package.obj"]:
        diskmap.map_file(str(path), str(tmp_path / output))
        result = run_tools_map(path, tmp_path / ("by-tools" + output[10:]))
        assert result.returncode == 0, result.stderr
        assert (tmp_path / output).read_bytes() == (tmp_path / ("by-tools" + output[10:])).read_bytes()


def test_files_are_written_in_the_format_their_name_says_or_refused(tmp_path):
    uv, _ = diskmap.map_to_disk(SQUARE_V, SQUARE_F)
    for name in ["out.m", "out.obj", "out.obj.gz"]:
        diskmap.write_mesh(str(tmp_path / name), SQUARE_V, SQUARE_F, uv)
        V, F, uv_back = diskmap.read_mesh(str(tmp_path / name))
        np.testing.assert_array_equal(V, SQUARE_V)
        np.testing.assert_allclose(uv_back, uv, atol=1e-6)
    assert b"\nvt " in (tmp_path / "out.obj").read_bytes()
    assert (tmp_path / "out.obj.gz").read_bytes()[:2] == b"\x1f\x8b"
    for name in ["out.ply", "out.off", "out.stl"]:
        with pytest.raises(ValueError, match=re.escape(name) + ": the library writes mesh files"):
            diskmap.write_mesh(str(tmp_path / name), SQUARE_V, SQUARE_F, uv)
        assert not (tmp_path / name).exists()


@pytest.mark.parametrize("offset", [1e7 + 0.1, 1e39])
def test_arrays_in_double_precision_are_not_said_to_be_read_at_single_precision(offset):
    V = SQUARE_V.copy()
    V[:, 1] += offset
    V[1] = V[0]  # triangle row 0 has zero area
    with pytest.raises(diskmap.MapError) as refused:
        diskmap.map_to_disk(V, SQUARE_F)
    assert str(refused.value).startswith("face 0 (vertices 0, 1 and 2) has zero area; remove the face")
    assert "single precision" not in str(refused.value) and "nan" not in str(refused.value)


@pytest.mark.parametrize("options", [{}, {"weights": "uniform", "boundary": "square"}, {"holes": "free"}])
def test_the_multigrid_solver_maps_as_cholesky_does_to_1e9(generate, options):
    V, F, _ = diskmap.read_mesh(generate("bumpy-20k.m", "--vertices", "20000", "--seed", "3"))
    want, _ = diskmap.map_to_disk(V, F, solver="cholesky", **options)
    uv, report = diskmap.map_to_disk(V, F, solver="amg", **options)
    assert report["solver"] in ("multigrid", "sparse Cholesky")
    if report["solver"] == "sparse Cholesky":  # a build without hypre says why
        assert any("built without hypre" in line for line in report["warnings"])
    assert np.abs(uv - want).max() < 1e-9
    # auto is the factorisation at this size, to the bit.
    automatic, _ = diskmap.map_to_disk(V, F, solver="auto", **options)
    assert np.array_equal(automatic, want)
