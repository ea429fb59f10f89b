#!/usr/bin/env python3
"""Writes the test fixtures of this folder. The committed files are its output; run it
again after changing a fixture here. Python's cp932 codec is Microsoft's code page 932."""
from pathlib import Path

HERE = Path(__file__).resolve().parent

# A dictionary in the program's line shape, readings chosen for rhyme searches:
# OUEん matches ソウメン (twice), コウエン and オウテン; 髙 is a code page 932 extension.
RHYMES = """\
素麺,名詞,一般,*,*,*,*,素麺,ソーメン,ソウメン,
そうめん,名詞,一般,*,*,*,*,そうめん,ソーメン,ソウメン,
ポケモン,名詞,固有名詞,一般,*,*,*,ポケモン,ポケモン,ポケモン,
凍える,動詞,自立,*,*,一段,基本形,凍える,コゴエル,コゴエル,
東映,名詞,固有名詞,組織,*,*,*,東映,トーエー,トウエイ,
公園,名詞,一般,*,*,*,*,公園,コーエン,コウエン,
横転,名詞,サ変接続,*,*,*,*,横転,オーテン,オウテン,
そっと,副詞,助詞類接続,*,*,*,*,そっと,ソット,ソット,
この,連体詞,*,*,*,*,*,この,コノ,コノ,
赤い,形容詞,自立,*,*,形容詞・アウオ段,基本形,赤い,アカイ,アカイ,
髙橋,名詞,固有名詞,人名,姓,*,*,髙橋,タカハシ,タカハシ,
"""

# MeCab CSV (EUC-JP) with one entry of each kind the importer must handle, as bytes so
# that the invalid and JIS X 0212 entries can be written.
def euc(text):
    return text.encode("euc_jp")

MECAB = b"".join([
    euc("そうめん,1285,1285,5543,名詞,一般,*,*,*,*,そうめん,ソウメン,ソーメン,,\n"),
    euc("そうめん,1280,1280,6000,名詞,一般,*,*,*,*,そうめん,ソウメン,ソーメン,,\n"),  # duplicate
    euc('",",10,10,-731,記号,読点,*,*,*,*,",",",",",",,\n'),  # comma in kept fields
    euc('"公園",1285,1285,5000,名詞,一般,*,*,*,*,公園,コウエン,コーエン,"a,b",x\n'),  # quoted
    euc("\u301c,5,5,100,記号,一般,*,*,*,*,\u301c,\u301c,\u301c\n"),  # 0xA1C1, cp932's ～
    euc("短い,1,1,1,名詞\n"),  # too few columns
    euc("謎,1285,1285,5000,名詞,一般,*,*,*,*,謎,*,*\n"),  # no reading
    b"\x8f\xb0\xa1," + euc("1285,1285,5000,名詞,一般,*,*,*,*,") + b"\x8f\xb0\xa1" +
    euc(",コウ,コー\n"),  # JIS X 0212 only: no Shift-JIS code
    b"\xff\xfe," + euc("1,1,1,名詞,一般,*,*,*,*,x,エ,エ\n"),  # not EUC-JP
    b"\n",
])

MECAB_EXPECTED = """\
そうめん,名詞,一般,*,*,*,*,そうめん,ソーメン,ソウメン,
公園,名詞,一般,*,*,*,*,公園,コーエン,コウエン,
～,記号,一般,*,*,*,*,～,～,～,
"""

# The rhyme index's fixture: a sound from the pronunciation (ソーメン), from the reading where
# the pronunciation is "*" (謎) or the line has another shape (みかん), no sound (ＡＢＣ); proper
# nouns, a symbol and a conjugated form for the filters; costs with ties that the mora count
# (カーテン, 早合点) and the collation (貝, 愛) decide; 工場 has no cost record, so every record
# after it is found by its surface and reading key instead of by line number.
RHYME_INDEX = [
    ("素麺,名詞,一般,*,*,*,*,素麺,ソーメン,ソウメン,", 3000),
    ("そうめん,名詞,一般,*,*,*,*,そうめん,ソーメン,ソウメン,", 3500),
    ("少年,名詞,一般,*,*,*,*,少年,ショーネン,ショウネン,", 2000),
    ("公園,名詞,一般,*,*,*,*,公園,コーエン,コウエン,", 2500),
    ("東映,名詞,固有名詞,組織,*,*,*,東映,トーエー,トウエイ,", 4000),
    ("横転,名詞,サ変接続,*,*,*,*,横転,オーテン,オウテン,", 5000),
    ("凍え,動詞,自立,*,*,一段,連用形,凍える,コゴエ,コゴエ,", 3000),
    ("凍える,動詞,自立,*,*,一段,基本形,凍える,コゴエル,コゴエル,", 3000),
    ("麺,名詞,一般,*,*,*,*,麺,メン,メン,", 4000),
    ("面,名詞,一般,*,*,*,*,面,メン,メン,", 3500),
    ("ちょっと,副詞,助詞類接続,*,*,*,*,ちょっと,チョット,チョット,", 1000),
    ("外,名詞,副詞可能,*,*,*,*,外,ソト,ソト,", 4500),
    ("東京,名詞,固有名詞,地域,一般,*,*,東京,トーキョー,トウキョウ,", 3451),
    ("工業,名詞,一般,*,*,*,*,工業,コーギョー,コウギョウ,", 2193),
    ("高校,名詞,一般,*,*,*,*,高校,コーコー,コウコウ,", 2061),
    ("謎,名詞,一般,*,*,*,*,謎,*,ナゾ,", 5000),
    ("ＡＢＣ,名詞,一般,*,*,*,*,ＡＢＣ,ＡＢＣ,ＡＢＣ,", 100),
    ("Φ,記号,アルファベット,*,*,*,*,Φ,ファイ,ファイ,", 10),
    ("みかん,ミカン,", 3000),
    ("工場,名詞,一般,*,*,*,*,工場,コージョー,コウジョウ,", None),
    ("早合点,名詞,一般,*,*,*,*,早合点,ハヤガテン,ハヤガテン,", 2810),
    ("ラーメン,名詞,一般,*,*,*,*,ラーメン,ラーメン,ラーメン,", 2834),
    ("カーテン,名詞,一般,*,*,*,*,カーテン,カーテン,カーテン,", 2810),
    ("貝,名詞,一般,*,*,*,*,貝,カイ,カイ,", 2000),
    ("砂糖,名詞,一般,*,*,*,*,砂糖,サトー,サトウ,", 2500),
    ("愛,名詞,一般,*,*,*,*,愛,アイ,アイ,", 2000),
    ("明日,名詞,副詞可能,*,*,*,*,明日,アシタ,アシタ,", 1500),
]

def commonness_bytes(records):
    """The commonness file: "TVNCOST1", then per line the FNV-1a 64 key of surface, U+FFFF and
    reading over UTF-16 units, and the cost as int32 (INT32_MIN: none), little-endian."""
    import struct
    out = b"TVNCOST1"
    for surface, reading, cost in records:
        key = 0xCBF29CE484222325
        units = struct.unpack(f"<{len(surface)}H", surface.encode("utf-16-le")) + (0xFFFF,) + \
            struct.unpack(f"<{len(reading)}H", reading.encode("utf-16-le"))
        for unit in units:
            key = ((key ^ unit) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
        out += struct.pack("<Qi", key, -2**31 if cost is None else cost)
    return out

def surface_and_reading(line):
    fields = line.rstrip(",").split(",")
    return fields[0], fields[-1]

def sjis_crlf(text):
    return text.replace("\n", "\r\n").encode("cp932")

# Python writes 髙 in its NEC-selected form 0xEEE0; code page 932 converts U+9AD9 back to
# the IBM form 0xFBFC, so the fixture holds that form and survives the round trip exactly.
(HERE / "rhymes_sjis.csv").write_bytes(sjis_crlf(RHYMES).replace(b"\xee\xe0", b"\xfb\xfc"))
(HERE / "mecab_sample_eucjp.csv").write_bytes(MECAB)
(HERE / "rhymeindex_sjis.csv").write_bytes(sjis_crlf("".join(l + "\n" for l, _ in RHYME_INDEX)))
(HERE / "rhymeindex_sjis.cost").write_bytes(commonness_bytes(
    surface_and_reading(l) + (c,) for l, c in RHYME_INDEX if c is not None))
(HERE / "mecab_sample_expected_sjis.csv").write_bytes(sjis_crlf(MECAB_EXPECTED))
