"""The guide's Python examples run as written: the code blocks of
docs/python.md that read an ERA5 file run as a script, on a file in the
layout the Climate Data Store gives today, and end; every example that
starts a cluster of worker processes does so under the guard of a script's
main module, which the workers import again."""

import ast
import os
import pathlib
import re
import subprocess
import sys

import numpy as np
import pytest
import xarray as xr

import quorvane
from conftest import cds_era5_file

ROOT = pathlib.Path(__file__).resolve().parents[2]
GUIDE = ROOT / "docs" / "python.md"


def code_blocks(text):
    """The ```python blocks of a Markdown page."""
    return re.findall(r"^```python\n(.*?)^```$", text, re.S | re.M)


def is_main_guard(node):
    """Whether `node` is ``if __name__ == "__main__":``."""
    test = getattr(node, "test", None)
    return isinstance(node, ast.If) and isinstance(test, ast.Compare) \
        and isinstance(test.left, ast.Name) and test.left.id == "__name__" \
        and len(test.comparators) == 1 \
        and getattr(test.comparators[0], "value", None) == "__main__"


def cluster_calls(tree, guarded=False):
    """The calls of ...Cluster(...) in `tree`: (line, whether under the
    main guard)."""
    calls = []
    for child in ast.iter_child_nodes(tree):
        if isinstance(child, ast.Call):
            name = getattr(child.func, "id", None) or getattr(child.func, "attr", "")
            if name.endswith("Cluster"):
                calls.append((child.lineno, guarded))
        calls += cluster_calls(child, guarded or is_main_guard(child))
    return calls


def test_every_example_starting_a_cluster_guards_it():
    pages = sorted((ROOT / "docs").glob("*.md")) + [ROOT / "README.md"]
    calls = {}
    for page in pages:
        for i, block in enumerate(code_blocks(page.read_text())):
            if re.search(r"Cluster\(", block):
                calls[f"{page.name}, example {i + 1}"] = cluster_calls(ast.parse(block))
    assert any(calls.values())  # the guide's gridded example starts one
    for example, lines in calls.items():
        assert all(guarded for _, guarded in lines), \
            f"{example}: a cluster started outside 'if __name__ == \"__main__\":'"
    # The check tells a guarded cluster from one that is not.
    assert cluster_calls(ast.parse("import distributed\n"
                                   "with distributed.LocalCluster() as c:\n    pass\n"
                                   "if __name__ == '__main__':\n    LocalCluster()\n")) \
        == [(2, False), (5, True)]


def test_the_gridded_example_runs_on_todays_era5_layout(tmp_path):
    blocks = [b for b in code_blocks(GUIDE.read_text()) if "era5_tcc_2021.nc" in b]
    assert len(blocks) == 1, "the guide's ERA5 example"
    path = tmp_path / "era5_tcc_2021.nc"
    latitude, longitude = np.arange(90, -90.1, -30.0), np.arange(0, 360, 45.0)
    cds_era5_file(path, "2021-01-01", 365 * 24, latitude, longitude)
    # The example as the page has it, and then its monthly sums kept.
    script = tmp_path / "example.py"
    script.write_text(blocks[0] + '\nif __name__ == "__main__":\n'
                      '    monthly.to_netcdf("monthly.nc")\n')
    # The package under test, wherever the script runs.
    package_dir = os.path.dirname(os.path.dirname(quorvane.__file__))
    path_list = [package_dir] + [p for p in os.environ.get("PYTHONPATH", "").split(":") if p]
    env = dict(os.environ, MPLBACKEND="Agg", PYTHONPATH=":".join(path_list))
    done = subprocess.run([sys.executable, str(script)], cwd=tmp_path, capture_output=True,
                          text=True, timeout=900, env=env)
    if done.returncode != 0:
        pytest.fail(f"the guide's example: status {done.returncode}: {done.stderr[-3000:]}")
    assert (tmp_path / "sunshine_2021_06.png").stat().st_size > 0
    # The sums, against the same steps computed eagerly here.
    with xr.open_dataset(path) as data:
        tcc = data["tcc"].load()
    cover = quorvane.daytime_cover(tcc)
    hours = quorvane.sunshine_hours(cover, cover["valid_time"], cover["latitude"],
                                    cover["longitude"], 0.5, "cylindrical")
    expected = hours.resample(valid_time="1MS").sum()
    # (units "hours" would be read as a timedelta)
    with xr.open_dataset(tmp_path / "monthly.nc", decode_timedelta=False) as monthly:
        result = monthly["sunshine_hours"].load()
    assert result.sizes["valid_time"] == 12 and result.attrs["units"] == "hours"
    np.testing.assert_allclose(result.values, expected.values, rtol=1e-13)
    # Sunshine in every month at the equator, none in the polar nights.
    assert (result.sel(latitude=0).values > 50).all()
    assert (result.sel(latitude=90).values[[0, 11]] == 0).all()
    assert (result.sel(latitude=90).values[5] > 50).all()
