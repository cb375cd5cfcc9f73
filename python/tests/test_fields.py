"""Gridded fields opened with xarray: a real ICON model cloud field
(Debian's libncarg-data) and files in ERA5's layouts, computed and checked
on sampled cells against quorvane-series rows of the same values; hourly
fields of both through daytime_cover and sunshine_hours on a LocalCluster
of two worker processes."""

import os

import numpy as np
import pandas as pd
import pytest
import xarray as xr

import quorvane
from conftest import assert_same_doubles, cds_era5_file, csv_columns, number

NUG = "/usr/share/ncarg/data/nug"
ICON = os.path.join(NUG, "atm_phy_mag0004_1985.nc")
ICON_GRID = os.path.join(NUG, "triangular_grid_ICON.nc")


def series_of_cells(run, tmp_path, date, latitude, longitude, cover, beta, shape):
    """quorvane-series on one row per cell; its sunshine columns."""
    path = tmp_path / "cells.csv"
    with open(path, "w") as f:
        f.write("date,latitude,longitude,cloud_cover\n")
        for lat, lon, c in zip(latitude, longitude, cover):
            f.write(f"{date},{float(lat)!r},{float(lon)!r},{float(c)!r}\n")
    columns = csv_columns(run("quorvane-series", "--beta", repr(beta), "--shape", str(shape),
                              str(path)))
    return {name: np.array([number(t) for t in columns[name]])
            for name in ("model_sunshine_percent", "model_sunshine_hours")}


def test_an_icon_cloud_field(run, tmp_path):
    if not (os.path.exists(ICON) and os.path.exists(ICON_GRID)):
        pytest.fail(f"{ICON} and {ICON_GRID} are missing: install Debian's libncarg-data")
    # The file's time is "day as %Y%m%d.%f", which xarray does not decode.
    with xr.open_dataset(ICON, decode_times=False) as data, xr.open_dataset(ICON_GRID) as grid:
        day = int(data["time"].values[0])
        clt = data["clt"].isel(time=0).astype(np.float64).load()
        latitude = np.degrees(grid["clat"].values)
        longitude = np.degrees(grid["clon"].values)
    assert clt.sizes["ncells"] == 20480 and str(day) == "19851231"
    clt = clt.assign_coords(clat=("ncells", latitude, {"units": "degrees_north"}),
                            clon=("ncells", longitude, {"units": "degrees_east"}))
    hours = quorvane.sunshine_hours(clt, str(day), clt["clat"], clt["clon"], 1.0, 2)
    percent = quorvane.sunshine_percent(clt, str(day), clt["clat"], clt["clon"], 1.0, 2)
    assert hours.dims == ("ncells",) and hours.sizes["ncells"] == 20480
    assert hours.attrs["standard_name"] == "duration_of_sunshine"
    xr.testing.assert_identical(hours["clat"], clt["clat"])
    # The southern summer: sunshine near the south pole all day, none in the
    # arctic night.
    assert float(hours.where(hours["clat"] < -70).max()) > 20
    assert float(hours.where(hours["clat"] > 70).max()) == 0
    cells = np.random.default_rng(3).choice(20480, 400, replace=False)
    expected = series_of_cells(run, tmp_path, "1985-12-31", latitude[cells], longitude[cells],
                               clt.values[cells], 1.0, 2)
    assert_same_doubles(hours.values[cells], expected["model_sunshine_hours"], "hours")
    assert_same_doubles(percent.values[cells], expected["model_sunshine_percent"], "percent")


def era5_file(path, time_name):
    """A file in ERA5's layout: tcc packed as short with scale_factor and
    add_offset, units "(0 - 1)", latitude from north to south, longitude 0 to
    360, and the time as `time` (the old layout) or `valid_time` (the new)."""
    rng = np.random.default_rng(11)
    times = np.array(["2020-02-29T00", "2020-02-29T12", "2020-06-21T06"],
                     dtype="datetime64[ns]")
    lat = np.arange(90, -90.1, -7.5)
    lon = np.arange(0, 360, 10.0)
    tcc = rng.uniform(0, 1, (times.size, lat.size, lon.size))
    tcc[1] = tcc[0]
    tcc[:, :, 0] = 0
    tcc[:, :, 1] = 1
    data = xr.Dataset(
        {"tcc": ((time_name, "latitude", "longitude"), tcc,
                 {"units": "(0 - 1)", "long_name": "Total cloud cover",
                  "standard_name": "cloud_area_fraction"})},
        coords={time_name: times, "latitude": ("latitude", lat, {"units": "degrees_north"}),
                "longitude": ("longitude", lon, {"units": "degrees_east"})})
    scale = (1.0 - 0.0) / (2 ** 16 - 2)
    data.to_netcdf(path, encoding={"tcc": {"dtype": "int16", "scale_factor": scale,
                                           "add_offset": 0.5, "_FillValue": -32767},
                                   time_name: {"units": "hours since 1900-01-01"}})


@pytest.mark.parametrize("time_name", ["time", "valid_time"])
def test_an_era5_layout(run, tmp_path, time_name):
    path = tmp_path / "era5.nc"
    era5_file(path, time_name)
    with xr.open_dataset(path) as data:
        assert data["tcc"].encoding["dtype"] == np.int16
        tcc = data["tcc"].load()
    percent = quorvane.sunshine_percent(tcc, tcc[time_name], tcc["latitude"], tcc["longitude"],
                                        0.5, "cuboidal")
    assert percent.dims == (time_name, "latitude", "longitude")
    assert percent.attrs["units"] == "percent" and percent.name == "sunshine_percent"
    # The two times of 29 February give one field, the model's day 60.
    assert_same_doubles(percent[0].values, percent[1].values, "29 February")
    for t in (0, 2):
        day = str(tcc[time_name].values[t])[:10]
        lat2, lon2 = np.meshgrid(tcc["latitude"].values, tcc["longitude"].values, indexing="ij")
        expected = series_of_cells(run, tmp_path, day, lat2.ravel(), lon2.ravel(),
                                   tcc.values[t].ravel(), 0.5, 1)
        assert_same_doubles(percent.values[t].ravel(), expected["model_sunshine_percent"], day)


def icon_hourly():
    """Three days of hourly covers on ICON's grid: its clt field raised to a
    power that swings with the hour and the longitude, on the cells' clat
    and clon as the grid file gives them (radians)."""
    if not (os.path.exists(ICON) and os.path.exists(ICON_GRID)):
        pytest.fail(f"{ICON} and {ICON_GRID} are missing: install Debian's libncarg-data")
    with xr.open_dataset(ICON, decode_times=False) as data, xr.open_dataset(ICON_GRID) as grid:
        clt = data["clt"].isel(time=0).astype(np.float64).load()
        clat, clon = grid["clat"].load(), grid["clon"].load()
    times = pd.date_range("1985-12-30", periods=72, freq="h")
    swing = 1 + 0.5 * np.sin(2 * np.pi * np.arange(72)[:, np.newaxis] / 24 + clon.values)
    return xr.DataArray(clt.values ** swing, dims=("time", "ncells"), name="clt",
                        coords={"time": times.values,
                                "clat": ("ncells", clat.values, clat.attrs),
                                "clon": ("ncells", clon.values, clon.attrs)},
                        attrs=clt.attrs)


def hourly_to_sunshine(cover):
    """The daytime cover of each local day and its sunshine hours."""
    daily = quorvane.daytime_cover(cover)
    time = next(d for d in daily.dims if daily[d].dtype.kind == "M")
    latitude = "clat" if "clat" in daily.coords else "latitude"
    longitude = "clon" if "clon" in daily.coords else "longitude"
    hours = quorvane.sunshine_hours(daily, daily[time], daily[latitude], daily[longitude],
                                    1.0, "cylindrical")
    return daily, hours


def test_hourly_fields_on_a_local_cluster(tmp_path):
    distributed = pytest.importorskip("distributed")
    era5 = tmp_path / "era5_tcc_hourly.nc"
    cds_era5_file(era5, "2021-06-19T00:00", 4 * 24, np.arange(90, -90.1, -10.0),
                  np.arange(0, 360, 20.0), seed=5)
    icon = icon_hourly()
    assert icon.attrs["units"] == "m2 m-2" and icon["clat"].attrs["units"] == "radian"
    with xr.open_dataset(era5) as data:
        eager = {"icon": hourly_to_sunshine(icon), "era5": hourly_to_sunshine(data["tcc"].load())}
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  host="127.0.0.1", dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client, \
            xr.open_dataset(era5, chunks={"valid_time": 30, "latitude": 7}) as data:
        lazy = {"icon": hourly_to_sunshine(icon.chunk({"time": 24, "ncells": 5120})),
                "era5": hourly_to_sunshine(data["tcc"])}
        assert all(result.chunks is not None for pair in lazy.values() for result in pair)
        computed = client.compute([result for pair in lazy.values() for result in pair],
                                  sync=True)
        assert len(client.run(lambda: __import__("os").getpid())) == 2
    expected = [result for pair in eager.values() for result in pair]
    for result, want in zip(computed, expected):
        xr.testing.assert_identical(result, want)
        assert_same_doubles(result.values, want.values, want.name)
    # The southern summer: the polar day has a cover on the middle day (its
    # local day wholly in the record at every longitude), the polar night none.
    daily, hours = eager["icon"]
    south, north = daily["clat"] < -1.3, daily["clat"] > 1.3
    assert not np.isnan(daily.values[1, south.values]).any()
    assert np.isnan(daily.values[:, north.values]).all()
    assert 0 < float(hours.where(south).max()) <= 24
    # ERA5's record of 4 days, 23:30 UTC to 23:30 UTC: the first local day's
    # daylight at the equator (6 to 18 h local) lies in it west of 97.5 E,
    # the last day's east of 82.5 W.
    daily, _ = eager["era5"]
    assert daily.sizes["valid_time"] == 4
    equator = daily.sel(latitude=0)
    assert np.isnan(equator.isel(valid_time=0).sel(longitude=[120, 160])).all()
    assert not np.isnan(equator.isel(valid_time=0).sel(longitude=[200, 340, 20])).any()
    assert not np.isnan(equator.isel(valid_time=-1).sel(longitude=[20, 160])).any()
    assert np.isnan(equator.isel(valid_time=-1).sel(longitude=[200, 240])).all()
