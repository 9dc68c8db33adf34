"""The wheel carries libvs_pcl_host.so.1 and libvs_pcl.so inside the package.

They are taken from the build folder named by $VS_PCL_LIBDIR, so the wheel
is for this platform only, though no Python extension is compiled.
"""
import os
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
        # Any Python 3 through ctypes, but only this platform's libraries.
        return "py3", "none", super().get_tag()[2]


setup(cmdclass={"build_py": BuildWithLibraries, "bdist_wheel": PlatformWheel})
