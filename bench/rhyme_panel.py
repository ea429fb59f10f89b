#!/usr/bin/python3
"""The rhyme panel: runs `tovanel-cli rhyme` (default options) on each query of
bench/rhyme_panel.tsv and prints what a lyricist would find in the first 20 results, and in
the first 10 two-word rhymes of the pair queries.

Rules (written before the ranking was tuned):
- A result is judged by its first surface (the one shown first) and its reading.
- noise, by kind:
  self     the query's own word (a surface equal to the query, or the query's sound read back
           from the result's reading, long vowels as spoken);
  symbol   a surface of only digits, Latin letters or symbols (８耐, ＶＳ, （株）);
  vulgar   EDICT marks the word (vulg) or (X);
  proper   the dictionary files it as a proper noun and EDICT does not know it;
  obscure  EDICT knows neither a surface of the result nor its reading as a word.
- usable: not noise, and a common word: EDICT marks a surface of the result (or its reading,
  for a word written in kana) with (P), or it is one of the rhymes expected for the query.
  (The rest, words EDICT knows but does not mark, are neither.)
- recall@20: the share of the expected rhymes (panel file) that are among the first 20, by
  surface or hiragana reading.
- A pair is usable when both words are usable content words (the dictionary files that
  surface and reading as a noun, verb, adjective or adverb that is not a suffix, numeral or
  pronoun-like particle) of 2 morae or more, and neither word is in a third pair of the ten; a
  particle between them (の に が と を は) is judged with neither.

usage: bench/rhyme_panel.py [BUILD_DIR] [-v] [-- extra rhyme options]
       (default build/dev; needs BUILD_DIR/bin/tovanel-cli, its dictionary, package edict)
"""
import collections
import concurrent.futures
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EDICT = os.environ.get("EDICT", "/usr/share/edict/edict")
PAIR_QUERIES = ["ありがとう", "夢の中", "冷蔵庫", "眠れない夜", "輝く"]
PARTICLES = ("の", "に", "が", "と", "を", "は")
CONTENT = ("名詞", "動詞", "形容詞", "副詞")
NOT_CONTENT = ("接尾", "数", "代名詞", "非自立", "特殊", "副詞可能")


def katakana(text):
    return "".join(chr(ord(c) + 0x60) if "ぁ" <= c <= "ゖ" else c for c in text)


def hiragana(text):
    return "".join(chr(ord(c) - 0x60) if "ァ" <= c <= "ヶ" else c for c in text)


VOWEL_ROWS = {v: set(k) for v, k in {
    "a": "アカガサザタダナハバパマヤラワャァ", "i": "イキギシジチヂニヒビピミリィ",
    "u": "ウクグスズツヅヌフブプムユルュゥ", "e": "エケゲセゼテデネヘベペメレェ",
    "o": "オコゴソゾトドノホボポモヨロヲョォ"}.items()}


def spoken(text):
    """Katakana with オウ/エイ-like long vowels written as ー, to compare readings."""
    out = []
    for c in katakana(text):
        if out and ((c == "ウ" and out[-1] in VOWEL_ROWS["o"] | VOWEL_ROWS["u"]) or
                    (c == "イ" and out[-1] in VOWEL_ROWS["e"])):
            out.append("ー")
        else:
            out.append(c)
    return "".join(out)


def is_symbol(surface):
    return not any("ぁ" <= c <= "ヿ" or "一" <= c <= "鿿" or c in "々〆ヶ" for c in surface)


def load_edict():
    words = {}  # surface or kana ⇒ set of tags, merged over its entries
    readings = {}  # (surface, katakana reading) ⇒ tags
    with open(EDICT, encoding="euc_jp", errors="replace") as file:
        next(file)
        for line in file:
            m = re.match(r"^(\S+)(?: \[([^\]]+)\])? /(.*)/$", line.rstrip("\n"))
            if not m:
                continue
            heads, kana, body = m.groups()
            tags = {t for tag in re.findall(r"\(([^()]+)\)", body) for t in tag.split(",")}
            surfaces = [h.split("(")[0] for h in heads.split(";")]
            kanas = [k.split("(")[0] for k in kana.split(";")] if kana else surfaces
            for s in surfaces + kanas:
                words.setdefault(s, set()).update(tags)
            for s in surfaces:
                for k in kanas:
                    readings.setdefault((s, katakana(k)), set()).update(tags)
    return words, readings


def load_dictionary(path):
    pos = collections.defaultdict(set)  # (surface, katakana reading) ⇒ {"名詞,固有名詞", ...}
    with open(path, encoding="cp932", errors="replace") as file:
        for line in file:
            f = line.rstrip("\r\n").rstrip(",").split(",")
            if len(f) >= 10:
                pos[(f[0], f[-1])].add(f[1] + "," + f[2] + "," + f[3])
    return pos


def rhyme(cli, args):
    run = subprocess.run([cli, "rhyme", "--format", "tsv"] + args, capture_output=True,
                         text=True)
    if run.returncode != 0:
        sys.exit(f"rhyme {' '.join(args)}: {run.stderr.strip()}")
    return [row.split("\t") for row in run.stdout.splitlines() if row]


def query_sound(cli, query):
    run = subprocess.run([cli, "sound", query], capture_output=True, text=True)
    return "".join(row.split("\t")[2] for row in run.stdout.splitlines()
                   if row.startswith("token"))


class Judge:
    def __init__(self, edict, dictionary_pos):
        self.words, self.readings = edict
        self.pos = dictionary_pos

    def tags(self, surface, reading):
        return self.readings.get((surface, katakana(reading))) or self.words.get(surface)

    def kind(self, query, sound, surfaces, reading, expected):
        first = surfaces[0]
        if query in surfaces or spoken(reading) == spoken(sound):
            return "self"
        if is_symbol(first):
            return "symbol"
        known = [self.tags(s, reading) for s in surfaces if self.tags(s, reading) is not None]
        if hiragana(reading) in self.words:
            known.append(self.words[hiragana(reading)])
        if any(t & {"vulg", "X"} for t in known):
            return "vulgar"
        if first in expected or hiragana(reading) in expected:
            return "usable"
        if not known:
            lines = self.pos.get((first, katakana(reading)), set())
            return "proper" if any("固有名詞" in p for p in lines) else "obscure"
        return "usable" if any("P" in t for t in known) else "fair"

    def content(self, surface, reading):
        lines = self.pos.get((surface, katakana(reading)), set())
        return any(p.startswith(CONTENT) and not any(n in p for n in NOT_CONTENT)
                   for p in lines)


def main():
    args = sys.argv[1:]
    extra = []
    if "--" in args:
        extra = args[args.index("--") + 1:]
        args = args[:args.index("--")]
    verbose = "-v" in args
    args = [a for a in args if a != "-v"]
    build = os.path.abspath(args[0] if args else os.path.join(ROOT, "build/dev"))
    cli = os.path.join(build, "bin/tovanel-cli")
    dictionary = os.path.join(build, "bin/dic/naist-jdic_sjis.csv")
    for needed in (cli, dictionary, EDICT):
        if not os.path.exists(needed):
            sys.exit(f"rhyme_panel: {needed} is missing")
    judge = Judge(load_edict(), load_dictionary(dictionary))
    panel = []
    with open(os.path.join(ROOT, "bench/rhyme_panel.tsv"), encoding="utf-8") as file:
        for line in file:
            if line.startswith("#") or not line.strip():
                continue
            query, kind, expected = line.rstrip("\n").split("\t")
            panel.append((query, kind, expected.split("、")))

    # Two queries at a time: each run is mostly loading the dictionary.
    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        answers = list(pool.map(
            lambda q: (rhyme(cli, ["--limit", "20"] + extra + [q[0]])[:20], query_sound(cli, q[0])),
            panel))
        pair_answers = list(pool.map(
            lambda q: (rhyme(cli, ["--pairs", "--limit", "10"] + extra + [q])[:10],
                       query_sound(cli, q)), PAIR_QUERIES))

    usable_total = 0
    noise = collections.Counter()
    found_total = expected_total = 0
    print(f"{'query':<12} usable noise recall  missed")
    for (query, _, expected), (rows, sound) in zip(panel, answers):
        kinds = []
        for row in rows:
            surfaces = row[4].split("、")
            kinds.append(judge.kind(query, sound, surfaces, row[0], expected))
        usable = kinds.count("usable")
        bad = [k for k in kinds if k not in ("usable", "fair")]
        noise.update(bad)
        seen = set()
        for row in rows:
            seen.update(row[4].split("、"))
            seen.add(row[0])
        found = [e for e in expected if e in seen or hiragana(e) in seen]
        missed = [e for e in expected if e not in found]
        usable_total += usable
        found_total += len(found)
        expected_total += len(expected)
        print(f"{query:<12} {usable:>3}    {len(bad):>3}   {len(found)}/{len(expected)}"
              f"    {'、'.join(missed)}")
        if verbose:
            for row, kind in zip(rows, kinds):
                print(f"      {kind:<8} {row[0]} {row[4][:40]} {' '.join(row[5:])}")

    pair_usable_total = 0
    print(f"\n{'pairs':<12} usable@10")
    for query, (rows, sound) in zip(PAIR_QUERIES, pair_answers):
        uses = collections.Counter()
        usable = 0
        for row in rows:
            readings = row[0].split(" ")
            surfaces = row[4].split(" ")
            # A particle between the two words (夢 の 中) is judged with neither.
            if len(readings) == 3 and len(surfaces) == 3 and surfaces[1] in PARTICLES:
                readings = [readings[0], readings[2]]
                surfaces = [surfaces[0], surfaces[2]]
            if len(readings) != 2 or len(surfaces) != 2:
                continue
            ok = True
            for surface, reading in zip(surfaces, readings):
                uses[surface] += 1
                if uses[surface] > 2 or not judge.content(surface, reading) or \
                        judge.kind(query, sound, [surface], reading, []) != "usable":
                    ok = False
            usable += ok
            if verbose:
                print(f"      {'usable' if ok else '-':<8} {row[4]} ({row[0]})")
        pair_usable_total += usable
        print(f"{query:<12} {usable:>3}")

    n = len(panel)
    print(f"\nqueries {n}")
    print(f"usable@20  {usable_total / n:.1f}   (goal >= 17)")
    print(f"noise@20   {sum(noise.values()) / n:.2f}  (goal <= 1)  by kind: " +
          ", ".join(f"{k} {v / n:.2f}" for k, v in sorted(noise.items())))
    print(f"recall@20  {100 * found_total / expected_total:.0f}%   (goal >= 80%)")
    print(f"pairs usable@10  {pair_usable_total / len(PAIR_QUERIES):.1f}   (goal >= 7)")


if __name__ == "__main__":
    main()
