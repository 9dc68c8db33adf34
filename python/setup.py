"""The wheel carries libvs_pcl_host.so.1 and libvs_pcl.so inside the package.

They are taken from the build folder named by $VS_PCL_LIBDIR (the build
backend builds them there when it is not set), so the wheel is for this
platform only, though no Python extension is compiled: its tag is the
manylinux one for the newest glibc the libraries ask for.
"""
import os
import re
import shutil

from setuptools import setup
from setuptools.command.build_py import build_py
from wheel.bdist_wheel import bdist_wheel

LIBRARIES = ("libvs_pcl_host.so.1", "libvs_pcl.so")


class BuildWithLibraries(build_py):
    def run(self):
        super().run()
        libdir = os.environ.get("VS_PCL_LIBDIR")
        if not libdir:
            raise SystemExit("set VS_PCL_LIBDIR to the folder holding " + " and ".join(LIBRARIES))
        for name in LIBRARIES:
            shutil.copy(os.path.join(libdir, name), os.path.join(self.build_lib, "vs_pcl", name))


class PlatformWheel(bdist_wheel):
    def finalize_options(self):
        super().finalize_options()
        self.root_is_pure = False

    def get_tag(self):
        # Any Python 3 through ctypes, but only this platform's libraries,
        # on a glibc at least as new as the newest version they name.
        platform = super().get_tag()[2]
        machine = platform.split("_", 1)[1] if platform.startswith("linux_") else None
        if machine is None:
            return "py3", "none", platform
        return "py3", "none", "manylinux_%d_%d_%s" % (_glibc_needed() + (machine,))


def _glibc_needed():
    """The newest GLIBC_x.y among the libraries' version needs."""
    libdir = os.environ["VS_PCL_LIBDIR"]
    needed = (2, 17)
    for name in LIBRARIES:
        with open(os.path.join(libdir, name), "rb") as library:
            for major, minor in re.findall(rb"GLIBC_(\d+)\.(\d+)", library.read()):
                needed = max(needed, (int(major), int(minor)))
    return needed


setup(cmdclass={"build_py": BuildWithLibraries, "bdist_wheel": PlatformWheel})
