#!/usr/bin/env bash
# Opens a cube with Python's xarray (Debian python3-xarray, python3-netcdf4)
# as a user would, selects cells by station name, day, N, SD and beta, and
# checks them against what the model gives there.
# usage: tools/cube_xarray.sh QUORVANE_CUBE
set -euo pipefail
cube=$1
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'ljubljana 46 3 0 14 30 0\nny-alesund 78 55 0 11 56 0\n' >"$work/stations.txt"
"$cube" --dates 21.06,21.12 "$work/stations.txt" "$root/examples/input.txt" "$work/cube.nc"
/usr/bin/python3 - "$work/cube.nc" <<'PYTHON'
import math, sys
import xarray as xr

# Values in hours stay numbers (xarray would make durations of them).
ds = xr.open_dataset(sys.argv[1], decode_timedelta=False).set_index(station="station_name")
# beta 0: the shape factor is 1, so the clear fraction is 1 - N.
cell = ds.sunshine_percent.sel(station="ljubljana", day=172).sel(N=0.1, beta=0, method="nearest")
assert "%1.1f" % float(cell) == "90.0", float(cell)
hours = ds.sunshine_hours.sel(station="ljubljana", day=172).sel(N=0, beta=0.5, method="nearest")
assert "%1.1f" % float(hours) == "15.6", float(hours)
# ... and the cover explaining 50 % is 0.50.
cover = ds.cloud_cover.sel(station="ljubljana", day=172).sel(SD=50, beta=0, method="nearest")
assert "%1.2f" % float(cover) == "0.50", float(cover)
# A polar night has no percentage: the fill value, NaN.
night = ds.sunshine_percent.sel(station="ny-alesund", day=355).sel(N=0.5, beta=0.5,
                                                                 method="nearest")
assert math.isnan(float(night))
assert float(ds.day_length.sel(station="ny-alesund", day=172)) == 24
assert ds.N.attrs["standard_name"] == "cloud_area_fraction"
assert ds.attrs["Conventions"] == "CF-1.8"
print("cube_xarray: xarray opens the cube; ljubljana, 21 June, N 0.1, beta 0: %1.1f %%" % float(cell))
PYTHON
