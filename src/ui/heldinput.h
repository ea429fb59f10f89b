// `HeldInput`: keeps the window alive while a search's engine runs without letting the user's
// input run in the middle of it. A poll handles every pending event but input (painting,
// timers, a close request) and notices Esc; keys, clicks and the like are held, in their
// order and as the platform delivered them, until the search's next progress step.
#pragma once

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>

class QEvent;

namespace tovanel::ui {

class HeldInput : public QObject {
 public:
  // Handles the events pending now, holding back input. True when Esc was pressed since the
  // last poll; that key press is used up.
  bool Poll();

  // Delivers the held input, oldest first. Input held while it runs (by a search that one of
  // these events starts) joins the end of the queue and is delivered in its turn.
  void Deliver();

  bool Empty() const { return m_events.empty(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Held {
    QPointer<QObject> receiver;
    // A copy of the event as the platform delivered it, still spontaneous (keys and the
    // like); or, for a pointer event, whose copies share their points with the pointer's
    // live state, a maker of a new one from the values seen.
    std::unique_ptr<QEvent> copy;
    std::function<std::unique_ptr<QEvent>()> make;
  };

  // Polls in progress: a search nested in a poll polls too, and the filter must stay in place
  // until the outermost poll ends.
  int m_depth = 0;
  bool m_escape = false;
  std::deque<Held> m_events;
};

}  // namespace tovanel::ui
