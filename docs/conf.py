# The user guide's Sphinx configuration.  Built by the docs target of the
# CMake build (docs/CMakeLists.txt), which sets QUORVANE_VERSION and puts
# the built Python package on the path.
import os

project = "Quorvane"
author = "Quorvane developers"
copyright = "2026, Quorvane developers"
version = release = os.environ.get("QUORVANE_VERSION", "")

extensions = [
    "myst_parser",
    "sphinx.ext.autodoc",
    "sphinx.ext.napoleon",
]
source_suffix = {".rst": "restructuredtext", ".md": "markdown"}
exclude_patterns = ["CMakeLists.txt", "man_fragments.sh", "r_fragments.sh", "model_figures.py",
                    "_build"]
myst_heading_anchors = 3
napoleon_google_docstring = False
napoleon_numpy_docstring = True
autodoc_typehints = "none"
html_theme = "alabaster"
html_title = "Quorvane user guide"
html_static_path = []
