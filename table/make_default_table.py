#!/usr/bin/env python3
"""Writes the default conversion table table/RUX.TBL.

Run by hand after changing a choice below, from the top of the tree:

    python3 table/make_default_table.py            # rewrites table/RUX.TBL
    python3 table/make_default_table.py --check    # exit 1 if it is stale

It reads the Unicode data of Debian's unicode-data package
(apt-get install unicode-data; /usr/share/unicode/UnicodeData.txt and the
Unihan_*.txt.bz2 files) and nothing else; only the standard library is used.
The output depends on nothing but that data and this file, so the same data
always gives the same bytes.  RUX.TBL was made from unicode-data 15.0.0.

Every code of every section gets a two-byte replacement, chosen in this order:
  1. a JIS X 0208 character of the same meaning;
  2. two ASCII or half-width characters that read the same;
  3. the geta mark (0x81AC) when neither exists, and for unassigned codes.
A replacement is never a code of any section (that would be a dependent
character again), never holds a zero, CR, LF or 0x1A byte, and no data line
starts with ';' or '@'.  Before writing, the table is read back with the
loader's own rules and every code is checked; any doubt stops the script.
"""

import argparse
import bz2
import collections
import os
import sys
import unicodedata

# The sections of the table: one lead byte each, in file order.
SECTIONS = [
    (0x8740, 0x879C),  # NEC special characters (row 13)
    (0xED40, 0xEDFC),  # NEC-selected IBM extensions (rows 89-92)
    (0xEE40, 0xEEFC),
    (0xFA40, 0xFAFC),  # IBM extensions (rows 115-119)
    (0xFB40, 0xFBFC),
    (0xFC40, 0xFC4B),
]

GETA = "\u3013"  # 〓, Shift-JIS 0x81AC: the mark for "no such character here"

CODES_PER_LINE = 16  # 32 data bytes a line, rows aligned on the second byte's high nibble
MAX_LINE = 78  # bytes a table line may hold before its line feed
MAX_SECTION = 512  # data bytes a section can hold

# Symbols and numbers, by hand: the variant data knows nothing about them.
# Codes whose cp932 round trip already lands in JIS X 0208 (the NEC ≒ ≡ ∫ √
# ⊥ ∠ ∵ ∩ ∪ and ￢, duplicates of 0x81E0 and the rest) need no entry.
SYMBOLS = {}

# ①-⑨ become the full-width digits: one character for one, and the number is
# what the circle carries.  ⑩-⑳ no longer fit one character, so two ASCII
# digits.
for n in range(1, 21):
    SYMBOLS[chr(0x2460 + n - 1)] = chr(0xFF10 + n) if n < 10 else str(n)

# Roman numerals keep their value the same way: III, VII and VIII need more
# than two bytes, so writing the letters would be true for some numerals only.
# The small ones (ⅰ-ⅹ) read the same as the capitals.
for n in range(1, 11):
    value = chr(0xFF10 + n) if n < 10 else str(n)
    SYMBOLS[chr(0x2160 + n - 1)] = value
    SYMBOLS[chr(0x2170 + n - 1)] = value

SYMBOLS.update({
    # Katakana unit squares: the katakana itself when it fits two half-width
    # characters, else the unit's symbol, full-width when it is one letter.
    "\u3349": "ﾐﾘ",  # ㍉ ミリ
    "\u3314": "ｷﾛ",  # ㌔ キロ
    "\u3322": "cm",  # ㌢ センチ: the katakana needs three; センチ is centimetre
    "\u334d": "ｍ",  # ㍍ メートル
    "\u3318": "ｇ",  # ㌘ グラム
    "\u3327": "ﾄﾝ",  # ㌧ トン
    "\u3303": "ａ",  # ㌃ アール
    "\u3336": "ha",  # ㌶ ヘクタール
    "\u3351": "Ｌ",  # ㍑ リットル: L, since ｌ is easily read as 1
    "\u3357": "Ｗ",  # ㍗ ワット
    "\u330d": GETA,  # ㌍ カロリー: neither カロリー nor cal fits two bytes
    "\u3326": "＄",  # ㌦ ドル: JIS X 0208 has the dollar sign
    "\u3323": "￠",  # ㌣ セント: and the cent sign
    "\u332b": "％",  # ㌫ パーセント
    "\u334a": "mb",  # ㍊ ミリバール
    "\u333b": "頁",  # ㌻ ページ: 頁 is the same word
    # Latin unit squares: their letters.
    "\u339c": "mm",  # ㎜
    "\u339d": "cm",  # ㎝
    "\u339e": "km",  # ㎞
    "\u338e": "mg",  # ㎎
    "\u338f": "kg",  # ㎏
    "\u33c4": "cc",  # ㏄
    "\u33a1": "m2",  # ㎡: JIS X 0208 has no superscript two
    # Era names: the one-letter abbreviations used in dates (H10 = 平成10年).
    "\u337b": "Ｈ",  # ㍻ 平成
    "\u337e": "Ｍ",  # ㍾ 明治
    "\u337d": "Ｔ",  # ㍽ 大正
    "\u337c": "Ｓ",  # ㍼ 昭和
    # Quotation marks: the JIS X 0208 pair that opens and closes the same way.
    "\u301d": "“",  # 〝
    "\u301f": "”",  # 〟
    # Abbreviations.
    "\u2116": "No",  # №
    "\u33cd": "KK",  # ㏍ 株式会社 (K.K.)
    "\u2121": "電",  # ℡: TEL needs three; 電 is the usual short form of 電話
    # Circled and parenthesised kanji: the kanji inside.
    "\u32a4": "上",  # ㊤
    "\u32a5": "中",  # ㊥
    "\u32a6": "下",  # ㊦
    "\u32a7": "左",  # ㊧
    "\u32a8": "右",  # ㊨
    "\u3231": "株",  # ㈱ (株)式会社
    "\u3232": "有",  # ㈲ (有)限会社
    "\u3239": "代",  # ㈹ (代)表
    # Mathematical signs without a JIS X 0208 twin: the usual stand-ins.
    "\u222e": "Φ",  # ∮ contour integral
    "\u2211": "Σ",  # ∑ summation
    "\u221f": "└",  # ∟ right angle
    "\u22bf": "Δ",  # ⊿ right triangle
    # Full-width forms of the IBM rows that JIS X 0208 lacks.
    "\uffe4": "｜",  # ￤ broken bar: the vertical line
    "\uff07": "’",  # ＇ apostrophe: the right single quotation mark
    "\uff02": "”",  # ＂ quotation mark: the right double quotation mark
})

# Kanji decided by hand.  A target replaces what the variant data would give;
# None refuses the data's answer, so the geta mark stands.
KANJI_BY_HAND = {
    # The data gives a form of a different word.
    "濵": "濱",  # data: 濱 and 瀕; 濵 is the hama of 濱, 瀕 (on the brink) another word
    "鵰": "雕",  # data: 彫 and 雕; 鵰 is the eagle 雕, 彫 means to carve
    "炫": None,  # data: only 衒 (to show off), a special sense; 炫 (to dazzle) has no form
    # Well-known variants the data leaves unlinked.
    "淸": "清",  # old form
    "靑": "青",  # old form
    "桒": "桑",  # common variant in family names (桒原)
    "曻": "昇",  # variant, in given names
    "杦": "杉",  # variant, in family names
    "靍": "鶴",  # variant, in family names (靍田)
    "靏": "鶴",  # variant, in family names
    "甁": "瓶",  # variant
    "冝": "宜",  # common variant
    "兊": "兌",  # vulgar form
    "凬": "風",  # old form
    "曺": "曹",  # variant, in family names
    "裵": "裴",  # variant, in family names
    "甯": "寧",  # the data links 甯 only to 寗, another form of 寧
    "暠": "皓",  # the data links 暠 only to 皜; both are forms of 皓 (white)
    "皜": "皓",  # form of 皓
    "\ufa1f": "臈",  # 﨟 as in 上﨟, the grass-crowned form of 臈
    "\ufa15": "熙",  # 凞; its canonical form U+51DE is no JIS X 0208 kanji either
}

# Variant fields, in the order of trust.  The compatibility mapping and the
# Japanese standard forms say "the same character"; kZVariant says "same
# character, other glyph"; the semantic fields say "same meaning"; the
# traditional/simplified pairs come last, since simplification merges words.
VARIANT_TIERS = [
    ("kCompatibilityVariant",),
    ("kJinmeiyoKanji", "kJoyoKanji"),
    ("kZVariant",),
    ("kSemanticVariant",),
    ("kSpecializedSemanticVariant",),
    ("kTraditionalVariant", "kSimplifiedVariant"),
]

# The Japanese standard-form fields point one way only (old form -> standard).
ONE_WAY = {"kJinmeiyoKanji", "kJoyoKanji"}


class UnicodeData:
    """The variant links, radicals and canonical singletons that the choice uses."""

    def __init__(self, directory):
        self.forward = collections.defaultdict(lambda: collections.defaultdict(list))
        self.backward = collections.defaultdict(lambda: collections.defaultdict(list))
        self.radical = {}
        self.singleton = {}
        self.version = None
        wanted = {field for tier in VARIANT_TIERS for field in tier}
        for name in ("Unihan_Variants.txt.bz2", "Unihan_IRGSources.txt.bz2",
                     "Unihan_OtherMappings.txt.bz2"):
            with bz2.open(os.path.join(directory, name), "rt", encoding="utf-8") as f:
                for line in f:
                    if line.startswith("# Unicode version:"):
                        self.version = line.split(":", 1)[1].strip()
                    if line.startswith("#") or not line.strip():
                        continue
                    code, field, value = line.rstrip("\n").split("\t")
                    char = chr(int(code[2:], 16))
                    if field == "kRSUnicode":
                        self.radical[char] = value.split()[0].split(".")[0].rstrip("'")
                    elif field in wanted:
                        for item in value.split():
                            if "U+" not in item:
                                continue  # kJoyoKanji "2010" marks a standard form itself
                            target = chr(int(item.split("<")[0].split(":")[-1][2:], 16))
                            self.forward[char][field].append(target)
                            if field not in ONE_WAY:
                                self.backward[target][field].append(char)
        with open(os.path.join(directory, "UnicodeData.txt"), encoding="utf-8") as f:
            for line in f:
                fields = line.split(";")
                decomposition = fields[5].split()
                if len(decomposition) == 1 and not decomposition[0].startswith("<"):
                    self.singleton[chr(int(fields[0], 16))] = chr(int(decomposition[0], 16))
        if self.version is None:
            sys.exit("no Unicode version in the Unihan files of " + directory)

    def linked(self, char, fields):
        """The characters linked to char by any of fields, both ways, in data order."""
        found = []
        for field in fields:
            found += self.forward[char].get(field, [])
            found += self.backward[char].get(field, [])
        return found


def code_bytes(code):
    return bytes([code >> 8, code & 0xFF])


def in_sections(code):
    return any(first <= code <= last for first, last in SECTIONS)


def is_jis_x0208(pair):
    """True when the two bytes are one JIS X 0208 character outside every section."""
    if len(pair) != 2 or in_sections(pair[0] * 256 + pair[1]):
        return False
    try:
        return len(pair.decode("shift_jis")) == 1  # Python's shift_jis is JIS X 0208 only
    except UnicodeDecodeError:
        return False


def is_single_byte_char(byte):
    """ASCII graphic characters and half-width katakana: one byte, one column."""
    return 0x21 <= byte <= 0x7E or 0xA1 <= byte <= 0xDF


def is_legal_pair(pair):
    """A replacement the check never takes for a dependent character again."""
    if len(pair) != 2:
        return False
    if is_jis_x0208(pair):
        return True
    return is_single_byte_char(pair[0]) and is_single_byte_char(pair[1])


def jis_form(char):
    """The JIS X 0208 bytes of char, or None."""
    try:
        pair = char.encode("cp932")
    except UnicodeEncodeError:
        return None
    return pair if is_jis_x0208(pair) else None


def jis_level_one(pair):
    return pair < b"\x98\x9f"


def variant_kanji(char, data):
    """(JIS X 0208 form, how it was found) for a kanji, or (None, reason)."""
    if char in KANJI_BY_HAND:
        target = KANJI_BY_HAND[char]
        return (None, "by hand: none") if target is None else (target, "by hand")
    bases = [char] + ([data.singleton[char]] if char in data.singleton else [])
    for tier in VARIANT_TIERS:
        candidates = []
        for base in bases:
            if base != char and tier == VARIANT_TIERS[0]:
                candidates.append(base)  # the canonical singleton is the compatibility form
            candidates += data.linked(base, tier)
        found = [c for c in candidates if c != char and jis_form(c) is not None]
        if found:
            # Several forms: one with the same radical, then a level-1 kanji,
            # then the data's first (﨑 -> 崎 rather than 埼).
            same = data.radical.get(char)
            best = min(enumerate(found),
                       key=lambda item: (data.radical.get(item[1]) != same,
                                         not jis_level_one(jis_form(item[1])), item[0]))
            return best[1], tier[0]
    return None, "no variant"


def replacement_for(code, data):
    """(two bytes, how chosen) for one code of a section."""
    try:
        char = code_bytes(code).decode("cp932")
    except UnicodeDecodeError:
        return GETA.encode("cp932"), "unassigned"
    if char in SYMBOLS:
        return SYMBOLS[char].encode("cp932"), "symbol"
    pair = jis_form(char)  # ≒ and the others whose cp932 round trip is JIS X 0208
    if pair is not None:
        return pair, "same code in JIS X 0208"
    if "CJK" not in unicodedata.name(char, ""):
        sys.exit("no choice for U+%04X at %04X; add it to SYMBOLS" % (ord(char), code))
    target, how = variant_kanji(char, data)
    if target is None:
        return GETA.encode("cp932"), how
    pair = jis_form(target)
    if pair is None:
        sys.exit("%s for %s is no JIS X 0208 kanji" % (target, char))
    return pair, how


def section_codes(first, last):
    return list(range(first, last + 1))


# The comments of the file, Shift-JIS, one table line each.
HEADER = """\
;RUX.TBL  機種依存文字 変換ﾃｰﾌﾞﾙ (rux に添付の標準ﾃｰﾌﾞﾙ)
;
;rux は起動時にこのﾌｧｲﾙを読み, ここに挙げたｺｰﾄﾞの文字(機種依存文字)を
;見つけると, 行番号と位置を示して, 決めた2ﾊﾞｲﾄに置き換えます.
;rux と同じﾃﾞｨﾚｸﾄﾘに置きます. 別のﾌｧｲﾙは -T で指定できます.
;
;■書き方 (Shift-JIS で保存. 1行は78ﾊﾞｲﾄまで)
;・';' で始まる行は注釈です. 区画の途中にも書けます.
;・'@' で始まる行が区画を始めます. @8740,9C は 8740H から 879CH まで.
;  終わりは下位ﾊﾞｲﾄだけを書きます(上位ﾊﾞｲﾄは始めと同じ). 区画は32まで.
;・続くﾃﾞｰﾀ行には, 区画のｺｰﾄﾞ1つにつき2ﾊﾞｲﾄずつ, 置き換える文字を
;  ｺｰﾄﾞ順に並べます: 全角なら1字, 半角(英数字, 半角ｶﾅ)なら2字です.
;  空白も1ﾊﾞｲﾄと数えるので, ﾃﾞｰﾀ行の後ろに空白や注釈を書かないこと.
;・ﾃﾞｰﾀ行は ';' や '@' では始められません. 1区画は512ﾊﾞｲﾄまで.
;・ﾃﾞｰﾀの足りないｺｰﾄﾞは, 半角空白2つに置き換わります.
;・置き換える文字に, この表の区画にあるｺｰﾄﾞを使わないでください.
;
;■この表の置き換え方
;1. 同じ意味の JIS X 0208 の文字があればそれ (8790H→81E0H ≒, 髙→高)
;2. なければ, 同じに読める半角2字 (⑩→10, ㎝→cm, ㍉→ﾐﾘ)
;3. どちらもなければ 〓. 割り当てのないｺｰﾄﾞ(下位ﾊﾞｲﾄ 7FH など)も 〓.
;各ﾃﾞｰﾀ行の上の注釈行に, 行頭のｺｰﾄﾞとその行の元の文字を並べました.
;割り当てのないｺｰﾄﾞは, そこに全角空白を置いてあります.
;この表は make_default_table.py が Unicode {version} の異体字ﾃﾞｰﾀから
;作りました. 手で直してかまいません.
"""

SECTION_NOTES = {
    0x8740: """\
;
;■NEC特殊文字 8740H-879CH (13区)
;丸数字 ①-⑨ は全角数字 １-９ (1字のまま数が残る), ⑩-⑳ は半角 10-20.
;ﾛｰﾏ数字 Ⅰ-Ⅸ も全角数字 １-９, Ⅹ は 10: III や VIII は2ﾊﾞｲﾄに
;入らないので, 字でなく数を残します.
;単位は, 読みが半角2字に入ればそれ (㍉ﾐﾘ ㌔ｷﾛ ㌧ﾄﾝ), 入らなければ記号
;(㎝cm ㎏kg ㍍ｍ ㌘ｇ ㌢cm ㎡m2 ㌦＄ ㌣￠ ㌫％ ㌻頁). ㌍ は 〓.
;㈱㈲㈹ ㊤㊥㊦㊧㊨ は中の漢字, 元号 ㍾㍽㍼㍻ は略号 Ｍ Ｔ Ｓ Ｈ,
;№ ㏍ は No KK, ℡ は 電, 〝〟 は “”.
;≒≡∫√⊥∠∵∩∪ は JIS X 0208 の同じ記号 (81E0H など). JIS X 0208 に
;ない ∮∑∟⊿ は, よく代わりに使う Φ Σ └ Δ.
""",
    0xED40: """\
;
;■NEC選定IBM拡張文字 ED40H-EEFCH (89区-92区)
;漢字 ED40H-EEECH: Unicode の異体字ﾃﾞｰﾀ (互換漢字の正規形, 人名用漢字
;と常用漢字の字体, kZVariant, kSemanticVariant など) が JIS X 0208 の
;字を示すものはその字 (髙→高 﨑→崎 德→徳 增→増 敎→教 隆→隆).
;ﾃﾞｰﾀにない旧字体や異体字は手で選び (淸→清 靑→青 桒→桑 靍→鶴),
;同じ意味の字が JIS X 0208 にないものは 〓.
""",
    0xEE40: """\
;
;EE40H-EEFCH: 漢字の続き. 割り当てのない EEEDH EEEEH は 〓.
;小文字のﾛｰﾏ数字 ⅰ-ⅹ は大文字と同じく １-９ と 10.
;EEF9H ￢ は JIS X 0208 の 81CAH, ￤→｜, ＇→’, ＂→”.
""",
    0xFA40: """\
;
;■IBM拡張文字 FA40H-FC4BH (115区-119区)
;どれも上の区画か JIS X 0208 と同じ文字で, 置き換えも同じです:
;ⅰ-ⅹ Ⅰ-Ⅹ ￢ ￤ ＇ ＂ ㈱ № ℡ ∵ (FA40H-FA5BH), そして
;漢字 FA5CH-FC4BH は ED40H-EEECH の360字と順に同じ字です.
""",
    0xFB40: ";\n;FB40H-FBFCH: IBM拡張文字の漢字の続き.\n",
    0xFC40: ";\n;FC40H-FC4BH: IBM拡張文字の漢字の終わり.\n",
}

SECTION_TITLES = {
    0x8740: "NEC特殊文字",
    0xED40: "NEC選定IBM拡張文字",
    0xEE40: "NEC選定IBM拡張文字",
    0xFA40: "IBM拡張文字",
    0xFB40: "IBM拡張文字",
    0xFC40: "IBM拡張文字",
}


def shown_char(code):
    """The character of code as the comment rows show it: full-width space when unassigned."""
    try:
        code_bytes(code).decode("cp932")
    except UnicodeDecodeError:
        return "\u3000".encode("cp932")
    return code_bytes(code)


def build_table(data):
    """The table file's bytes and the chosen replacement of every code."""
    out = [HEADER.format(version=data.version).encode("cp932")]
    chosen = {}
    for first, last in SECTIONS:
        out.append(SECTION_NOTES[first].encode("cp932"))
        out.append(("@%04X,%02X ;%s\n" % (first, last & 0xFF, SECTION_TITLES[first]))
                   .encode("cp932"))
        codes = section_codes(first, last)
        for start in range(0, len(codes), CODES_PER_LINE):
            row = codes[start:start + CODES_PER_LINE]
            shown = b"".join(shown_char(c) for c in row)
            out.append(b"; %04X " % row[0] + shown + b"\n")
            line = b""
            for code in row:
                pair, how = replacement_for(code, data)
                chosen[code] = (pair, how)
                line += pair
            if line[:1] in (b";", b"@"):
                sys.exit("the data line of %04X would start with ; or @" % row[0])
            out.append(line + b"\n")
    return b"".join(out), chosen


def read_back(table):
    """The sections as the loader reads table, stopping at anything it would print."""
    if b"\r" in table or b"\x1a" in table or b"\0" in table:
        raise ValueError("CR, 0x1A or zero byte in the table")
    if not table.endswith(b"\n"):
        raise ValueError("last line without a line feed")
    sections = []
    open_section = None
    for number, line in enumerate(table[:-1].split(b"\n"), 1):
        if len(line) > MAX_LINE:
            raise ValueError("line %d: %d bytes" % (number, len(line)))
        if line.startswith(b";"):
            continue
        if line.startswith(b"@"):
            if len(sections) == 32:
                raise ValueError("line %d: a 33rd section" % number)
            text = line[1:].split(b";")[0]
            fields = text.split(b",")
            if any(b not in b" 0123456789ABCDEFabcdef,\t" for b in text):
                raise ValueError("line %d: header %r" % (number, line))
            if len(fields) != 2 or not all(fields):
                raise ValueError("line %d: header %r" % (number, line))
            first = int(fields[0].strip(), 16)
            end = int(fields[1].strip(), 16)
            last = (first & 0xFF00) + end
            if fields[0].strip() != b"%04X" % first or end > 0xFF or last < first:
                raise ValueError("line %d: header %r" % (number, line))
            open_section = [first, last, b""]
            sections.append(open_section)
            continue
        if open_section is None:
            raise ValueError("line %d: outside a section" % number)
        capacity = 2 * (open_section[1] - open_section[0] + 1)
        open_section[2] += line
        if len(open_section[2]) > min(capacity, MAX_SECTION):
            raise ValueError("line %d: overflow" % number)
    return sections


def check_table(table, chosen):
    """Stops the script unless table loads silently and covers every code legally."""
    try:
        sections = read_back(table)
    except ValueError as e:
        sys.exit("RUX.TBL would not load silently: %s" % e)
    if [(s[0], s[1]) for s in sections] != SECTIONS:
        sys.exit("sections read back: %r" % [(hex(s[0]), hex(s[1])) for s in sections])
    for first, last, replacement in sections:
        if len(replacement) != 2 * (last - first + 1):
            sys.exit("section %04X holds %d bytes" % (first, len(replacement)))
        for code in section_codes(first, last):
            pair = replacement[2 * (code - first):2 * (code - first) + 2]
            if pair != chosen[code][0] or not is_legal_pair(pair):
                sys.exit("%04X: replacement %r is not legal" % (code, pair))


def print_summary(chosen, out):
    """One line for each way of choosing, so a change of data shows at a glance."""
    kinds = collections.Counter(how for _, how in chosen.values())
    for how, count in sorted(kinds.items()):
        print("%5d  %s" % (count, how), file=out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="Writes the default RUX.TBL.")
    parser.add_argument("--unicode-dir", default="/usr/share/unicode",
                        help="where UnicodeData.txt and the Unihan files are")
    parser.add_argument("--output", default=os.path.join(here, "RUX.TBL"))
    parser.add_argument("--check", action="store_true",
                        help="compare with the output file instead of writing it")
    args = parser.parse_args()

    data = UnicodeData(args.unicode_dir)
    table, chosen = build_table(data)
    check_table(table, chosen)
    print_summary(chosen, sys.stdout)
    if args.check:
        with open(args.output, "rb") as f:
            if f.read() != table:
                sys.exit("%s is stale; run %s" % (args.output, sys.argv[0]))
        return
    with open(args.output, "wb") as f:
        f.write(table)


if __name__ == "__main__":
    main()
