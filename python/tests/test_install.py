"""The documented ways in: the package installed by cmake --install into a
prefix that is the interpreter's user site, and the examples of the package's
manual page, docs/python.md."""

import os
import re
import subprocess
import sys

from conftest import executable


def clean_environment(**variables):
    environment = {key: value for key, value in os.environ.items() if key != "PYTHONPATH"}
    environment.update(variables)
    return environment


def test_cmake_install_into_the_user_site_makes_the_package_importable(tmp_path):
    prefix = tmp_path / "prefix"
    subprocess.run([executable("DISKMAP_CMAKE"), "--install", executable("DISKMAP_BUILD_DIR"), "--prefix",
                    str(prefix)], check=True, capture_output=True)
    script = ("import diskmap, numpy; "
              "uv, report = diskmap.map_to_disk(numpy.array([[0,0,0],[1,0,0],[0,1,0]]), [[0,1,2]]); "
              "print(diskmap.__file__, report['vertices'])")
    result = subprocess.run([sys.executable, "-c", script], cwd=tmp_path, capture_output=True, text=True,
                            env=clean_environment(PYTHONUSERBASE=str(prefix)))
    assert result.returncode == 0, result.stderr
    module, vertices = result.stdout.split()
    assert module.startswith(str(prefix)) and vertices == "3"


def manual_python_blocks():
    page = os.path.join(executable("DISKMAP_SOURCE_DIR"), "docs", "python.md")
    with open(page, encoding="utf-8") as text:
        return re.findall(r"```python\n(.*?)```", text.read(), re.S)


def test_the_manual_examples_run_and_the_ply_example_draws_the_layout(generate, tmp_path):
    import meshio

    import diskmap

    V, F, _ = diskmap.read_mesh(str(generate("bumpy.m", "--vertices", "3000", "--seed", "3")))
    meshio.write_points_cells(str(tmp_path / "scan.ply"), V, [("triangle", F)])
    blocks = manual_python_blocks()
    assert any("meshio.read" in block for block in blocks)
    for block in blocks:
        result = subprocess.run([sys.executable, "-c", block], cwd=tmp_path, capture_output=True, text=True)
        assert result.returncode == 0, block + result.stderr
    assert (tmp_path / "scan-uv.png").read_bytes().startswith(b"\x89PNG")
