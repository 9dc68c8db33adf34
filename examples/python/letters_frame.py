#!/usr/bin/env python3
"""A folder's files as a pandas DataFrame: name, verdict, text.

    letters_frame.py letters/          # each file's verdict and first line, and a count

Every regular file of the folder (not its subfolders, links followed as ls
lists them) is converted on the library's threads with vs_pcl.convert_many;
a row is one file, in name order: its name, its verdict ("letter",
"not-letter", "loose-header" or "failed") and its text (None but for a
letter), for filtering, counting or searching the texts with pandas.
Needs pandas (Debian: python3-pandas).
"""
import os
import sys

import pandas as pd

import vs_pcl


def frame(folder: str) -> pd.DataFrame:
    names = sorted(entry.name for entry in os.scandir(folder) if entry.is_file())
    rows = [(name, result.verdict, result.text)
            for name, result in zip(names, vs_pcl.convert_many(os.path.join(folder, name) for name in names))]
    return pd.DataFrame(rows, columns=["name", "verdict", "text"])


if __name__ == "__main__":
    letters = frame(sys.argv[1])
    first_lines = letters["text"].str.split("\n", n=1).str[0]
    print(letters.drop(columns="text").assign(first_line=first_lines).to_string(index=False))
    print(letters["verdict"].value_counts().to_string())
