#!/usr/bin/python3
"""make-commonness reads a word's frequency from libkkc's model as the model predicts it, from
its bigrams, not from the unigram figure alone (a Kneser-Ney continuation probability, low for
a word that follows few others however often it comes), and refuses files of another form.

usage: make_commonness_test.py MAKE_COMMONNESS   (exit 77 where python3-marisa is missing)
"""
import lzma
import os
import struct
import subprocess
import sys
import tempfile

try:
    import marisa
except ImportError:
    print("python3-marisa is missing", file=sys.stderr)
    sys.exit(77)

MIN_LOG10 = -8.0


def quantized(log10):
    return max(0, min(65535, int(log10 * 65535 / MIN_LOG10)))


def write_model(folder, unigrams, bigrams):
    """unigrams: {key: log10}; bigrams: {(before, word): log10}; backoffs all 0 (× 1)."""
    keyset = marisa.Keyset()
    for key in unigrams:
        keyset.push_back(key)
    trie = marisa.Trie()
    trie.build(keyset)
    trie.save(os.path.join(folder, "data.1gram.index"))
    ids = {}
    agent = marisa.Agent()
    for key in unigrams:
        agent.set_query(key)
        assert trie.lookup(agent)
        ids[key] = agent.key_id()
    records = bytearray(6 * trie.num_keys())
    for key, log10 in unigrams.items():
        struct.pack_into("<HHH", records, 6 * ids[key], quantized(log10), 0, 0)
    with open(os.path.join(folder, "data.1gram"), "wb") as file:
        file.write(records)
    with open(os.path.join(folder, "data.2gram"), "wb") as file:
        for (before, word), log10 in sorted(bigrams.items()):
            file.write(struct.pack("<LLHH", ids[word], ids[before], quantized(log10), 0))


def run(script, folder, nwjc="no-nwjc", known=None):
    output = os.path.join(folder, "weights.tsv")
    env = dict(os.environ, KKC_MODEL=folder, EDICT=os.path.join(folder, "no-edict"),
               NWJC=os.path.join(folder, nwjc))
    if known is not None:
        script = [script, output, "--known", known]
    command = script if isinstance(script, list) else [script, output]
    result = subprocess.run(command, env=env, capture_output=True, text=True, timeout=120)
    weights = {}
    if result.returncode == 0:
        with open(output, encoding="utf-8") as file:
            for line in file:
                surface, reading, weight = line.rstrip("\n").split("\t")
                weights[(surface, reading)] = int(weight)
    return result, weights


def main():
    script = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        # 場合 has a low unigram figure but follows の, the most common word, half the time;
        # 猫 and 犬 follow nothing in particular.
        unigrams = {"<s>": -99, "</s>": -0.5, "の/の": -0.5, "ばあい/場合": -2.0,
                    "ねこ/猫": -1.0, "いぬ/犬": -1.0}
        bigrams = {("の/の", "ばあい/場合"): -0.301, ("<s>", "の/の"): -0.2}
        write_model(folder, unigrams, bigrams)
        result, weights = run(script, folder)
        if result.returncode != 0:
            failures.append(f"failed: {result.stderr}")
        else:
            baai, neko, inu = (weights.get(k) for k in
                               [("場合", "バアイ"), ("猫", "ネコ"), ("犬", "イヌ")])
            if None in (baai, neko, inu):
                failures.append(f"words missing: {weights}")
            else:
                if not baai > neko:
                    failures.append(f"場合 {baai} is not above 猫 {neko}")
                if neko != inu:
                    failures.append(f"猫 {neko} and 犬 {inu}, alike in the model, differ")
                if not all(-800 <= w <= 0 for w in (baai, neko, inu)):
                    failures.append(f"weights out of range: {baai} {neko} {inu}")
            if any("<" in surface or ">" in surface for surface, _ in weights):
                failures.append("sentence marks written as words")

        # Without the bigrams the unigram figures stand.
        os.rename(os.path.join(folder, "data.2gram"), os.path.join(folder, "bigrams"))
        result, weights = run(script, folder)
        baai, neko = weights.get(("場合", "バアイ")), weights.get(("猫", "ネコ"))
        if result.returncode != 0 or baai is None or neko is None or not baai < neko:
            failures.append(f"without bigrams: {result.returncode} 場合 {baai} 猫 {neko}")
        os.rename(os.path.join(folder, "bigrams"), os.path.join(folder, "data.2gram"))

        # A bigram file that is no whole number of records is refused, not misread.
        with open(os.path.join(folder, "data.2gram"), "ab") as file:
            file.write(b"\0" * 5)
        result, _ = run(script, folder)
        if result.returncode == 0 or "unknown format" not in result.stderr:
            failures.append(f"a damaged bigram file was read: {result.returncode} "
                            f"{result.stderr}")

        # NWJC's counts stand where it has them (猫 under two parts of speech counts once,
        # 200), the model fills in the rest on NWJC's scale;
        # a 文語 form and a noun spelt as a verb's 連用形 get no verb's figure.
        with open(os.path.join(folder, "data.2gram"), "wb"):
            pass
        with lzma.open(os.path.join(folder, "nwjc.tsv.xz"), "wt", encoding="utf-8") as file:
            file.write("# a list\n# tokens\t1000000\n# lemma\tlForm\tpos\tfrequency\n"
                       "犬\tイヌ\t名詞-普通名詞-一般\t1000\n猫\tネコ\t名詞-普通名詞-一般\t100\n"
                       "猫\tネコ\t名詞-固有名詞-一般\t100\n")
        known = os.path.join(folder, "known.csv")
        with open(known, "w", encoding="euc_jp") as file:
            file.write("対す,761,761,5752,動詞,自立,*,*,五段・サ行,基本形,対す,タイス,タイス\n"
                       "対す,609,609,5714,動詞,自立,*,*,サ変・−スル,文語基本形,対する,タイス,タイス\n"
                       "場合,1358,1358,5000,名詞,一般,*,*,*,*,場合,バアイ,バアイ\n"
                       "場合,652,652,4608,動詞,自立,*,*,一段,連用形,場合る,バアイ,バアイ\n")
        result, weights = run(script, folder, "nwjc.tsv.xz", known)
        if result.returncode != 0:
            failures.append(f"with NWJC: {result.stderr}")
        else:
            if weights.get(("犬", "イヌ")) != -300 or weights.get(("猫", "ネコ")) != -370:
                failures.append(f"NWJC's counts do not stand: {weights}")
            if weights.get(("場合", "バアイ"), 0) > -750:
                failures.append(f"a bare 連用形 noun NWJC lacks is not rare: {weights}")
            if ("対す", "タイス") not in weights or weights[("対す", "タイス")] > -750:
                failures.append(f"a 文語 form is not rare: {weights}")

    for failure in failures:
        print(failure, file=sys.stderr)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
