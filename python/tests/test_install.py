"""The documented ways in: the package installed by cmake --install into a
prefix that is the interpreter's user site, by pip into a fresh virtual
environment, and the examples of the package's manual page, docs/python.md."""

import importlib.util
import os
import re
import shutil
import subprocess
import sys

import pytest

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


def test_pip_installs_the_package_into_a_virtual_environment_with_the_systems_packages(tmp_path):
    """pip install --no-build-isolation ./python, from a copy of the source
    tree (the build writes beside the sources), without any index."""
    import diskmap

    if importlib.util.find_spec("venv") is None or importlib.util.find_spec("ensurepip") is None:
        pytest.skip("the venv module with ensurepip is missing (Debian's python3-venv)")
    if importlib.util.find_spec("pip") is None or importlib.util.find_spec("setuptools") is None:
        pytest.skip("pip or setuptools is missing (Debian's python3-pip, python3-setuptools)")
    top, source = executable("DISKMAP_SOURCE_DIR"), tmp_path / "source"

    def left_out(folder, names):  # the build folders at the top, as .gitignore has them
        return [name for name in names
                if name in (".git", "__pycache__") or (folder == top and name.startswith("build"))]

    shutil.copytree(top, source, ignore=left_out)
    environment = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(environment)], check=True,
                   capture_output=True)
    python = str(environment / "bin" / "python")
    installed = subprocess.run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index",
                                str(source / "python")], capture_output=True, text=True,
                               env=clean_environment(CMAKE=executable("DISKMAP_CMAKE"),
                                                     CMAKE_BUILD_PARALLEL_LEVEL="6"))
    assert installed.returncode == 0, installed.stdout[-3000:] + installed.stderr[-3000:]
    script = ("import importlib.metadata as m, diskmap, numpy; "
              "uv, report = diskmap.map_to_disk(numpy.array([[0,0,0],[1,0,0],[0,1,0]]), [[0,1,2]]); "
              "print(diskmap.__file__, diskmap.__version__, m.version('diskmap'), m.metadata('diskmap')['Summary'],"
              " report['vertices'], ' '.join(diskmap.READABLE_FORMATS), sep='|')")
    result = subprocess.run([python, "-c", script], cwd=tmp_path, capture_output=True, text=True,
                            env=clean_environment())
    assert result.returncode == 0, result.stderr
    module, version, metadata_version, summary, vertices, formats = result.stdout.strip().split("|")
    assert module.startswith(str(environment)) and vertices == "3"
    with open(os.path.join(executable("DISKMAP_SOURCE_DIR"), "CMakeLists.txt"), encoding="utf-8") as cmake:
        project_version = re.search(r"project\(diskmap VERSION ([0-9.]+)", cmake.read()).group(1)
    assert version == metadata_version == project_version
    assert formats == " ".join(diskmap.READABLE_FORMATS)
    assert "harmonic map" in summary
    uninstalled = subprocess.run([python, "-m", "pip", "uninstall", "-y", "diskmap"], capture_output=True, text=True)
    assert uninstalled.returncode == 0, uninstalled.stderr
    assert not list((environment / "lib").glob("python3*/site-packages/diskmap"))
