"""The calibration: the cloud shape and beta that fit observed cover and sunshine."""

import io as _io
import math
import os
import tempfile

import numpy as np
import pandas as pd

from . import _core, _kernels
from ._refusal import QuorvaneWarning, raise_refusal, warn_notes

__all__ = ["fit_model", "fit", "predict", "QuorvaneWarning"]


def _site_text(site):
    if isinstance(site, str):
        return site
    numbers = list(site)
    if len(numbers) != 6:
        raise ValueError(f"site: {site!r} is not six numbers "
                         f"(lat_deg lat_min lat_sec lon_deg lon_min lon_sec)")
    return " ".join(repr(float(x)) for x in numbers)


def _write_stations(stations, path):
    """A station list file of a DataFrame: name and six numbers a row (or
    six numbers a row, named by the index)."""
    if stations.shape[1] == 6:
        stations = stations.reset_index()
    if stations.shape[1] != 7:
        raise ValueError(f"stations: a DataFrame of {stations.shape[1]} columns: give the name "
                         f"and the six numbers lat_deg lat_min lat_sec lon_deg lon_min lon_sec")
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        for row in stations.itertuples(index=False):
            f.write(" ".join([str(row[0])] + [repr(float(x)) for x in row[1:]]) + "\n")


def _write_series(frame, path):
    """The frame as quorvane-fit reads it: every number as the shortest text
    that reads back as the same double, dates as YYYY-MM-DD."""
    if not isinstance(frame, pd.DataFrame):
        raise TypeError(f"frame: a {type(frame).__name__}, not a pandas DataFrame")
    if "date" not in frame.columns and isinstance(frame.index, pd.DatetimeIndex):
        frame = frame.rename_axis("date").reset_index()
    frame = frame.copy()
    for name in frame.columns:
        column = frame[name]
        if pd.api.types.is_datetime64_any_dtype(column):
            if column.dt.tz is not None:
                column = column.dt.tz_localize(None)
            frame[name] = column.dt.strftime("%Y-%m-%d")
        elif pd.api.types.is_float_dtype(column):
            frame[name] = [repr(x) if x == x else "" for x in column.to_numpy(np.float64)]
    frame.to_csv(path, index=False, lineterminator="\n")


def _shape_choice(shapes):
    codes = _kernels._shape(np.atleast_1d(np.asarray(shapes, dtype=object))).tolist()
    if sorted(codes) == [1.0, 2.0, 3.0]:
        return 0
    if len(codes) == 1 and codes[0] == codes[0]:
        return int(codes[0])
    raise ValueError(f"shapes: {shapes!r}: give the three shapes (1, 2, 3) or one of them")


_MODELS = ("cloud_shape", "diurnal_shape")


def _model_choice(models):
    """(cloud_shape, diurnal_shape) of `models`: one name or a sequence of
    them, each once."""
    names = [models] if isinstance(models, str) else list(models)
    if not names or any(name not in _MODELS for name in names) or len(set(names)) < len(names):
        raise ValueError(f"models: {models!r}: give 'cloud_shape', 'diurnal_shape' or both, "
                         f"each once")
    return "cloud_shape" in names, "diurnal_shape" in names


def _beta_range(beta_range):
    try:
        lo, hi = (float(x) for x in beta_range)
    except (TypeError, ValueError):
        raise ValueError(f"beta_range: {beta_range!r} is not two numbers (min, max)") from None
    if not (math.isfinite(lo) and math.isfinite(hi)):
        raise ValueError(f"beta_range: {beta_range!r} is not two finite numbers")
    if not lo < hi:
        raise ValueError(f"beta_range: {beta_range!r}: the minimum must be below the maximum")
    if not math.isfinite(hi - lo):
        raise ValueError(f"beta_range: {beta_range!r} is too wide")
    return lo, hi


def table_frame(table):
    """The DataFrame of a fit table's CSV text: the columns of its header,
    numbers as the doubles of their text, yes/no columns as pandas' nullable
    booleans (NA where the table's field is empty), and the texts station,
    period, model and flags as str ("" for none)."""
    header = table.split("\n", 1)[0].split(",")
    texts = {name: str for name in ("station", "period", "model", "flags") if name in header}
    frame = pd.read_csv(_io.StringIO(table), dtype=texts, keep_default_na=False, na_values=[""],
                        float_precision="round_trip")
    for name in texts:
        frame[name] = frame[name].fillna("")
    for name in frame.columns:
        values = set(frame[name].dropna().unique()) if frame[name].dtype == object else None
        if values and values <= {"yes", "no"}:
            frame[name] = frame[name].map({"yes": True, "no": False}).astype("boolean")
    return frame


def _renames(rename):
    """A rename mapping {OLD: NEW} as --rename's "OLD=NEW" texts."""
    if rename is None:
        return []
    try:
        pairs = list(dict(rename).items())
    except (TypeError, ValueError):
        raise TypeError(f"rename: {rename!r} is no mapping of old names to new ones "
                        f"({{'sunshine_h': 'sunshine_hours'}})") from None
    for old, new in pairs:
        if not isinstance(old, str) or not isinstance(new, str):
            raise TypeError(f"rename: {old!r}: {new!r} is no pair of column names (texts)")
    return [f"{old}={new}" for old, new in pairs]


def fit_model(frame, site=None, stations=None, by=None, shapes=(1, 2, 3), beta_range=(-2, 10),
              rename=None, models=("cloud_shape", "diurnal_shape")):
    """Fit beta for each cloud shape to observed cover and sunshine: quorvane-fit's table.

    For every station and period, each model and each shape, the beta of
    the range that gives the smallest root-mean-square error between the
    model's sunshine percentage for the observed cover and the observed
    one, with the fit's error figures; beside them the baselines in the
    cover N alone: ``one_minus_n`` 100 (1 - N), ``power`` 100 (1 - N)**k
    and ``linear`` a + b N, a skill score against one_minus_n, and flags
    for fits that say little.

    Parameters
    ----------
    frame : pandas.DataFrame
        A daily series with the columns quorvane-fit reads: ``date``
        (datetime64 or ``"YYYY-MM-DD"``; or a DatetimeIndex), a cloud
        cover (``cloud_cover`` [0-1], ``cloud_oktas`` or ``cloud_percent``)
        and a sunshine duration (``sunshine_hours`` [h],
        ``sunshine_minutes`` or ``sunshine_percent`` of the day length),
        and the site: ``latitude`` and ``longitude`` columns [°], or a
        ``station`` column with `stations`, or `site`.  NaN is a missing
        observation; other columns are ignored.  :func:`quorvane.read_records`
        returns such a frame (with ``station``).
    site : str or sequence of 6 numbers, optional
        One site for every row, as ``--site`` takes it: ``"54 0 0 9 0 0"``
        (lat_deg lat_min lat_sec lon_deg lon_min lon_sec; the sign of the
        degrees is the hemisphere's).
    stations : str, path-like or pandas.DataFrame, optional
        A station list file (a name and six numbers a line), or a DataFrame
        of a name column and the six numbers (or of the six numbers, named
        by its index), for the frame's ``station`` column.
    by : {None, "month", "season"}
        A fit for the whole record, or per calendar month (periods "1" to
        "12") or season ("DJF", "MAM", "JJA", "SON").
    shapes : sequence or int, default (1, 2, 3)
        The shapes tried: all three, or one (1, 2, 3 or their names).
    beta_range : (float, float), default (-2, 10)
        The betas searched, minimum below maximum.  [-]  The model through
        the day searches those of them that keep its shape factor at or
        above 0 at every hour of every day of the period.
    rename : mapping, optional
        Columns of `frame` read under other names, as ``--rename OLD=NEW``:
        ``{"sunshine_h": "sunshine_hours"}``.
    models : str or sequence of str, default ("cloud_shape", "diurnal_shape")
        The models fitted, as ``--models``: ``"cloud_shape"``, the model of
        the two programs (the shape factor once a day), and
        ``"diurnal_shape"``, the model through the day (the shape factor at
        every hour; its beta has the opposite sign of cloud_shape's for the
        same physics); one or both, each once.

    Returns
    -------
    pandas.DataFrame
        quorvane-fit's table: its columns, as its header names them, one
        row per station, period and model (``model`` "cloud_shape" with
        its ``shape``, "diurnal_shape" with its ``shape``, then
        "one_minus_n", "power", "linear"); numbers are
        the doubles of the command's text (NaN where it writes nothing);
        the column ``best`` is pandas' nullable ``boolean`` (NA on the
        baselines and for a period without rows); ``flags`` the flags
        joined by ";" ("" for none).  quorvane-fit(1) explains each column.

    Raises
    ------
    RefusalError
        A ValueError: no or two sites, a site out of range, a column
        missing, a value quorvane-fit refuses (named by its line of the
        frame's CSV, the header being line 1; its ``row`` attribute is the
        frame's row), a day given twice for a station (both rows named), a
        station DataFrame's row; its attributes name the parts
        (:class:`RefusalError`).
    ValueError
        A bad `by`, `shapes`, `beta_range` or `models`.
    TypeError
        A `rename` that is no mapping of texts.

    Warns
    -----
    QuorvaneWarning
        What quorvane-fit notes on standard error: rows left out (missing
        observations, polar night, cover outside 0 to 1, negative
        sunshine), a beta at the edge of the range, a fit without a finite
        RMSE (its ``rule`` says which).

    Notes
    -----
    The frame is written to a temporary CSV file with every number as the
    shortest text of its double, and fitted by the calibration library that
    quorvane-fit runs, so the table is the command's for that file.
    quorvane-fit(1) describes the search and the figures.  ``fit`` is
    the same function under its former name.

    Examples
    --------
    >>> import pandas as pd, quorvane
    >>> frame = pd.DataFrame({"date": ["2014-06-21", "2015-06-21", "2016-06-21"],
    ...                       "cloud_oktas": [4, 2, 6], "sunshine_hours": [7.5, 11.0, 5.0]})
    >>> table = quorvane.fit_model(frame, site="46 3 0 14 30 0", shapes=1)
    >>> table[["period", "model", "shape", "n", "best"]]
      period          model  shape  n  best
    0    all    cloud_shape    1.0  3  True
    1    all  diurnal_shape    1.0  3  True
    2    all    one_minus_n    NaN  3  <NA>
    3    all          power    NaN  3  <NA>
    4    all         linear    NaN  3  <NA>
    >>> round(table["beta"][0], 3)
    -0.091
    """
    if by not in (None, "month", "season"):
        raise ValueError(f"by: {by!r} is neither None, 'month' nor 'season'")
    if site is not None and stations is not None:
        raise ValueError("site and stations: the site is given twice: give one")
    shape = _shape_choice(shapes)
    lo, hi = _beta_range(beta_range)
    cloud_shape, diurnal_shape = _model_choice(models)
    renames = _renames(rename)
    with tempfile.TemporaryDirectory(prefix="quorvane-fit-") as folder:
        path = os.path.join(folder, "frame.csv")
        _write_series(frame, path)
        station_path = ""
        if isinstance(stations, pd.DataFrame):
            station_path = os.path.join(folder, "stations")
            _write_stations(stations, station_path)
        elif stations is not None:
            station_path = os.fsdecode(os.fspath(stations))
        names = [(path, "frame")]
        if isinstance(stations, pd.DataFrame):
            names.append((station_path, "stations"))
        table, notes, refusal = _core.fit_table(path, "" if site is None else _site_text(site),
                                                station_path, shape, lo, hi, by or "", renames,
                                                names, cloud_shape, diurnal_shape)
    warn_notes(notes, stacklevel=2)
    if refusal is not None:
        raise_refusal(refusal)
    return table_frame(table)


# The former name, kept: Python's modules do not mask one another's names.
fit = fit_model


def _write_fits(fits, path):
    """A table of fits as quorvane-fit writes it, of the columns a choice
    reads: station, period, model, shape, beta (each double as the shortest
    text that reads back as it) and best ("yes", "no" or empty)."""
    needed = ("period", "model", "best", "shape", "beta")
    missing = [name for name in needed if name not in fits.columns]
    if missing:
        raise ValueError(f"fits: no column {missing[0]!r}: give fit_model()'s table (or a path "
                         f"of quorvane-fit's CSV)")

    def number(x):
        return "" if pd.isna(x) else repr(float(x))

    def best(x):
        return "" if pd.isna(x) else ("yes" if bool(x) else "no")

    station = (fits["station"].fillna("").astype(str) if "station" in fits.columns
               else [""] * len(fits))
    table = pd.DataFrame({"station": list(station),
                          "period": list(fits["period"].astype(str)),
                          "model": list(fits["model"].astype(str)),
                          "shape": [number(x) for x in fits["shape"]],
                          "beta": [number(x) for x in fits["beta"]],
                          "best": [best(x) for x in fits["best"]]})
    table.to_csv(path, index=False, lineterminator="\n")


def predict(fits, frame, quantity="hours", site=None, stations=None, rename=None, diurnal=False):
    """The model of a fit on rows: each row's value with the beta and shape of its best line.

    Each row of `frame` takes the shape and beta of the line marked best
    (``best`` True) of its station and of the period of its date under the
    table's division (the whole record, its month or its season): the best
    ``cloud_shape`` line, or with ``diurnal=True`` the best ``diurnal_shape``
    line and the model through the day.  The values are the doubles
    ``quorvane-series --fits`` writes for the rows.

    Parameters
    ----------
    fits : pandas.DataFrame or str or path-like
        A table of :func:`fit_model`, or the path of a CSV file quorvane-fit
        wrote (its columns found by their names: ``period``, ``model``,
        ``best``, ``shape``, ``beta`` and, where it is, ``station``).
    frame : pandas.DataFrame
        The rows, as :func:`fit_model` reads its frame: ``date``, the site
        (`site`, `stations` or ``latitude`` and ``longitude`` columns),
        ``station`` for a fit of several stations, and the cloud cover
        (``cloud_cover``, ``cloud_oktas`` or ``cloud_percent``), or for
        ``quantity="cover"`` the sunshine.  Other columns are ignored.
    quantity : {"hours", "percent", "cover"}
        ``"hours"``: the sunshine duration of the row's cover [h]
        (``model_sunshine_hours`` of quorvane-series); ``"percent"``: the same
        in percent of the day length (``model_sunshine_percent``);
        ``"cover"``: the cover sd2cover gives the row's sunshine
        (``model_cloud_cover``).
    site, stations, rename
        How `frame` is read, as :func:`fit_model` takes them.
    diurnal : bool, default False
        The best ``diurnal_shape`` lines and the model through the day
        (``quorvane-series --fits --diurnal``); else the best
        ``cloud_shape`` lines, evaluated daily.

    Returns
    -------
    numpy.ndarray
        float64, one value a row of `frame`; NaN where the table holds no
        best line of the row's station and period (a period the fit had no
        rows in, a station it did not fit) and where the model leaves the
        value empty (a missing or out-of-range cover, a polar night's
        percentage).

    Raises
    ------
    RefusalError
        The refusals of :func:`fit_model` for the frame; a table of fits the
        reader refuses (named by its line, column and value); a table
        without any best line of the model asked for (``rule``
        ``"no_best_line"``).
    ValueError
        A bad `quantity`, a table without the columns of a fit.

    Examples
    --------
    >>> import pandas as pd, quorvane
    >>> frame = pd.DataFrame({"date": ["2014-06-21", "2015-06-21", "2016-06-21"],
    ...                       "cloud_oktas": [4, 2, 6], "sunshine_hours": [7.5, 11.0, 5.0]})
    >>> table = quorvane.fit_model(frame, site="46 3 0 14 30 0", shapes=1)
    >>> new = pd.DataFrame({"date": ["2020-06-21"], "cloud_oktas": [3]})
    >>> hours = quorvane.predict(table, new, site="46 3 0 14 30 0")
    >>> round(float(hours[0]), 3)
    9.881
    >>> bool(hours[0] == quorvane.sunshine_hours(3 / 8, "2020-06-21", 46.05, 14.5,
    ...                                          table["beta"][0], 1))
    True
    """
    if quantity not in ("hours", "percent", "cover"):
        raise ValueError(f"quantity: {quantity!r} is none of 'hours', 'percent', 'cover'")
    if not isinstance(diurnal, (bool, np.bool_)):
        raise TypeError(f"diurnal: {diurnal!r}: give True or False")
    if site is not None and stations is not None:
        raise ValueError("site and stations: the site is given twice: give one")
    renames = _renames(rename)
    with tempfile.TemporaryDirectory(prefix="quorvane-predict-") as folder:
        path = os.path.join(folder, "frame.csv")
        _write_series(frame, path)
        names = [(path, "frame")]
        if isinstance(fits, pd.DataFrame):
            fits_path = os.path.join(folder, "fits.csv")
            _write_fits(fits, fits_path)
            names.append((fits_path, "fits"))
        else:
            fits_path = os.fsdecode(os.fspath(fits))
        station_path = ""
        if isinstance(stations, pd.DataFrame):
            station_path = os.path.join(folder, "stations")
            _write_stations(stations, station_path)
            names.append((station_path, "stations"))
        elif stations is not None:
            station_path = os.fsdecode(os.fspath(stations))
        values, notes, refusal = _core.predict_rows(
            path, "" if site is None else _site_text(site), station_path, renames, fits_path,
            quantity, bool(diurnal), names)
    warn_notes(notes, stacklevel=2)
    if refusal is not None:
        raise_refusal(refusal)
    return values
