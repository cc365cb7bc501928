"""The build of the package for pip: CMake configures the whole project
(the folder above this one) and builds the extension module, which setuptools
packs with libdiskmap beside it and the package's Python files.

Environment: CMAKE (the cmake to run, default cmake), CMAKE_BUILD_PARALLEL_LEVEL
(jobs, default: the processors this process may use), DISKMAP_CMAKE_ARGS
(more configure arguments, split at spaces).
"""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

PACKAGE_DIR = Path(__file__).resolve().parent
PROJECT_DIR = PACKAGE_DIR.parent


def project_version():
    """The version of project() in the top CMakeLists.txt."""
    text = (PROJECT_DIR / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"project\(diskmap\s+VERSION\s+([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, extension):
        build_dir = Path(self.build_temp).resolve() / "cmake"
        package_dir = Path(self.get_ext_fullpath(extension.name)).resolve().parent
        cmake = os.environ.get("CMAKE", "cmake")
        # The library goes into the package's folder, so that the module finds
        # it by the run path $ORIGIN, already in the build tree.
        configure = [cmake, "-S", str(PROJECT_DIR), "-B", str(build_dir), "-DCMAKE_BUILD_TYPE=Release",
                     "-DDISKMAP_TESTS=OFF", "-DDISKMAP_BENCH=OFF", f"-DPython3_EXECUTABLE={sys.executable}",
                     "-DDISKMAP_PYTHON_INSTALL_DIR=package", "-DCMAKE_INSTALL_LIBDIR=package/diskmap",
                     "-DCMAKE_BUILD_WITH_INSTALL_RPATH=ON", *os.environ.get("DISKMAP_CMAKE_ARGS", "").split()]
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(len(os.sched_getaffinity(0)))
        subprocess.run(configure, check=True)
        subprocess.run([cmake, "--build", str(build_dir), "--target", "diskmap_python", "-j", jobs], check=True)
        listed = (build_dir / "python" / "wheel-files.txt").read_text(encoding="utf-8").split("\n")
        package_dir.mkdir(parents=True, exist_ok=True)
        for built in filter(None, listed):
            shutil.copyfile(built, package_dir / Path(built).name)  # a soname link as its file
        shutil.copyfile(build_dir / "python" / "diskmap" / "_version.py", package_dir / "_version.py")


setup(version=project_version(), ext_modules=[Extension("diskmap._diskmap", sources=[])],
      cmdclass={"build_ext": CMakeBuild})
