// The rhyme worker's queue under every order of the window's requests: each interleaving is
// set up while the worker is held inside the delivery of a first reading, then let go.
// Whatever the order, the newest reading asked for is answered, and a stale search shows no
// results.
#include "ui/rhymesearcher.h"

#include <QScopeGuard>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using tovanel::ui::RhymeOutcome;
using tovanel::ui::RhymeRequest;
using tovanel::ui::RhymeSearcher;

namespace {

const char16_t kDictionary[] =
    u"ラーメン,名詞,一般,*,*,*,*,ラーメン,ラーメン,ラーメン,\r\n"
    u"カーテン,名詞,一般,*,*,*,*,カーテン,カーテン,カーテン,\r\n"
    u"円,名詞,一般,*,*,*,*,円,エン,エン,\r\n";

// Takes the worker's outcomes; while `hold` is set, the worker waits inside its delivery.
class Recorder {
 public:
  void Deliver(RhymeOutcome outcome) {
    std::unique_lock lock(m_mutex);
    m_outcomes.push_back(std::move(outcome));
    m_held = m_hold;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return !m_hold; });
    m_held = false;
  }
  void Hold() {
    const std::lock_guard lock(m_mutex);
    m_hold = true;
  }
  bool WaitUntilHeld() {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_held; });
  }
  void Release() {
    {
      const std::lock_guard lock(m_mutex);
      m_hold = false;
    }
    m_changed.notify_all();
  }
  std::vector<RhymeOutcome> Outcomes() {
    const std::lock_guard lock(m_mutex);
    return m_outcomes;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<RhymeOutcome> m_outcomes;
  bool m_hold = false;
  bool m_held = false;
};

// "<analysis generation>/<search generation> <query>", as the window would check an outcome.
QString Describe(const RhymeOutcome& outcome) {
  return QStringLiteral("%1/%2 %3")
      .arg(outcome.analysis_generation)
      .arg(outcome.search_generation)
      .arg(QString::fromStdU16String(outcome.query));
}

}  // namespace

class RhymeSearcherTest : public QObject {
  Q_OBJECT

 private slots:
  // Steps, as the window sends them: "read <text> <analysis>" (a key press),
  // "search <text> <analysis> <search>" (Enter or the live delay), "current <search>" (a key
  // press, leaving the tab or the notebook making older searches stale). The worker is held
  // in the delivery of "1/0 eN" while they are posted.
  void everyReadingIsAnsweredOrSuperseded_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("outcomes");
    QTest::newRow("reading, search of its text: answered together")
        << QStringList{"read aeN 2", "search aeN 2 1"} << QStringList{"2/1 aeN"};
    QTest::newRow("reading, search, notebook: the reading alone")
        << QStringList{"read aeN 2", "search aeN 2 1", "current 2"} << QStringList{"2/0 aeN"};
    QTest::newRow("reading, search, tab switch, then a newer reading")
        << QStringList{"read aeN 2", "search aeN 2 1", "current 2", "read aaeN 3"}
        << QStringList{"3/0 aaeN"};
    QTest::newRow("reading, search, a key press with live search")
        << QStringList{"read aeN 2", "search aeN 2 1", "read aaeN 3", "current 2"}
        << QStringList{"3/0 aaeN"};
    QTest::newRow("search of an answered reading, tab switch: nothing more")
        << QStringList{"search eN 1 1", "current 2"} << QStringList{};
    QTest::newRow("two readings, search of the newer")
        << QStringList{"read aeN 2", "read aaeN 3", "search aaeN 3 1"} << QStringList{"3/1 aaeN"};
    QTest::newRow("newer search replaces the waiting one")
        << QStringList{"read aeN 2", "search aeN 2 1", "read aaeN 3", "search aaeN 3 2"}
        << QStringList{"3/2 aaeN"};
    QTest::newRow("search, then a reading, the search made stale by an option")
        << QStringList{"search eN 1 1", "read aeN 2", "current 2"} << QStringList{"2/0 aeN"};
  }
  void everyReadingIsAnsweredOrSuperseded() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, outcomes);
    const auto text = std::make_shared<const std::u16string>(kDictionary);
    Recorder recorder;
    RhymeSearcher searcher([&](RhymeOutcome outcome) { recorder.Deliver(std::move(outcome)); });
    // On any early return too: the searcher joins its worker, which must not wait then.
    const auto let_go = qScopeGuard([&] { recorder.Release(); });
    recorder.Hold();
    RhymeRequest first;
    first.query = u"eN";
    first.analysis_generation = 1;
    searcher.Post(first);
    QVERIFY(recorder.WaitUntilHeld());
    for (const QString& step : steps) {
      const QStringList word = step.split(u' ');
      if (word[0] == QStringLiteral("current")) {
        searcher.SetCurrentSearch(word[1].toULongLong());
        continue;
      }
      RhymeRequest request;
      request.query = word[1].toStdU16String();
      request.analysis_generation = word[2].toULongLong();
      if (word[0] == QStringLiteral("search")) {
        request.search_generation = word[3].toULongLong();
        searcher.SetCurrentSearch(request.search_generation);
        request.dictionary_text = text;
      }
      searcher.Post(std::move(request));
    }
    recorder.Release();
    QTRY_VERIFY_WITH_TIMEOUT(searcher.Idle(), 30000);
    const std::vector<RhymeOutcome> delivered = recorder.Outcomes();
    QStringList seen;
    for (std::size_t i = 1; i < delivered.size(); ++i) seen << Describe(delivered[i]);
    QCOMPARE(seen, outcomes);
    for (const RhymeOutcome& outcome : delivered) {
      // Every answer carries the reading of its own text; only a current search, results.
      QVERIFY2(outcome.message.empty(), qPrintable(QString::fromStdU16String(outcome.message)));
      QVERIFY(QString::fromStdU16String(outcome.analysis)
                  .startsWith(QString::fromStdU16String(outcome.query) + QStringLiteral(" → ")));
      QCOMPARE(outcome.rows.Count() > 0, outcome.search_generation != 0);
    }
  }
};

QTEST_GUILESS_MAIN(RhymeSearcherTest)
#include "rhymesearcher_test.moc"
