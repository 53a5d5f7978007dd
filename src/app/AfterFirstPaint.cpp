/*
 * A paint filter and a fallback timer race to run one piece of work; the first to fire runs it and
 * removes the watcher. The watcher is a child of the window, so its pending calls are dropped with
 * it.
 */
#include "AfterFirstPaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {
constexpr int LongestWaitMs = 1000;

class FirstPaintWatcher : public QObject
{
public:
    FirstPaintWatcher(QWidget* window, std::function<void()> work)
        : QObject(window), m_window(window), m_work(std::move(work))
    {
        window->installEventFilter(this);
        QTimer::singleShot(LongestWaitMs, this, [this] { Run(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Queued: the paint reaches the screen before the work starts.
        if (watched == m_window && event->type() == QEvent::Paint)
            QTimer::singleShot(0, this, [this] { Run(); });
        return false;
    }

private:
    void Run()
    {
        // Several paints may each have queued a call before the first one runs; the emptied
        // function turns the later ones away.
        if (!m_work)
            return;
        m_window->removeEventFilter(this);
        const std::function<void()> work = std::move(m_work);
        m_work = nullptr;
        deleteLater();
        work();
    }

    QWidget* m_window;
    std::function<void()> m_work;
};
} // namespace

void AfterFirstPaint(QWidget* window, std::function<void()> work)
{
    new FirstPaintWatcher(window, std::move(work));
}
