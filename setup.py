"""The Python module's package, built by the project's CMake build: setuptools asks for
one extension, skewgen, and this configures the source tree with CMake (for the
interpreter that runs it, without the tests), builds its module target and puts the
module there, with its type stubs beside it and as the stub-only package
skewgen-stubs. Run by pip or python3 -m build through pyproject.toml."""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import sysconfig

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = pathlib.Path(__file__).resolve().parent
# setuptools' own build and metadata directories, apart from a CMake build tree in
# build/, which make's is.
BUILD_BASE = "build-python-package"


def project_version():
    text = (SOURCE / "CMakeLists.txt").read_text()
    return re.search(r"project\(skewgen VERSION ([0-9.]+)", text).group(1)


def cache_value(cache, name):
    for line in cache.read_text().splitlines():
        if line.startswith(name + ":"):
            return line.split("=", 1)[1]
    return ""


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build_dir = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = ["cmake", "-S", str(SOURCE), "-B", str(build_dir),
                     "-DCMAKE_BUILD_TYPE=Release", "-DSKEWGEN_TESTS=OFF", "-DSKEWGEN_PYTHON=ON",
                     # Stripped, as the Debian package strips its copy.
                     "-DCMAKE_MODULE_LINKER_FLAGS=-s",
                     f"-DPython3_EXECUTABLE={sys.executable}"]
        try:
            import pybind11
            # The pybind11 this build is given, a build environment's as much as the
            # system's.
            configure.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        except ImportError:
            pass
        subprocess.run(configure, check=True)
        cache = build_dir / "CMakeCache.txt"
        if cache_value(cache, "SKEWGEN_PYTHON_BUILT") != "ON":
            sys.exit("the Python module cannot be built here: "
                     + cache_value(cache, "SKEWGEN_PYTHON_WHY_NOT"))
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "skewgen_python",
                        "--parallel", str(os.cpu_count() or 1)], check=True)

        module = build_dir / "python" / ("skewgen" + sysconfig.get_config_var("EXT_SUFFIX"))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(module, target)
        if self.inplace:
            return
        stub = SOURCE / "python" / "skewgen.pyi"
        shutil.copyfile(stub, target.parent / "skewgen.pyi")
        stubs = target.parent / "skewgen-stubs"
        stubs.mkdir(exist_ok=True)
        shutil.copyfile(stub, stubs / "__init__.pyi")
        shutil.copyfile(SOURCE / "python" / "py.typed", stubs / "py.typed")


os.makedirs(SOURCE / BUILD_BASE, exist_ok=True)
setup(
    version=project_version(),
    # The extension is the whole package: no Python packages to look for in the tree.
    packages=[],
    py_modules=[],
    ext_modules=[Extension("skewgen", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": BUILD_BASE}, "egg_info": {"egg_base": BUILD_BASE}},
    zip_safe=False,
)
