#!/usr/bin/env python3
"""Builds the plug-in's one embedded typeface, "Tolvo Sans", from Debian's font
packages: Noto Sans (Latin, Greek, Cyrillic, symbols), Noto Sans Devanagari,
Nanum Gothic (Hangul) and Droid Sans Fallback (kana, kanji), merged into a
single TrueType file.

Usage: build_font.py [--cache DIR] OUTPUT.ttf NOTO_SANS NOTO_DEVANAGARI NANUM_GOTHIC DROID_FALLBACK [TEXT_FILE ...]

With --cache, a face built from the same inputs (and the same version of this
script) is copied from DIR instead of being built again, so several build
trees of one checkout build it once.

Every character of the text files (the translations, the language names) is
kept in addition to whole script ranges. Layout tables (GSUB/GPOS/GDEF) and
hinting are dropped: the renderer that draws this face uses neither.
"""
import hashlib
import logging
import os
import shutil
import sys
import tempfile

from fontTools import subset
from fontTools.merge import Merger
from fontTools.ttLib import TTFont
from fontTools.ttLib.scaleUpem import scale_upem

UPEM = 1000

LATIN_RANGES = [(0x20, 0x7E), (0xA0, 0x24F), (0x250, 0x2FF), (0x300, 0x36F), (0x370, 0x3FF),
                (0x400, 0x52F), (0x1E00, 0x1EFF), (0x2000, 0x206F), (0x20A0, 0x20CF),
                (0x2100, 0x214F), (0x2150, 0x218F), (0x2190, 0x21FF), (0x2200, 0x22FF),
                (0x25A0, 0x25FF), (0x2600, 0x26FF), (0xFFFD, 0xFFFD)]
DEVANAGARI_RANGES = [(0x900, 0x97F), (0xA8E0, 0xA8FF), (0x1CD0, 0x1CFF), (0x200C, 0x200D), (0x25CC, 0x25CC)]
# Nanum Gothic also fills symbols that Noto Sans lacks (the sharp and flat signs).
HANGUL_RANGES = [(0x1100, 0x11FF), (0x3130, 0x318F), (0xAC00, 0xD7A3), (0x2190, 0x22FF), (0x2600, 0x26FF)]
CJK_RANGES = [(0x3000, 0x303F), (0x3040, 0x309F), (0x30A0, 0x30FF), (0x31F0, 0x31FF), (0x3200, 0x32FF),
              (0x4E00, 0x9FFF), (0xFF00, 0xFFEF)]


def expand(ranges):
    return {c for lo, hi in ranges for c in range(lo, hi + 1)}


def prepare(path, unicodes, covered, workdir, name):
    """Subsets one source face to the code points it contributes (those that no
    earlier face covers), without layout tables or hinting, at the common
    units-per-em; returns the file written and adds its code points to covered."""
    font = TTFont(path)
    available = set(font.getBestCmap().keys())
    wanted = sorted((unicodes & available) - covered)
    covered |= set(wanted)

    options = subset.Options()
    options.layout_features = []
    options.drop_tables += ["GSUB", "GPOS", "GDEF", "DSIG", "vhea", "vmtx", "gasp", "fpgm", "prep", "cvt "]
    options.hinting = False
    options.notdef_outline = True
    options.name_IDs = []
    options.glyph_names = False
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=wanted)
    subsetter.subset(font)

    for tag in ["GSUB", "GPOS", "GDEF"]:
        if tag in font:
            del font[tag]

    if font["head"].unitsPerEm != UPEM:
        scale_upem(font, UPEM)

    out = os.path.join(workdir, name + ".ttf")
    font.save(out)
    return out


def cache_key(paths):
    digest = hashlib.sha256()
    for path in [__file__] + paths:
        with open(path, "rb") as f:
            digest.update(hashlib.sha256(f.read()).digest())
    return digest.hexdigest()[:24]


def main(argv):
    logging.getLogger("fontTools").setLevel(logging.ERROR)
    cache_dir = None
    if len(argv) > 2 and argv[1] == "--cache":
        cache_dir = argv[2]
        argv = argv[:1] + argv[3:]

    if len(argv) < 6:
        print(__doc__)
        return 2

    output, noto, devanagari, hangul, cjk = argv[1:6]
    text = set()
    for path in argv[6:]:
        with open(path, encoding="utf-8", errors="replace") as f:
            text |= {ord(c) for c in f.read() if ord(c) >= 0x20}

    cached = None
    if cache_dir:
        cached = os.path.join(cache_dir, "TolvoSans-%s.ttf" % cache_key(argv[2:]))
        if os.path.isfile(cached):
            shutil.copyfile(cached, output)
            print("build_font: %s (from %s)" % (output, cached))
            return 0

    with tempfile.TemporaryDirectory() as workdir:
        covered = set()
        parts = [
            prepare(noto, expand(LATIN_RANGES) | text, covered, workdir, "latin"),
            prepare(devanagari, expand(DEVANAGARI_RANGES) | text, covered, workdir, "devanagari"),
            prepare(hangul, expand(HANGUL_RANGES) | text, covered, workdir, "hangul"),
            prepare(cjk, expand(CJK_RANGES) | text, covered, workdir, "cjk"),
        ]
        merged = Merger().merge(parts)

    # Vertical metrics of the Latin face, so line heights match Noto Sans.
    names = merged["name"]
    names.names = []
    for name_id, value in [(1, "Tolvo Sans"), (2, "Regular"), (3, "Tolvo Sans Regular"), (4, "Tolvo Sans"),
                           (6, "TolvoSans-Regular")]:
        names.setName(value, name_id, 3, 1, 0x409)
        names.setName(value, name_id, 1, 0, 0)

    missing = sorted(c for c in text if c >= 0x20 and c not in merged.getBestCmap()
                     and not (0xFE00 <= c <= 0xFE0F) and c not in (0xFEFF,))
    if missing:
        print("build_font: no glyph for " + ", ".join("U+%04X" % c for c in missing[:20]), file=sys.stderr)
        return 1

    merged.save(output)
    if cached:
        os.makedirs(cache_dir, exist_ok=True)
        partial = cached + ".part%d" % os.getpid()
        shutil.copyfile(output, partial)
        os.replace(partial, cached)
    print("build_font: %s, %d glyphs, %d code points, %d bytes"
          % (output, merged["maxp"].numGlyphs, len(merged.getBestCmap()), os.path.getsize(output)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
