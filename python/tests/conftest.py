"""Shared paths and pages for the talvbarcd tests."""

from __future__ import annotations

import csv
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
FIXTURES = ROOT / "tests" / "fixtures"
TOOL_FIXTURES = ROOT / "tests" / "tools" / "fixtures"
EXAMPLES = ROOT / "examples"


def expected_rows(folder: str) -> list[tuple[Path, str, str]]:
    """(image, symbology name, text) from a fixture folder's expected.tsv."""
    rows = []
    with open(FIXTURES / folder / "expected.tsv", encoding="latin-1") as table:
        for row in csv.reader(table, delimiter="\t", quoting=csv.QUOTE_NONE):
            rows.append((FIXTURES / folder / f"{row[0]}.pbm", row[2], row[3]))
    return rows


@pytest.fixture(autouse=True)
def _settings_untouched():
    """Every test leaves the process-wide settings as it found them."""
    import talvbarcd
    before = talvbarcd.get_parameters()
    yield
    assert talvbarcd.get_parameters() == before
