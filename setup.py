"""Builds the talvbarcd Python package.

The extension module comes from the project's own CMake build (option
TALV_PYTHON), so it is compiled with the library's flags and sources:
    python3 -m pip install --no-build-isolation --no-index .
The package sources live in python/; the metadata is in pyproject.toml.
"""

import os
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


class CMakeBuild(build_ext):
    """Configures and builds the extension target with CMake."""

    def build_extension(self, ext: Extension) -> None:
        build_dir = ROOT / "build" / f"python-{sys.implementation.cache_tag}"
        configure = ["cmake", "-S", str(ROOT), "-B", str(build_dir), "-DCMAKE_BUILD_TYPE=Release",
                     "-DTALV_PYTHON=ON", "-DTALV_BUILD_TOOLS=ON", "-DTALV_BUILD_TESTS=OFF",
                     "-DTALV_BUILD_BENCH=OFF", f"-DPython_EXECUTABLE={sys.executable}"]
        if shutil.which("ninja") and not (build_dir / "CMakeCache.txt").exists():
            configure += ["-G", "Ninja"]
        subprocess.check_call(configure)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(8, os.cpu_count() or 1)))
        subprocess.check_call(["cmake", "--build", str(build_dir), "--target", "talvbarcd_python", "-j", jobs])
        built = build_dir / "python" / ("_core" + sysconfig.get_config_var("EXT_SUFFIX"))
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(ext_modules=[Extension("talvbarcd._core", sources=[])], cmdclass={"build_ext": CMakeBuild})
