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
  obscure  EDICT knows neither a surface of the result nor its reading as a word;
  slide    the result agrees with the query in fewer than 2 morae (all of a 1-mora query) when
           the two are set last mora against last mora, as the ear hears them: a ン or ッ, or a
           long-vowel half (ー, or a bare vowel repeating the one before it) on both sides, may
           stand against each other, and a ン or ッ against any mora, without agreeing but
           without ending the agreement; nothing is passed over on one side alone. (優しい for
           寂しい agrees in シイ only: a slide, though its vowels end a i i against a i i i.)
- usable: not noise, and a common word: EDICT marks a surface of the result (or its reading,
  for a word written in kana) with (P), or it is one of the rhymes expected for the query.
  (The rest, words EDICT knows but does not mark, are neither.)
- recall@20: the share of the expected rhymes (panel file) that are among the first 20, by
  surface or hiragana reading.
- A pair is usable when both words are usable content words (the dictionary files that
  surface and reading as a noun, verb, adjective or adverb that is not a suffix, numeral or
  pronoun-like particle) of 2 morae or more, neither is spelt with one kanji alone, neither is
  one of the query's own words (a surface of the query's tokens), the two are not the same word,
  neither word is in a third pair of the ten, and the pair is a phrase a person would say:
  noun の noun; noun と noun; noun が/を/に/は/と followed by a verb or an adjective; an
  adjective followed by a noun; an adverb followed by a verb or an adjective; a noun followed by
  a verb. Two nouns side by side, or a particle before a noun other than の and と, are no
  phrase (町 が 党, 様 様).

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
PAIR_QUERIES = ["ありがとう", "夢の中", "君に会いたい", "東京", "ラーメン", "冷蔵庫", "眠れない夜",
                "輝く", "桜", "約束", "花火"]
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


SMALL = set("ャュョァィゥェォヮ")


def ear_morae(text):
    """(vowel, soft) per mora of katakana as spoken: N for ン, Q for ッ; soft for ン, ッ and a
    long-vowel half (ー, or a bare vowel repeating the vowel before it)."""
    morae = []
    for c in spoken(text):
        if c in SMALL and morae and morae[-1][0] not in "NQ":
            vowel = next((v for v, row in VOWEL_ROWS.items() if c in row), morae[-1][0])
            morae[-1] = (vowel, False)
        elif c == "ン":
            morae.append(("N", True))
        elif c == "ッ":
            morae.append(("Q", True))
        elif c == "ー":
            morae.append((morae[-1][0] if morae else "-", True))
        else:
            vowel = next((v for v, row in VOWEL_ROWS.items() if c in row), "-")
            bare = c in "アイウエオ"
            morae.append((vowel, bare and bool(morae) and morae[-1][0] == vowel))
    return morae


def ear_agreement(query_sound, reading):
    """The morae that agree, set last against last (the slide rule at the top)."""
    a, b = ear_morae(query_sound), ear_morae(reading)
    count = 0
    for (va, sa), (vb, sb) in zip(reversed(a), reversed(b)):
        if va == vb:
            count += 1
        elif va in "NQ" or vb in "NQ" or (sa and sb):
            continue
        else:
            break
    return count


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


def query_words(cli, query):
    run = subprocess.run([cli, "sound", query], capture_output=True, text=True)
    return {row.split("\t")[1] for row in run.stdout.splitlines() if row.startswith("token")}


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
        if sound and ear_agreement(sound, reading) < min(2, len(ear_morae(sound))):
            return "slide"
        if not known:
            lines = self.pos.get((first, katakana(reading)), set())
            return "proper" if any("固有名詞" in p for p in lines) else "obscure"
        return "usable" if any("P" in t for t in known) else "fair"

    def classes(self, surface, reading):
        """The word classes the dictionary files the word as: noun, verb, adjective, adverb."""
        names = {"名詞": "noun", "動詞": "verb", "形容詞": "adjective", "副詞": "adverb"}
        return {names[p.split(",")[0]] for p in self.pos.get((surface, katakana(reading)), set())
                if p.split(",")[0] in names}

    def phrase(self, first, particle, second):
        """Whether word, particle, word (each (surface, reading); particle None or a surface) is
        a phrase a person would say (the pair rule at the top)."""
        a, b = self.classes(*first), self.classes(*second)
        if particle == "の":
            return "noun" in a and "noun" in b
        if particle is not None:
            return "noun" in a and (bool(b & {"verb", "adjective"}) or
                                    (particle == "と" and "noun" in b))
        return ("adjective" in a and "noun" in b) or \
            ("adverb" in a and bool(b & {"verb", "adjective"})) or ("noun" in a and "verb" in b)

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
                       query_sound(cli, q), query_words(cli, q)), PAIR_QUERIES))

    usable_total = 0
    least_usable = None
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
        least_usable = usable if least_usable is None else min(least_usable, usable)
        found_total += len(found)
        expected_total += len(expected)
        print(f"{query:<12} {usable:>3}    {len(bad):>3}   {len(found)}/{len(expected)}"
              f"    {'、'.join(missed)}")
        if verbose:
            for row, kind in zip(rows, kinds):
                print(f"      {kind:<8} {row[0]} {row[4][:40]} {' '.join(row[5:])}")

    pair_usable_total = 0
    pair_least = None
    print(f"\n{'pairs':<12} usable@10")
    for query, (rows, sound, own_words) in zip(PAIR_QUERIES, pair_answers):
        uses = collections.Counter()
        usable = 0
        for row in rows:
            readings = row[0].split(" ")
            surfaces = row[4].split(" ")
            # A particle between the two words (夢 の 中) is judged with neither.
            particle = None
            if len(readings) == 3 and len(surfaces) == 3 and surfaces[1] in PARTICLES:
                particle = surfaces[1]
                readings = [readings[0], readings[2]]
                surfaces = [surfaces[0], surfaces[2]]
            if len(readings) != 2 or len(surfaces) != 2:
                continue
            ok = surfaces[0] != surfaces[1] and judge.phrase(
                (surfaces[0], readings[0]), particle, (surfaces[1], readings[1]))
            for surface, reading in zip(surfaces, readings):
                uses[surface] += 1
                one_kanji = len(surface) == 1 and "一" <= surface <= "鿿"
                if uses[surface] > 2 or one_kanji or surface in own_words or \
                        not judge.content(surface, reading) or \
                        judge.kind(query, "", [surface], reading, []) != "usable":
                    ok = False
            usable += ok
            if verbose:
                print(f"      {'usable' if ok else '-':<8} {row[4]} ({row[0]})")
        pair_usable_total += usable
        pair_least = usable if pair_least is None else min(pair_least, usable)
        print(f"{query:<12} {usable:>3}")

    n = len(panel)
    print(f"\nqueries {n}")
    print(f"usable@20  {usable_total / n:.1f}   (goal >= 19; fewest {least_usable}, goal >= 15)")
    print(f"noise@20   {sum(noise.values()) / n:.2f}  (goal <= 0.5)  by kind: " +
          ", ".join(f"{k} {v / n:.2f}" for k, v in sorted(noise.items())))
    print(f"recall@20  {100 * found_total / expected_total:.0f}%   (goal >= 80%)")
    print(f"pairs usable@10  {pair_usable_total / len(PAIR_QUERIES):.1f}   (goal >= 7 on every "
          f"query; fewest {pair_least})")


if __name__ == "__main__":
    main()
