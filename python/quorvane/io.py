"""The providers' daily records read into quorvane-import's series."""

import io as _io
import os

import pandas as pd

from . import _core
from ._refusal import raise_refusal

__all__ = ["read_records", "read"]

_FORMATS = ("ecad", "ghcn", "dwd", "knmi")
_CLOUD_ELEMENTS = ("ACSH", "ACSC", "ACMH", "ACMC")


def _paths(files):
    if isinstance(files, (str, bytes, os.PathLike)):
        files = [files]
    paths = [os.fsdecode(os.fspath(f)) for f in files]
    if not paths:
        raise ValueError("files: no file given")
    return paths


def series_frame(csv):
    """The DataFrame of a tidy series' CSV text (quorvane-import's)."""
    header = csv.split("\n", 1)[0].split(",")
    texts = {"station", "cloud_window"}
    dtype = {name: (str if name in texts else "float64") for name in header if name != "date"}
    frame = pd.read_csv(_io.StringIO(csv), dtype=dtype, keep_default_na=False, na_values=[""],
                        float_precision="round_trip")
    if "date" in frame.columns:
        frame["date"] = pd.to_datetime(frame["date"], format="%Y-%m-%d")
    return frame


def read_records(format, files, *, keep_suspect=False, keep_flagged=False, cloud="ACSH"):
    """Daily station records of ECA&D, GHCN-Daily, DWD or KNMI as one tidy series.

    The series quorvane-import writes, read by the same readers: one row
    per station and day that any file holds a record for, sorted by station
    and date, sunshine in hours and cloud cover as a fraction, each NaN
    where the provider gives no valid value.

    Parameters
    ----------
    format : str
        ``"ecad"`` (SS_*.txt, CC_*.txt), ``"ghcn"`` (.dly), ``"dwd"``
        (produkt_klima_tag_*.txt) or ``"knmi"`` (etmgeg_*.txt).
    files : str, path-like, or a sequence of them
        The provider's files; a station's sunshine and cloud may come in
        separate files.
    keep_suspect : bool, default False
        ecad: keep values of quality code 1 (suspect).
    keep_flagged : bool, default False
        ghcn: keep values with a quality flag.
    cloud : str, default "ACSH"
        ghcn: the cloudiness element: ``"ACSH"`` or ``"ACSC"`` (sunrise to
        sunset), ``"ACMH"`` or ``"ACMC"`` (midnight to midnight).

    Returns
    -------
    pandas.DataFrame
        The columns of quorvane-import: ``station`` (the provider's
        identifier, str), ``date`` (datetime64), ``sunshine_hours`` [h],
        ``cloud_cover`` [0-1] (float64, NaN where missing) and
        ``cloud_window`` (``"24h"`` or ``"daytime"``).  Every number is the
        double of the command's text.

    Raises
    ------
    RefusalError
        A ValueError: a file the reader refuses, with the reader's one
        line (the file, the line, the field and its text) and those parts
        as its attributes (:class:`RefusalError`).  Nothing is printed.
    ValueError
        An unknown format or cloud element, an option of another format.

    Notes
    -----
    Each unit conversion is one IEEE operation on the provider's number
    (ECA&D sunshine 0.1 h / 10, oktas / 8; GHCN-Daily minutes / 60,
    percent / 100; DWD hours as read, eighths / 8; KNMI 0.1 h / 10,
    octants / 8).  A cover outside 0 to 1 after the conversion, or a
    negative sunshine duration, is left out.  quorvane-import(1) describes
    the formats.  ``read`` is the same function under its former name.

    Examples
    --------
    >>> import os, tempfile, quorvane
    >>> folder = tempfile.mkdtemp()
    >>> path = os.path.join(folder, "etmgeg_260.txt")
    >>> with open(path, "w") as f:
    ...     _ = f.write("# STN,YYYYMMDD,   SQ,   NG\\n  260,20140621,  153,    5\\n")
    >>> quorvane.read_records("knmi", path)
      station       date  sunshine_hours  cloud_cover cloud_window
    0     260 2014-06-21            15.3        0.625          24h
    """
    if format not in _FORMATS:
        raise ValueError(f"format: {format!r} is no format: ecad, ghcn, dwd or knmi")
    if keep_suspect and format != "ecad":
        raise ValueError(f"keep_suspect is an option of the format ecad, not of {format}")
    if keep_flagged and format != "ghcn":
        raise ValueError(f"keep_flagged is an option of the format ghcn, not of {format}")
    if cloud != "ACSH" and format != "ghcn":
        raise ValueError(f"cloud is an option of the format ghcn, not of {format}")
    if cloud not in _CLOUD_ELEMENTS:
        raise ValueError(f"cloud: {cloud!r} is not ACSH, ACSC, ACMH or ACMC")
    csv, refusal = _core.read_series(format, _paths(files), bool(keep_suspect), bool(keep_flagged),
                                     cloud)
    if refusal is not None:
        raise_refusal(refusal)
    return series_frame(csv)


# The former name, kept: Python's modules do not mask one another's names.
read = read_records
