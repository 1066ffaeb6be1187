#!/usr/bin/env python3
"""Builds the benchmark corpus: large Shift-JIS (CP932) text files made from
the Japanese manual pages that Debian ships in the manpages-ja package.

Each page is stripped of its roff (man and mdoc macros, escapes) down to
prose; each paragraph becomes one long line, as Japanese prose usually is.
The text is converted to CP932, dropping what does not convert, and repeated
in a page order shuffled anew for every pass until the file reaches its size.
Between paragraphs stand runs of blank lines and now and then a line of ASCII
or full-width spaces, and about once every 3 KB a dependent character picked
from the codes that the conversion table lists is put between two characters.

Four files are written, all from one line stream and one fixed seed:

    corpus16-lf.txt     16 MiB, LF line ends
    corpus16-crlf.txt   16 MiB, CR LF line ends, 0x1A as the last byte
    corpus128-lf.txt    128 MiB, LF
    corpus128-crlf.txt  128 MiB, CR LF, 0x1A as the last byte

The output depends only on this script, the table, the seed and the
manpages-ja version; MANIFEST.json records them with each file's sha256, and
the files are reused while that key is unchanged. Standard library only; no
use of `random` or `unicodedata`, whose results may change between Python
versions.
"""

import argparse
import gzip
import hashlib
import json
import os
import re
import subprocess
import sys

MIB = 1024 * 1024
SEED = 0x5258_2D42_454E_4348  # fixed: the corpus must be the same everywhere
SIZES_MIB = (16, 128)
PACKAGE = "manpages-ja"
FULL_WIDTH_SPACE = b"\x81\x40"


# ---------------------------------------------------------------- random


class SplitMix64:
    """A small fixed pseudo-random generator, so the corpus never depends on
    the Python version's own generator."""

    def __init__(self, seed):
        self.state = seed & 0xFFFF_FFFF_FFFF_FFFF

    def next(self):
        self.state = (self.state + 0x9E37_79B9_7F4A_7C15) & 0xFFFF_FFFF_FFFF_FFFF
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58_476D_1CE4_E5B9) & 0xFFFF_FFFF_FFFF_FFFF
        z = ((z ^ (z >> 27)) * 0x94D0_49BB_1331_11EB) & 0xFFFF_FFFF_FFFF_FFFF
        return z ^ (z >> 31)

    def below(self, n):
        """An integer in [0, n); the tiny modulo bias does not matter here."""
        return self.next() % n

    def between(self, low, high):
        """An integer in [low, high]."""
        return low + self.below(high - low + 1)

    def shuffle(self, items):
        for i in range(len(items) - 1, 0, -1):
            j = self.below(i + 1)
            items[i], items[j] = items[j], items[i]


# ---------------------------------------------------------------- roff


# Named characters worth keeping; every other one is dropped.
NAMED_CHARS = {
    "bu": "・", "em": "—", "en": "-", "hy": "-", "mi": "-", "co": "©",
    "rg": "®", "tm": "™", "aq": "'", "dq": '"', "lq": "“", "rq": "”",
    "oq": "‘", "cq": "’", "ga": "`", "ti": "~", "ha": "^", "mu": "×",
    "di": "÷", "+-": "±", "<=": "≦", ">=": "≧", "!=": "≠", "->": "→",
    "<-": "←", "de": "°", "sq": "□", "ba": "|", "rs": "\\", "sl": "/",
    "fo": "<", "fc": ">", "Fo": "«", "Fc": "»", "at": "@", "sh": "#",
    "Do": "$", "ps": "¶", "sc": "§", "br": "|", "or": "|", "pl": "+",
    "eq": "=", "lh": "☜", "rh": "☞", "es": "∅", "ca": "∩", "cu": "∪",
    "if": "∞", "*a": "α", "*b": "β", "*m": "μ", "*p": "π", "lB": "[",
    "rB": "]", "lC": "{", "rC": "}", "la": "〈", "ra": "〉", "ul": "_",
}
STRINGS = {"R": "®", "Tm": "™", "lq": "“", "rq": "”", "Lq": "“", "Rq": "”"}

# Escapes with a delimited argument that prints nothing (\h'..', \w'..').
DELIMITED_ESCAPES = set("hvwlLoXDZbNSRx")
BREAK_MACROS = {
    "PP", "LP", "P", "sp", "br", "Pp", "Lp", "Sp", "RS", "RE", "Bl", "El",
    "Ed", "PD", "ne", "bp", "in", "ti", "Rs", "Re",
}
IGNORED_MACROS = {
    "TH", "Dd", "Dt", "Os", "ft", "ad", "na", "hy", "nh", "ds", "nr", "ta",
    "so", "mso", "tr", "cc", "IX", "UC", "ll", "ps", "vs", "fam", "ss", "cs",
    "ce", "rr", "rm", "als", "pc", "lf", "ev", "hw", "ns", "rs", "ec", "eo",
    "do", "blm", "lsm", "Xc", "Xo", "Oo", "Oc", "Bf", "Ef", "Ek", "Bk",
    "Sm", "UE", "ME", "UR", "MT", "OP", "PD", "Ud",
}
FONT_MACROS = {"B", "I", "R", "SM", "SB", "C", "CW", "CR", "CB", "CI", "FT"}
ALTERNATING_MACROS = {"BR", "RB", "BI", "IB", "IR", "RI"}
# mdoc macros that may stand inside another one's arguments.
MDOC_CALLABLE = {
    "Ad", "An", "Ar", "Cd", "Cm", "Dv", "Er", "Ev", "Fa", "Fn", "Ft", "Ic",
    "Li", "Nm", "Pa", "Sy", "Em", "Va", "Vt", "Xr", "Tn", "Ux", "Bx", "At",
    "Nx", "Fx", "Ox", "Bsx", "St", "Ms", "Mt", "Lk", "No", "Ns", "Pf",
    "Sx", "Ql", "Dq", "Sq", "Pq", "Qq", "Aq", "Bq", "Brq", "Op", "Oo",
    "Oc", "Fl", "Cm", "In", "Fo", "Fc", "Ta", "Dl", "Nd",
}
MDOC_ENCLOSE = {
    "Dq": ("“", "”"), "Sq": ("'", "'"), "Ql": ("'", "'"), "Pq": ("(", ")"),
    "Qq": ('"', '"'), "Aq": ("<", ">"), "Bq": ("[", "]"),
    "Brq": ("{", "}"), "Op": ("[", "]"),
}
CLOSING_PUNCTUATION = {".", ",", ";", ":", "?", "!", ")", "]", "}"}


def skip_delimited(text, i):
    """Returns the index after the argument of an escape like \\w'...'
    that starts at text[i] (its delimiter)."""
    if i >= len(text):
        return i
    end = text.find(text[i], i + 1)
    return len(text) if end < 0 else end + 1


def read_name(text, i):
    """Reads the name after an escape such as \\( \\[ \\* \\f \\n \\s: a
    single character, '(' and two characters, or '[...]'. Returns the name
    and the index after it."""
    if i >= len(text):
        return "", i
    if text[i] == "(":
        return text[i + 1 : i + 3], i + 3
    if text[i] == "[":
        end = text.find("]", i)
        if end < 0:
            return text[i + 1 :], len(text)
        return text[i + 1 : end], end + 1
    return text[i], i + 1


def named_char(name):
    if name in NAMED_CHARS:
        return NAMED_CHARS[name]
    match = re.fullmatch(r"u([0-9A-Fa-f]{4,6})", name)
    if match:
        return chr(int(match.group(1), 16))
    return ""


def unescape(text, strings):
    """Turns one roff text line into plain text: fonts, sizes, motions and
    registers vanish, named characters become their character, an inline
    comment ends the line."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        j = text.find("\\", i)
        if j < 0:
            out.append(text[i:])
            break
        out.append(text[i:j])
        i = j + 1
        if i >= n:
            break
        e = text[i]
        i += 1
        if e in "\"#":
            break
        if e in "\\e E":
            out.append("\\" if e != " " else " ")
        elif e in "-":
            out.append("-")
        elif e in "0~":
            out.append(" ")
        elif e == "t":
            out.append("\t")
        elif e in "'`.":
            out.append({"'": "'", "`": "`", ".": "."}[e])
        elif e == "(" or e == "[":
            name, i = read_name(text, i - 1)
            out.append(named_char(name))
        elif e == "*":
            name, i = read_name(text, i)
            out.append(strings.get(name, ""))
        elif e in "fFgkmnMY":
            if e == "n" and i < n and text[i] in "+-":
                i += 1
            _, i = read_name(text, i)
        elif e == "s":
            if i < n and text[i] in "+-":
                i += 1
            if i < n and text[i] in "([":
                _, i = read_name(text, i)
            else:
                while i < n and text[i].isdigit():
                    i += 1
        elif e == "C":
            end = skip_delimited(text, i)
            out.append(named_char(text[i + 1 : end - 1]))
            i = end
        elif e in DELIMITED_ESCAPES:
            i = skip_delimited(text, i)
        elif e == "$":
            _, i = read_name(text, i)
        # \& \| \^ \c \% \: \/ \, \{ \} \z \p \u \d and the rest print nothing.
    return "".join(out)


def is_wide(ch):
    """True for characters between which Japanese text takes no space."""
    o = ord(ch)
    return (
        0x3000 <= o <= 0x30FF
        or 0x3400 <= o <= 0x4DBF
        or 0x4E00 <= o <= 0x9FFF
        or 0xF900 <= o <= 0xFAFF
        or 0xFF00 <= o <= 0xFFEF
    )


def join_fill_lines(lines):
    """Joins the source lines of one paragraph into one line: no space
    between two Japanese characters, one space anywhere else."""
    text = ""
    for line in lines:
        line = line.strip(" ")
        if not line:
            continue
        if text and not (is_wide(text[-1]) and is_wide(line[0])):
            text += " "
        text += line
    return text


def split_args(rest):
    """Splits macro arguments, honouring double quotes ("" inside quotes is
    one quote)."""
    args = []
    i = 0
    n = len(rest)
    while i < n:
        while i < n and rest[i] == " ":
            i += 1
        if i >= n:
            break
        if rest[i] == '"':
            i += 1
            arg = []
            while i < n:
                if rest[i] == '"':
                    if i + 1 < n and rest[i + 1] == '"':
                        arg.append('"')
                        i += 2
                        continue
                    i += 1
                    break
                arg.append(rest[i])
                i += 1
            args.append("".join(arg))
        else:
            start = i
            while i < n and rest[i] != " ":
                i += 1
            args.append(rest[start:i])
    return args


def mdoc_text(args, state):
    """Renders the arguments of an mdoc macro line as prose: callable macro
    names vanish or shape their neighbours (Fl adds '-', Xr gives
    name(section), Op and Dq enclose the rest), punctuation sticks to the
    word before it."""
    words = []
    closers = []
    no_space = False
    i = 0
    while i < len(args):
        a = args[i]
        i += 1
        if a in MDOC_CALLABLE:
            if a == "Ns":
                no_space = True
            elif a == "Fl":
                if i < len(args) and args[i] not in MDOC_CALLABLE:
                    args = args[:i] + ["-" + args[i]] + args[i + 1 :]
                else:
                    words.append("-")
            elif a == "Xr" and i + 1 < len(args):
                words.append(f"{args[i]}({args[i + 1]})")
                i += 2
            elif a == "Nm" and (i >= len(args) or args[i] in MDOC_CALLABLE):
                words.append(state.get("name", ""))
            elif a == "Nd":
                words.append("—")
            elif a in MDOC_ENCLOSE:
                opener, closer = MDOC_ENCLOSE[a]
                words.append(opener)
                no_space = True
                closers.append(closer)
            continue
        if not a:
            continue
        if words and (no_space or a in CLOSING_PUNCTUATION):
            words[-1] += a
        else:
            words.append(a)
        no_space = False
    text = " ".join(w for w in words if w)
    for closer in reversed(closers):
        text += closer
    return text


class Page:
    """Collects the blocks of one page: each is ("fill", text) for a
    paragraph or heading, or ("nofill", [lines]) for literal lines."""

    def __init__(self):
        self.blocks = []
        self.fill_lines = []
        self.nofill_lines = []

    def add_fill(self, text):
        self.flush_nofill()
        self.fill_lines.append(text)

    def add_nofill(self, text):
        self.flush_fill()
        self.nofill_lines.append(text.rstrip(" "))

    def flush_fill(self):
        text = join_fill_lines(self.fill_lines)
        self.fill_lines = []
        if text:
            self.blocks.append(("fill", text))

    def flush_nofill(self):
        while self.nofill_lines and not self.nofill_lines[-1].strip():
            self.nofill_lines.pop()
        while self.nofill_lines and not self.nofill_lines[0].strip():
            self.nofill_lines.pop(0)
        if self.nofill_lines:
            self.blocks.append(("nofill", self.nofill_lines))
        self.nofill_lines = []

    def flush(self):
        self.flush_fill()
        self.flush_nofill()


def logical_lines(source):
    """Splits the source into lines, joining those that end in an escaped
    newline."""
    lines = []
    pending = ""
    for raw in source.split("\n"):
        if raw.endswith("\\") and not raw.endswith("\\\\"):
            pending += raw[:-1]
            continue
        lines.append(pending + raw)
        pending = ""
    if pending:
        lines.append(pending)
    return lines


def strip_roff(source):
    """Returns the blocks of prose of one manual page."""
    page = Page()
    strings = dict(STRINGS)
    state = {}
    fill = True
    skip_until = None  # the line that ends a .de/.ig body or a \{ ... \} group
    brace_depth = 0
    in_table = False
    table_format = False
    tag_next = False

    def text_out(text):
        nonlocal tag_next
        text = "".join(ch for ch in text if ch == "\t" or ch >= " ")
        if fill:
            page.add_fill(text)
            if tag_next:
                page.flush_fill()
                tag_next = False
        else:
            page.add_nofill(text.replace("\t", "    "))

    for line in logical_lines(source):
        if skip_until is not None:
            if line.strip() == skip_until or line.startswith(skip_until + " "):
                skip_until = None
            continue
        if brace_depth:
            brace_depth += line.count("\\{") - line.count("\\}")
            continue
        if in_table:
            if line.startswith(".TE"):
                in_table = False
                page.flush()
            elif table_format:
                if line.rstrip().endswith("."):
                    table_format = False
            elif not line.startswith("."):
                cells = [unescape(c, strings) for c in line.split("\t")]
                if any(c.strip() for c in cells) and cells != ["_"]:
                    page.add_nofill("  ".join(c.strip() for c in cells))
            continue
        if line.startswith(".\\\"") or line.startswith("'\\\"") or line.startswith('\\"'):
            continue
        if line.startswith(".") or line.startswith("'"):
            body = line[1:].lstrip(" \t")
            match = re.match(r"(\S*)\s*(.*)", body)
            name, rest = match.group(1), match.group(2)
            if not name:
                continue
            if name in ("de", "de1", "am", "ig"):
                args = split_args(rest)
                end = args[1] if len(args) > 1 else ".."
                skip_until = end if end.startswith(".") else "." + end
                continue
            if name in ("if", "ie", "el", "while"):
                depth = rest.count("\\{") - rest.count("\\}")
                if depth > 0:
                    brace_depth = depth
                continue
            if name == "ds" or name == "ds1":
                parts = rest.split(" ", 1)
                if len(parts) == 2:
                    value = parts[1]
                    if value.startswith('"'):
                        value = value[1:]
                    strings[parts[0]] = unescape(value, strings)
                continue
            if name == "TS":
                page.flush()
                in_table = True
                table_format = True
                continue
            if name in ("nf", "EX", "Vb", "Ds", "CD"):
                page.flush()
                fill = False
                continue
            if name in ("fi", "EE", "Ve", "De"):
                page.flush()
                fill = True
                continue
            if name == "Bd":
                page.flush()
                fill = "-literal" not in rest and "-unfilled" not in rest
                continue
            if name == "Ed":
                page.flush()
                fill = True
                continue
            args = split_args(unescape(rest, strings))
            if name in ("SH", "SS", "Sh", "Ss"):
                page.flush()
                heading = " ".join(args)
                if heading:
                    page.blocks.append(("fill", heading))
                else:
                    tag_next = True  # the heading is on the next line
                continue
            if name in BREAK_MACROS:
                page.flush()
                continue
            if name in IGNORED_MACROS:
                continue
            if name in ("TP", "TQ"):
                page.flush()
                tag_next = True
                continue
            if name in ("IP", "HP", "It"):
                # The tag (a bullet, an option) leads its paragraph.
                page.flush()
                tag = mdoc_text(args, state) if name == "It" else (args[0] if args else "")
                if tag.strip():
                    page.add_fill(tag)
                continue
            if name == "Dl":
                page.flush()
                page.add_nofill("    " + mdoc_text(args, state))
                page.flush()
                continue
            if name == "Nm" and args and "name" not in state:
                state["name"] = args[0]
            if name in FONT_MACROS:
                text_out(" ".join(args))
            elif name in ALTERNATING_MACROS:
                text_out("".join(args))
            elif name in MDOC_CALLABLE:
                text_out(mdoc_text([name] + args, state))
            elif not (name.islower() and len(name) <= 3) and args:
                # The pages' own macros: their arguments are what a reader
                # sees. Short lower-case names are formatter requests.
                text_out(mdoc_text(args, state))
            continue
        if fill and not line.strip():
            page.flush()
            continue
        if fill and line.startswith((" ", "\t")):
            page.flush()
            page.add_nofill(unescape(line, strings).replace("\t", "    "))
            page.flush_nofill()
            continue
        text_out(unescape(line, strings))
    page.flush()
    return page.blocks


# ---------------------------------------------------------------- CP932


def is_lead(byte):
    return 0x81 <= byte <= 0x9F or 0xE0 <= byte <= 0xFC


def char_boundary_at_or_after(line, start, offset):
    """The first character boundary at or after offset in a CP932 line,
    walking from start, itself a boundary."""
    i = start
    while i < offset and i < len(line):
        i += 2 if is_lead(line[i]) else 1
    return min(i, len(line))


def cut_at_char_boundary(line, limit):
    """The longest prefix of a CP932 line that has at most limit bytes and
    does not split a double-byte character."""
    i = 0
    while i < len(line):
        step = 2 if is_lead(line[i]) else 1
        if i + step > limit:
            break
        i += step
    return line[:i]


def dependent_codes(table_path):
    """Every code that the table's section headers (@XXXX,YY or @XXXX,)
    cover and that is a real CP932 character, in order."""
    codes = []
    with open(table_path, "rb") as f:
        for raw in f:
            match = re.match(rb"@([0-9A-Fa-f]{4}),([0-9A-Fa-f]{0,2})", raw)
            if not match:
                continue
            start = int(match.group(1), 16)
            last = int(match.group(2), 16) if match.group(2) else 0xFC
            for low in range(start & 0xFF, last + 1):
                code = bytes([start >> 8, low])
                try:
                    code.decode("cp932")
                except UnicodeDecodeError:
                    continue
                codes.append(code)
    return codes


# ---------------------------------------------------------------- corpus


def package_files():
    """The package's manual pages, in a fixed order."""
    listing = subprocess.run(["dpkg", "-L", PACKAGE], capture_output=True, text=True)
    if listing.returncode != 0:
        sys.exit(f"make_corpus: {PACKAGE} is not installed (bench/run.sh installs it as root)")
    listing = listing.stdout.split("\n")
    pages = []
    for path in sorted(listing):
        if "/man/ja/man" in path and path.endswith(".gz") and not os.path.islink(path):
            pages.append(path)
    return pages


def package_version():
    return subprocess.run(
        ["dpkg-query", "-W", "-f=${Version}", PACKAGE],
        check=True, capture_output=True, text=True,
    ).stdout.strip()


def load_pages():
    """Each page as a list of blocks of CP932 lines; .so links and pages
    without text are left out."""
    pages = []
    for path in package_files():
        with gzip.open(path, "rb") as f:
            source = f.read().decode("utf-8", errors="replace")
        if re.match(r"(\.\\\".*\n|\s*\n)*\.so\s", source):
            continue
        blocks = []
        for kind, content in strip_roff(source):
            lines = [content] if kind == "fill" else content
            encoded = [l.encode("cp932", errors="ignore") for l in lines]
            if any(encoded):
                blocks.append(encoded)
        if blocks:
            pages.append(blocks)
    return pages


def space_line(rng):
    """A line holding nothing but spaces: ASCII, full-width or both, some
    of them longer than the width."""
    kind = rng.below(3)
    if kind == 0:
        return b" " * rng.between(1, 120)
    if kind == 1:
        return FULL_WIDTH_SPACE * rng.between(1, 60)
    return (b" " * rng.between(0, 3) + FULL_WIDTH_SPACE) * rng.between(1, 30)


def gap_lines(rng, between_pages):
    """The lines between two blocks: mostly one blank line, sometimes none,
    sometimes a run, now and then a line of spaces among them."""
    if between_pages:
        count = rng.between(2, 8)
    else:
        r = rng.below(100)
        count = 1 if r < 70 else 0 if r < 85 else rng.between(2, 7)
    lines = [b""] * count
    if count and rng.below(100) < 8:
        lines[rng.below(count)] = space_line(rng)
    return lines


def is_spaces(line):
    return not line.replace(FULL_WIDTH_SPACE, b"").strip(b" ")


class Sprinkler:
    """Puts a dependent character into the text about once every 3 KB, at a
    character boundary. The distance is counted in bytes of the line stream,
    one byte per line end whatever the variant's line end is, so that both
    variants get the same text."""

    def __init__(self, rng, codes):
        self.rng = rng
        self.codes = codes
        self.gap = self.draw()
        self.count = 0

    def draw(self):
        return self.rng.between(1, 6143)

    def apply(self, line):
        if is_spaces(line):
            self.gap = max(1, self.gap - len(line) - 1)
            return line
        pos = 0
        while self.gap <= len(line) - pos + 1:
            at = char_boundary_at_or_after(line, pos, pos + self.gap - 1)
            code = self.codes[self.rng.below(len(self.codes))]
            line = line[:at] + code + line[at:]
            self.count += 1
            pos = at + len(code)
            self.gap = self.draw()
        self.gap -= len(line) - pos + 1
        return line


def line_stream(pages, sprinkler):
    """The endless stream of corpus lines: one pass over all pages after
    another, each pass in its own shuffled order with its own gaps and
    sprinkling."""
    rng = SplitMix64(SEED)
    order = list(range(len(pages)))
    while True:
        rng.shuffle(order)
        for p in order:
            for b, block in enumerate(pages[p]):
                for line in gap_lines(rng, b == 0):
                    yield line
                for line in block:
                    yield sprinkler.apply(line)


class CorpusFile:
    """One output file that takes lines until it is full: exactly size
    bytes, the last line cut at a character boundary and padded with spaces
    to fit, then 0x1A for the CR LF variant."""

    def __init__(self, path, size, eol, end_mark):
        self.path = path
        self.size = size
        self.eol = eol
        self.end_mark = end_mark
        self.limit = size - len(end_mark)
        self.written = 0
        self.buffer = bytearray()
        self.digest = hashlib.sha256()
        self.file = open(path + ".part", "wb")
        self.done = False

    def put(self, data):
        self.buffer += data
        self.written += len(data)
        if len(self.buffer) >= MIB:
            self.flush()

    def flush(self):
        self.digest.update(self.buffer)
        self.file.write(self.buffer)
        self.buffer.clear()

    def take(self, line):
        if self.written + len(line) + len(self.eol) <= self.limit - 8:
            self.put(line)
            self.put(self.eol)
            return
        # The last line: it keeps at least 8 bytes of room for its line end.
        room = self.limit - self.written - len(self.eol)
        last = cut_at_char_boundary(line, room)
        self.put(last + b" " * (room - len(last)) + self.eol + self.end_mark)
        self.flush()
        self.file.close()
        if self.written != self.size:
            sys.exit(f"make_corpus: {self.path} has {self.written} bytes")
        os.replace(self.path + ".part", self.path)
        self.done = True


def corpus_key(table_path):
    h = hashlib.sha256()
    with open(__file__, "rb") as f:
        h.update(f.read())
    with open(table_path, "rb") as f:
        h.update(f.read())
    h.update(f"{SEED}:{SIZES_MIB}:{package_version()}".encode())
    return h.hexdigest()


def cached(out_dir, key):
    try:
        with open(os.path.join(out_dir, "MANIFEST.json")) as f:
            manifest = json.load(f)
    except (OSError, ValueError):
        return False
    if manifest.get("key") != key:
        return False
    for entry in manifest["files"].values():
        path = os.path.join(out_dir, entry["name"])
        if not os.path.isfile(path) or os.path.getsize(path) != entry["size"]:
            return False
    return True


def build(out_dir, table_path):
    pages = load_pages()
    codes = dependent_codes(table_path)
    if not pages or not codes:
        sys.exit("make_corpus: no pages or no dependent codes found")
    files = []
    for size in SIZES_MIB:
        for variant, eol, mark in (("lf", b"\n", b""), ("crlf", b"\r\n", b"\x1a")):
            name = f"corpus{size}-{variant}.txt"
            files.append((name, CorpusFile(os.path.join(out_dir, name), size * MIB, eol, mark)))
    manifest = {"files": {}, "pages": len(pages), "dependent_codes": len(codes)}
    sprinkler = Sprinkler(SplitMix64(SEED ^ 0xD1CE), codes)
    open_files = list(files)
    for line in line_stream(pages, sprinkler):
        for name, f in open_files:
            f.take(line)
            if f.done:
                manifest["files"][name] = {
                    "name": name,
                    "size": f.size,
                    "sha256": f.digest.hexdigest(),
                    "dependent_sprinkled": sprinkler.count,
                }
        open_files = [(name, f) for name, f in open_files if not f.done]
        if not open_files:
            break
    return manifest


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", default=os.path.join(here, "work", "corpus"))
    parser.add_argument("--table", default=os.path.join(here, "..", "table", "RUX.TBL"))
    parser.add_argument("--force", action="store_true", help="rebuild even if cached")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    key = corpus_key(args.table)
    if not args.force and cached(args.out, key):
        print(f"make_corpus: cached corpus in {args.out}")
        return
    manifest = build(args.out, args.table)
    manifest["key"] = key
    manifest["package"] = f"{PACKAGE} {package_version()}"
    manifest["seed"] = SEED
    with open(os.path.join(args.out, "MANIFEST.json"), "w") as f:
        json.dump(manifest, f, indent=2, sort_keys=True)
        f.write("\n")
    for name, entry in manifest["files"].items():
        print(f"make_corpus: {name} {entry['size']} bytes sha256 {entry['sha256'][:16]}")


if __name__ == "__main__":
    main()
