"""The inverse model: the cloud cover that explains a sunshine duration."""

from . import _dispatch, _kernels
from ._docs import fill

__all__ = ["cloud_cover", "cloud_cover_continuous"]


@fill
def cloud_cover(sunshine_percent, date, latitude, longitude, beta, shape, *, diurnal=False):
    """Cloud cover that best explains a sunshine duration, as sd2cover finds it.

    sd2cover tabulates the sunshine of the covers 0.00, 0.01, ... 0.99 (its
    fine table, each percentage written with one decimal and read back) and
    takes the cover whose percentage lies nearest (the first of equal
    distances).  With ``diurnal=True`` the same rule on the percentages of
    the model through the day.

    Parameters
    ----------
    {sunshine_percent}
    {date}
    {latitude}
    {longitude}
    {beta}
    {shape}
    {diurnal}

    Returns
    -------
    numeric
        Cloud cover, fraction of the sky, 0.00 to 0.99 in steps of 0.01:
        the double of the text sd2cover writes (``0.53``).  [0-1]  NaN in a
        polar night (with ``diurnal=True`` also where E falls below 0 at
        some hour).
        {returns_type}

    Raises
    ------
    {raises}

    Notes
    -----
    {model_notes}

    {diurnal_notes}

    See Also
    --------
    cloud_cover_continuous : the exact inverse, without the table's steps.

    Examples
    --------
    >>> import quorvane
    >>> quorvane.cloud_cover(44.1, "2014-06-21", 46.05, 14.5, 0.5, 1)
    0.5
    >>> quorvane.cloud_cover(64.2, "2014-06-21", 46.05, 14.5, 0.5, 1)
    0.31
    """
    return _dispatch.apply(_kernels.cloud_cover, "cloud_cover",
                           {"sunshine_percent": sunshine_percent, "date": date,
                            "latitude": latitude, "longitude": longitude, "beta": beta,
                            "shape": shape}, diurnal)


@fill
def cloud_cover_continuous(sunshine_percent, date, latitude, longitude, beta, shape, *,
                           diurnal=False):
    """Cloud cover of the exact inverse: 1 - (p / 100)^(1 / E).

    With ``diurnal=True`` the cover whose sunshine through the day is p.

    Parameters
    ----------
    {sunshine_percent}
    {date}
    {latitude}
    {longitude}
    {beta}
    {shape}
    {diurnal}

    Returns
    -------
    numeric
        Cloud cover, fraction of the sky.  [0-1]  Negative for a sunshine
        above 100 %; NaN in a polar night and where the shape factor E is 0
        (with ``diurnal=True``: where E falls below 0 at some hour, or is 0
        at some hour and no cover gives so little sunshine).
        {returns_type}

    Raises
    ------
    {raises}

    Notes
    -----
    {model_notes}

    The inverse of :func:`quorvane.sunshine_percent` up to the rounding of
    Simpson's sum; with ``diurnal=True`` of its values through the day, to
    the rounding of the cover.

    {diurnal_notes}

    Examples
    --------
    >>> import quorvane
    >>> p = quorvane.sunshine_percent(0.3, "2014-06-21", 46.05, 14.5, 0.5, 1)
    >>> round(quorvane.cloud_cover_continuous(p, "2014-06-21", 46.05, 14.5, 0.5, 1), 12)
    0.3
    """
    return _dispatch.apply(_kernels.cloud_cover_continuous, "cloud_cover_continuous",
                           {"sunshine_percent": sunshine_percent, "date": date,
                            "latitude": latitude, "longitude": longitude, "beta": beta,
                            "shape": shape}, diurnal)
