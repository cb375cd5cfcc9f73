"""The Python package quorvane, built by the project's CMake.

    python3 -m venv --system-site-packages ENV
    ENV/bin/pip install --no-build-isolation .

builds the extension quorvane._core with CMake (the model, records and
calibration libraries, pybind11 from Debian's pybind11-dev) for the pip's
own interpreter, and installs it with the Python modules of python/quorvane.
Nothing is fetched: setuptools, wheel, numpy and pandas are Debian's.
"""

import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def project_version():
    """The version of project() in CMakeLists.txt, as quorvane.__version__ has it."""
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(quorvane VERSION ([0-9.]+)", text).group(1)


def build_base():
    """setuptools' build folder outside the source tree (whose build/ is
    tools/check.sh's), one per source tree and user."""
    key = hashlib.sha256(str(ROOT).encode()).hexdigest()[:12]
    return os.path.join(tempfile.gettempdir(), f"quorvane-setup-{os.getuid()}-{key}")


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    """Configures the project with CMake and builds the target _core only."""

    def build_extension(self, ext):
        target = Path(self.get_ext_fullpath(ext.name)).resolve()
        build = Path(self.build_temp).resolve() / "cmake"
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build),
                        "-DCMAKE_BUILD_TYPE=Release", "-DQUORVANE_TESTS=OFF",
                        "-DQUORVANE_BENCH=OFF", "-DQUORVANE_PYTHON=ON",
                        f"-DPython_EXECUTABLE={sys.executable}"], check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        subprocess.run(["cmake", "--build", str(build), "--target", "_core", "-j", jobs],
                       check=True)
        suffix = target.name[len("_core"):]
        built = build / "python" / "quorvane" / ("_core" + suffix)
        if not built.exists():
            sys.exit(f"setup.py: CMake built no {built} (is the Python package left out? "
                     f"see the configure lines above)")
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


os.makedirs(build_base(), exist_ok=True)
setup(
    name="quorvane",
    version=project_version(),
    description="Sunshine duration under clouds of given cover and shape, for numpy, "
                "pandas, xarray and Dask",
    author="Quorvane developers",
    author_email="quorvane@example.org",
    # The licence as Debian's setuptools (65) writes it: the SPDX name in
    # License, the text in the wheel's metadata, the trove classifier.
    license="BSD-3-Clause",
    license_files=["LICENSE"],
    classifiers=[
        "Intended Audience :: Science/Research",
        "License :: OSI Approved :: BSD License",
        "Operating System :: POSIX :: Linux",
        "Programming Language :: C++",
        "Programming Language :: Python :: 3",
        "Topic :: Scientific/Engineering :: Atmospheric Science",
    ],
    packages=["quorvane"],
    package_dir={"quorvane": "python/quorvane"},
    ext_modules=[CMakeExtension("quorvane._core")],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": build_base()},
             "egg_info": {"egg_base": build_base()}},
    python_requires=">=3.9",
    install_requires=["numpy", "pandas"],
    extras_require={"xarray": ["xarray"], "dask": ["dask", "distributed"]},
    zip_safe=False,
)
