"""python3 -m diskmap.batch on a local cluster of two worker processes, over
generated meshes, a closed mesh and a refused one."""

import json
import os
import shutil
import subprocess
import sys

import pytest

import diskmap

from test_map import REFUSED, mesh_text


def test_batch_maps_every_mesh_and_reports_the_refused(generate, tmp_path):
    inputs = tmp_path / "in"
    outputs = tmp_path / "out"
    inputs.mkdir()
    shutil.copy(generate("bumpy.m", "--vertices", "3000", "--seed", "3"), inputs / "bumpy.m")
    shutil.copy(generate("holes-shuffled.m", "--vertices", "3000", "--holes", "2", "--shuffle"),
                inputs / "holes.m")
    shutil.copy(generate("flat.m", "--vertices", "800", "--flat"), inputs / "flat.m")
    (inputs / "closed.m").write_text(mesh_text(*REFUSED["closed"]))
    (inputs / "bow-tie.m").write_text(mesh_text(*REFUSED["two fans on a vertex"]))
    (inputs / "notes.txt").write_text("not a mesh\n")

    result = subprocess.run([sys.executable, "-m", "diskmap.batch", str(inputs), str(outputs),
                             "--workers", "2", "--solver", "cg"], capture_output=True, text=True, timeout=600)
    assert result.returncode == 1, result.stderr  # two meshes were not mapped

    summary = json.loads((outputs / "summary.json").read_text())
    rows = {row["mesh"]: row for row in summary["meshes"]}
    assert [row["mesh"] for row in summary["meshes"]] == sorted(["bumpy.m", "holes.m", "flat.m", "closed.m",
                                                                 "bow-tie.m"])
    assert (summary["mapped"], summary["refused"], summary["failed"]) == (3, 2, 0)
    assert rows["closed.m"]["message"] == \
        f"{inputs / 'closed.m'}: the mesh has no boundary loop (it is closed or empty)"
    assert rows["bow-tie.m"]["message"] == f"{inputs / 'bow-tie.m'}: the boundary is not manifold at vertex 1"

    for name in ("bumpy.m", "holes.m", "flat.m"):
        row = rows[name]
        assert row["status"] == "mapped" and row["message"] == ""
        assert row["seconds"] > 0
        expected = tmp_path / ("expected-" + name)
        report = diskmap.map_file(str(inputs / name), str(expected), solver="cg")
        assert (outputs / name).read_bytes() == expected.read_bytes(), name
        assert (row["vertices"], row["flipped_faces"]) == (report["vertices"], report["flipped_faces"])
    assert rows["bumpy.m"]["flipped_faces"] == 0
    assert rows["holes.m"]["flipped_faces"] > 0  # the holes are pinned at (0, 0)
    assert sorted(os.listdir(outputs)) == ["bumpy.m", "flat.m", "holes.m", "summary.json"]

    table = result.stdout.splitlines()
    assert table[0].split() == ["mesh", "status", "vertices", "seconds", "flipped", "message"]
    listed = [line.split()[:2] for line in table[1:6]]
    assert listed == [[row["mesh"], row["status"]] for row in summary["meshes"]]
    assert table[-1] == f"5 meshes: 3 mapped, 2 refused, 0 failed; summary in {outputs / 'summary.json'}"
    progress = [line for line in result.stderr.splitlines() if line.startswith("diskmap.batch: [")]
    assert sorted(line.split("]")[0] for line in progress) == [f"diskmap.batch: [{k}/5" for k in range(1, 6)]


def test_batch_refuses_a_folder_without_meshes_and_its_own_input_as_output(tmp_path):
    def batch(*arguments):
        command = [sys.executable, "-m", "diskmap.batch", *map(str, arguments)]
        return subprocess.run(command, capture_output=True, text=True)

    (tmp_path / "empty").mkdir()
    for folder, message in [("empty", "no mesh files (*.m)"), ("missing", "cannot list the folder")]:
        result = batch(tmp_path / folder, tmp_path / "out")
        assert result.returncode == 1 and message in result.stderr, result.stderr
    (tmp_path / "empty" / "a.m").write_text(mesh_text(*REFUSED["closed"]))
    result = batch(tmp_path / "empty", tmp_path / "empty")
    assert result.returncode == 1 and "the output folder is the input folder" in result.stderr
    assert not (tmp_path / "out").exists()


# Debian's distributed starts its loop through a tornado call that tornado deprecates.
@pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")
def test_batch_runs_on_a_running_cluster_given_by_its_address(generate, tmp_path):
    from distributed import LocalCluster

    inputs = tmp_path / "in"
    inputs.mkdir()
    shutil.copy(generate("flat.m", "--vertices", "800", "--flat"), inputs / "flat.m")
    with LocalCluster(n_workers=1, processes=True, host="127.0.0.1", dashboard_address=None) as cluster:
        result = subprocess.run([sys.executable, "-m", "diskmap.batch", str(inputs), str(tmp_path / "out"),
                                 "--scheduler", cluster.scheduler_address], capture_output=True, text=True,
                                timeout=600)
    assert result.returncode == 0, result.stderr
    summary = json.loads((tmp_path / "out" / "summary.json").read_text())
    assert (summary["mapped"], summary["meshes"][0]["mesh"]) == (1, "flat.m")
    diskmap.map_file(str(inputs / "flat.m"), str(tmp_path / "expected.m"))
    assert (tmp_path / "out" / "flat.m").read_bytes() == (tmp_path / "expected.m").read_bytes()
