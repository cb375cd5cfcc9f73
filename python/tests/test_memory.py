"""Arguments that broadcast are read in place: a grid of dates by latitudes
by longitudes costs its result and little more, whatever the size of the
grid (numpy's allocations, as tracemalloc counts them)."""

import tracemalloc

import numpy as np
import pytest
import xarray as xr

import quorvane

T, Y, X = 50, 200, 1000  # 1e7 cells, a result of 76 MiB
DATES = np.datetime64("2001-01-01") + np.arange(T)
LATITUDES = np.linspace(-60, 60, Y)
LONGITUDES = np.linspace(-180, 180, X)
PERCENTS = np.linspace(10, 90, T)  # a sunshine percentage per date


def grid(kind):
    """The grid's dates, latitudes, longitudes and percentages as numpy
    broadcasts them ("numpy"), or as DataArrays on dimensions of their own
    ("dataarray")."""
    if kind == "numpy":
        return (DATES[:, None, None], LATITUDES[None, :, None], LONGITUDES[None, None, :],
                PERCENTS[:, None, None])
    return (xr.DataArray(DATES, dims="time"), xr.DataArray(LATITUDES, dims="lat"),
            xr.DataArray(LONGITUDES, dims="lon"), xr.DataArray(PERCENTS, dims="time"))


CASES = {
    "day_length": lambda date, lat, lon, percent: quorvane.day_length(date, lat, lon),
    "sunshine_percent, one cover": lambda date, lat, lon, percent: quorvane.sunshine_percent(
        0.5, date, lat, lon, 1.0, "cuboidal"),
    "cloud_cover, a percentage per date": lambda date, lat, lon, percent: quorvane.cloud_cover(
        percent, date, lat, lon, 1.0, 3),
}


@pytest.mark.parametrize("kind", ["numpy", "dataarray"])
@pytest.mark.parametrize("case", list(CASES))
def test_a_broadcast_grid_costs_its_result(case, kind):
    arguments = grid(kind)
    tracemalloc.start()
    try:
        before = tracemalloc.get_traced_memory()[0]
        result = CASES[case](*arguments)
        peak = tracemalloc.get_traced_memory()[1] - before
    finally:
        tracemalloc.stop()
    assert result.shape == (T, Y, X)
    # Each input stays at its own size: full-size copies of the day, month,
    # latitude and longitude alone would be 4 times the result.
    assert peak <= 1.5 * result.nbytes + 2**20, f"{peak / result.nbytes:.2f} times the result"
    # The values are those of the grid's cells one by one.
    values = np.asarray(result)
    for t, y, x in [(0, 0, 0), (T - 1, Y // 2, X - 1), (T // 3, Y - 1, X // 7)]:
        cell = CASES[case](DATES[t], LATITUDES[y], LONGITUDES[x], PERCENTS[t])
        assert values[t, y, x] == cell or (np.isnan(cell) and np.isnan(values[t, y, x]))
