"""Fixtures of the package's tests: the build's executables (from the
environment that build/<dir>/python/run-tests sets) and generated meshes."""

import os
import subprocess

import pytest


def executable(variable):
    path = os.environ.get(variable)
    if not path:
        pytest.fail(f"{variable} is not set; run the tests through build/<dir>/python/run-tests")
    return path


@pytest.fixture(scope="session")
def generate(tmp_path_factory):
    """generate(name, *arguments) writes a diskmap-generate mesh and returns its path."""
    folder = tmp_path_factory.mktemp("generated")
    tool = executable("DISKMAP_GENERATE")

    def make(name, *arguments):
        path = folder / name
        if not path.exists():
            subprocess.run([tool, *arguments, str(path)], check=True, capture_output=True)
        return path

    return make


@pytest.fixture(scope="session")
def shared_meshes():
    folder = os.environ.get("DISKMAP_SHARED_MESHES", "")
    return folder if os.path.isdir(folder) else None


def run_diskmap(input_path, output_path):
    return subprocess.run([executable("DISKMAP_EXE"), "-harmonic_map", str(input_path), str(output_path)],
                          capture_output=True, text=True)


def run_tools_map(input_path, output_path, *options):
    """diskmap-tools map [options]; a mesh file output with the six digits of the package's mesh files
    (an OBJ holds every digit in both). Skips the test where the build has no diskmap-tools."""
    if not os.environ.get("DISKMAP_TOOLS"):
        pytest.skip("diskmap-tools is not built")
    digits = ["--digits", "6"] if str(output_path).endswith(".m") else []
    return subprocess.run([executable("DISKMAP_TOOLS"), "map", *digits, *options, str(input_path),
                           str(output_path)],
                          capture_output=True, text=True)
