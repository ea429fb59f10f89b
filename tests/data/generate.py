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

def sjis_crlf(text):
    return text.replace("\n", "\r\n").encode("cp932")

# Python writes 髙 in its NEC-selected form 0xEEE0; code page 932 converts U+9AD9 back to
# the IBM form 0xFBFC, so the fixture holds that form and survives the round trip exactly.
(HERE / "rhymes_sjis.csv").write_bytes(sjis_crlf(RHYMES).replace(b"\xee\xe0", b"\xfb\xfc"))
(HERE / "mecab_sample_eucjp.csv").write_bytes(MECAB)
(HERE / "mecab_sample_expected_sjis.csv").write_bytes(sjis_crlf(MECAB_EXPECTED))
