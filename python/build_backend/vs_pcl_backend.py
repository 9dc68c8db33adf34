"""The package's build backend: setuptools, with libvs_pcl_host and the
module built by CMake first.

The C and C++ source is the repository's, one folder up; an sdist carries a
copy of it in native/, which a build from the sdist takes.  Offline and
with what Debian ships: setuptools, wheel, cmake, ninja and g++
(``pip install --no-build-isolation ./python``).
"""
import os
import shutil
import subprocess
import tempfile

from setuptools import build_meta as _setuptools

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# What the two libraries are built from, as paths under the repository.
NATIVE_PARTS = ("CMakeLists.txt", "LICENSE", "cmake", "include", "src", "host")
# The only parts of the project a wheel needs.
OFF = ("-DVS_PCL_TESTS=OFF", "-DVS_PCL_BENCH=OFF", "-DVS_PCL_TOOLS=OFF", "-DVS_PCL_INSTALL=OFF")


def _native_source():
    copied = os.path.join(HERE, "native")
    if os.path.isfile(os.path.join(copied, "CMakeLists.txt")):
        return copied
    repository = os.path.dirname(HERE)
    if os.path.isfile(os.path.join(repository, "CMakeLists.txt")):
        return repository
    raise SystemExit("vs_pcl: no C++ source: neither native/ (an sdist) nor the repository above")


def _build_libraries(into):
    """Builds the module and the host library; returns their folder."""
    source = _native_source()
    generator = ["-G", "Ninja"] if shutil.which("ninja") else []
    subprocess.run(["cmake", "-S", source, "-B", into, "-DCMAKE_BUILD_TYPE=Release", *generator, *OFF],
                   check=True)
    subprocess.run(["cmake", "--build", into, "--target", "vs_pcl", "vs_pcl_host",
                    "--parallel", str(os.cpu_count() or 1)], check=True)
    return into


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    if os.environ.get("VS_PCL_LIBDIR"):
        return _setuptools.build_wheel(wheel_directory, config_settings, metadata_directory)
    with tempfile.TemporaryDirectory(prefix="vs_pcl-build-") as build:
        os.environ["VS_PCL_LIBDIR"] = _build_libraries(build)
        try:
            return _setuptools.build_wheel(wheel_directory, config_settings, metadata_directory)
        finally:
            del os.environ["VS_PCL_LIBDIR"]


def build_sdist(sdist_directory, config_settings=None):
    copied = os.path.join(HERE, "native")
    made = not os.path.exists(copied)
    if made:
        repository = os.path.dirname(HERE)
        for part in NATIVE_PARTS:
            path = os.path.join(repository, part)
            if os.path.isdir(path):
                shutil.copytree(path, os.path.join(copied, part))
            else:
                os.makedirs(copied, exist_ok=True)
                shutil.copy(path, os.path.join(copied, part))
    try:
        return _setuptools.build_sdist(sdist_directory, config_settings)
    finally:
        if made:
            shutil.rmtree(copied)


get_requires_for_build_wheel = _setuptools.get_requires_for_build_wheel
get_requires_for_build_sdist = _setuptools.get_requires_for_build_sdist
prepare_metadata_for_build_wheel = _setuptools.prepare_metadata_for_build_wheel
