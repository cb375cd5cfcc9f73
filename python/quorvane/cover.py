"""The inverse model: the cloud cover that explains a sunshine duration."""

from . import _dispatch, _kernels
from ._docs import fill

__all__ = ["cloud_cover", "cloud_cover_continuous"]


@fill
def cloud_cover(sunshine_percent, date, latitude, longitude, beta, shape):
    """Cloud cover that best explains a sunshine duration, as sd2cover finds it.

    sd2cover tabulates the sunshine of the covers 0.00, 0.01, ... 0.99 (its
    fine table, each percentage written with one decimal and read back) and
    takes the cover whose percentage lies nearest (the first of equal
    distances).

    Parameters
    ----------
    {sunshine_percent}
    {date}
    {latitude}
    {longitude}
    {beta}
    {shape}

    Returns
    -------
    numeric
        Cloud cover, fraction of the sky, 0.00 to 0.99 in steps of 0.01:
        the double of the text sd2cover writes (``0.53``).  [0-1]  NaN in a
        polar night.
        {returns_type}

    Raises
    ------
    {raises}

    Notes
    -----
    {model_notes}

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
                            "shape": shape})


@fill
def cloud_cover_continuous(sunshine_percent, date, latitude, longitude, beta, shape):
    """Cloud cover of the exact inverse: 1 - (p / 100)^(1 / E).

    Parameters
    ----------
    {sunshine_percent}
    {date}
    {latitude}
    {longitude}
    {beta}
    {shape}

    Returns
    -------
    numeric
        Cloud cover, fraction of the sky.  [0-1]  Negative for a sunshine
        above 100 %; NaN in a polar night and where the shape factor E is 0.
        {returns_type}

    Raises
    ------
    {raises}

    Notes
    -----
    {model_notes}

    The inverse of :func:`quorvane.sunshine_percent` up to the rounding of
    Simpson's sum.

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
                            "shape": shape})
