"""examples/python/letters_frame.py: a row a file, in name order, each
verdict and text what vs_pcl.convert tells of it."""
import os
import pathlib
import sys

import pytest

pd = pytest.importorskip("pandas", reason="the example needs pandas (Debian: python3-pandas)")

import vs_pcl  # noqa: E402

ROOT = pathlib.Path(os.environ.get("VS_PCL_SOURCE_DIR", pathlib.Path(__file__).parents[2]))
sys.path.insert(0, str(ROOT / "examples" / "python"))
import letters_frame  # noqa: E402


def test_a_row_a_file_in_name_order():
    folder = ROOT / "examples"
    letters = letters_frame.frame(str(folder))
    names = sorted(p.name for p in folder.iterdir() if p.is_file())
    assert list(letters.columns) == ["name", "verdict", "text"]
    assert list(letters["name"]) == names
    for name, verdict, text in letters.itertuples(index=False):
        try:
            assert (verdict, text) == ("letter", vs_pcl.convert(str(folder / name)))
        except vs_pcl.NotALetterError as error:
            assert verdict == ("loose-header" if str(error).startswith("loose header") else "not-letter"), name
            assert text is None
    assert set(letters["verdict"]) == {"letter", "loose-header", "not-letter"}
