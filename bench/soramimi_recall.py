#!/usr/bin/python3
"""Sounds-like recall on the soramimi phonetic search dataset.

The data: Jiro Shimaya's soramimi phonetic search dataset (JLR2025 workshop), under the
Community Data License Agreement - Permissive 2.0 (its LICENSE lies beside the data). Each
query is a katakana phrase from a song's lyrics; its positives are the baseball players' names
a parody song put in its place; the candidates are the whole list of 13,076 names.

For every query this runs
    tovanel-cli rhyme --like --words WORDS --limit 10 --format tsv QUERY
over the list written one name a line, and prints Recall@10 (the share of a query's
positives among the first 10, averaged over the queries) overall and per difficulty (the
dataset's subset: easy, medium, hard).

usage: bench/soramimi_recall.py [BUILD_DIR] [DATA_JSON] [-v]
       (default build/dev and ../shared/data/soramimi/dev.json beside the work tree; -v
       prints each query's first 10 and where its positives stand)
"""
import collections
import concurrent.futures
import json
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_DATA = os.path.join(ROOT, "..", "shared", "data", "soramimi", "dev.json")


def first_ten(cli, words_path, query):
    run = subprocess.run(
        [cli, "rhyme", "--like", "--words", words_path, "--limit", "10", "--format", "tsv",
         "--", query],
        capture_output=True, text=True, check=False)
    if run.returncode != 0:
        sys.exit(f"tovanel-cli failed on {query}: {run.stderr.strip()}")
    ranked = []
    for line in run.stdout.splitlines():
        # reading, key, morae, matching, surfaces joined by 、, cost, score
        ranked.extend(line.split("\t")[4].split("、"))
    return ranked


def main():
    args = [a for a in sys.argv[1:] if a != "-v"]
    verbose = "-v" in sys.argv[1:]
    build = args[0] if args else os.path.join(ROOT, "build", "dev")
    data_path = args[1] if len(args) > 1 else DEFAULT_DATA
    cli = os.path.join(build, "bin", "tovanel-cli")
    with open(data_path, encoding="utf-8") as f:
        data = json.load(f)
    with tempfile.NamedTemporaryFile("w", encoding="utf-8", suffix=".txt",
                                     delete=False) as words:
        words.write("\n".join(data["words"]) + "\n")
    try:
        queries = data["queries"]
        with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
            tops = list(pool.map(lambda q: first_ten(cli, words.name, q["query"]), queries))
    finally:
        os.unlink(words.name)
    by_subset = collections.defaultdict(list)
    for query, top in zip(queries, tops):
        found = [p for p in query["positive"] if p in top[:10]]
        recall = len(found) / len(query["positive"])
        by_subset[query["subset"]].append(recall)
        if verbose:
            print(f"{query['subset']:6} {recall:4.2f} {query['query']} -> "
                  f"{'、'.join(query['positive'])}: {' '.join(top[:10])}")
    every = [r for values in by_subset.values() for r in values]
    print(f"Recall@10 {sum(every) / len(every):.3f} over {len(every)} queries")
    for subset in ("easy", "medium", "hard"):
        values = by_subset.get(subset, [])
        if values:
            print(f"  {subset:6} {sum(values) / len(values):.3f} ({len(values)} queries)")


if __name__ == "__main__":
    main()
