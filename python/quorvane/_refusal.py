"""The errors and warnings of the model's library, made of its refusals."""

import warnings

__all__ = ["RefusalError", "QuorvaneWarning"]

_PARTS = ("rule", "file", "line", "row", "column", "field", "value", "argument")


class RefusalError(ValueError):
    """A file's line or field, or an argument's text, that the library refuses.

    A ValueError whose message is the library's one line (the commands'
    words, a DataFrame given named ``frame``, a station DataFrame
    ``stations``), with its parts, each None where the refusal names none:

    - ``rule``: a stable code of what is wrong: "no_number", "no_date",
      "no_calendar_day", "out_of_range", "missing_value", "no_column",
      "no_site", "duplicate", "layout", "cannot_open", ...
    - ``file``: the file, or "frame" or "stations" for a DataFrame given
    - ``line``, ``row``: the line of that file (from 1) and, for a series or
      a station list, its data row (from 1, a series' header not counted:
      the row of the frame)
    - ``column``, ``field``: the column, field, byte or number of the line
      (from 1) and its name
    - ``value``: the text refused
    - ``argument``: the argument whose text is refused ("site")
    """

    def __init__(self, message, **parts):
        super().__init__(message)
        for name in _PARTS:
            setattr(self, name, parts.get(name))


class QuorvaneWarning(UserWarning):
    """A note of the model's library: rows left out of a fit, a beta at the
    edge of the range; ``rule`` ("rows_left_out", "beta_at_edge",
    "no_finite_rmse") and ``file`` as :class:`RefusalError` has them."""

    def __init__(self, message, **parts):
        super().__init__(message)
        for name in _PARTS:
            setattr(self, name, parts.get(name))


def raise_refusal(refusal):
    """Raises the RefusalError of a refusal the extension returned."""
    raise RefusalError(**refusal) from None


def warn_notes(notes, stacklevel):
    """Each note the extension returned as a QuorvaneWarning."""
    for note in notes:
        warnings.warn(QuorvaneWarning(**note), stacklevel=stacklevel + 1)
