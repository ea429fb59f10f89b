#!/usr/bin/python3
"""make-commonness marks the words EDICT calls vulgar or derogatory in their usual (first)
sense, common or not, those it calls sensitive there unless common (P), and the few it leaves
unmarked, so that rhyme shows them only on request; a spelling another entry shares unmarked
stays unmarked; kanji radicals' names rank as obscure.

usage: make_commonness_marks_test.py MAKE_COMMONNESS
"""
import os
import subprocess
import sys
import tempfile

MARK = -1_000_000  # dictionary/commonness.h, kMarkedWeight

EDICT = """\
\u3000\uff1f\uff1f\uff1f /EDICT header/
ちんこ /(n) (1) (col) (vulg) penis/(n) (2) (ktb:) practice/
垂れ [たれ] /(n) (1) (uk) sauce/(n-suf) (2) (uk) (derog) -ass/(P)/
外人 [がいじん] /(n) (1) (sens) foreigner/(n) (2) (arch) outsider/(P)/
漁師 [りょうし] /(n) (sens) fisherman/(P)/
らい病 [らいびょう] /(n) (sens) Hansen's disease/leprosy/
奴 [やつ] /(pn) (1) (uk) (derog) fellow/guy/(pn) (2) (col) thing/(P)/
夜 [よる] /(n) evening/night/(P)/
寄る辺 [よる] /(n) (derog) made-up entry sharing the kana of 夜/
片偏 [かたへん] /(n) kanji "side" radical (radical 91) at left/
鞣革 [なめしがわ] /(n) (1) leather/(n) (2) kanji "tanned leather" radical (radical 178)/
過激派 [かげきは] /(n) radical faction/extremists/
ザーメン /(n) semen/seed/
"""

# (surface, katakana reading): whether marked, and the weight without the mark.
EXPECTED = {
    ("ちんこ", "チンコ"): (True, -650 - 400),
    ("垂れ", "タレ"): (False, -650 + 150),
    ("たれ", "タレ"): (False, -650 + 150),
    ("外人", "ガイジン"): (False, -650 + 150 - 200),  # (arch) in its second sense
    ("漁師", "リョウシ"): (False, -650 + 150),  # sensitive but common
    ("らい病", "ライビョウ"): (True, -650),
    ("奴", "ヤツ"): (True, -650 + 150),  # derogatory however common
    ("やつ", "ヤツ"): (True, -650 + 150),
    ("夜", "ヨル"): (False, -650 + 150),
    ("寄る辺", "ヨル"): (True, -650),
    ("よる", "ヨル"): (False, -650 + 150 - 50),  # 夜's kana spelling too
    ("片偏", "カタヘン"): (False, -650 - 200),
    ("鞣革", "ナメシガワ"): (False, -650),
    ("過激派", "カゲキハ"): (False, -650),
    ("ザーメン", "ザーメン"): (True, -650),
}


def main():
    script = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        edict = os.path.join(folder, "edict")
        with open(edict, "w", encoding="euc_jp") as file:
            file.write(EDICT)
        output = os.path.join(folder, "weights.tsv")
        env = dict(os.environ, EDICT=edict, KKC_MODEL=os.path.join(folder, "no-model"))
        result = subprocess.run([script, output, "--sources", "edict"], env=env,
                                capture_output=True, text=True, timeout=120)
        if result.returncode != 0:
            sys.exit(f"make-commonness failed: {result.stderr}")
        weights = {}
        with open(output, encoding="utf-8") as file:
            for line in file:
                surface, reading, weight = line.rstrip("\n").split("\t")
                weights[(surface, reading)] = int(weight)
    failures = []
    for key, (marked, weight) in EXPECTED.items():
        expected = weight + (MARK if marked else 0)
        if weights.get(key) != expected:
            failures.append(f"{key}: {weights.get(key)}, expected {expected} "
                            f"({'marked' if marked else 'unmarked'} {weight})")
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
