#pragma once

#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QTimer>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace brivane::client {

class TransferQueue;
class WorkbenchLook;

// The progress display of every transfer of the queue: per job its title ("Upload progress (2/5)"), the
// percentage and bar, speed and time left, a cancel button while it runs (a close button once it ended),
// and below it the files moving now, each with its own cancel button, and the files that failed with
// their reasons and a retry button. Hidden while there is no job.
class TransferProgressView : public QFrame
{
    Q_OBJECT
public:
    TransferProgressView(const WorkbenchLook &look, TransferQueue &queue, QWidget *parent = nullptr);

    // Progress reports come many times a second; the display follows at most every REFRESH_MS, but a
    // test can ask for the current state at once.
    static constexpr int REFRESH_MS = 150;
    void render();

private:
    struct Card;
    Card *cardFor(int jobId);
    void renderCard(Card &card);
    void rebuildRows(Card &card);
    void restyle();

    const WorkbenchLook &m_look;
    TransferQueue &m_queue;
    QVBoxLayout *m_cards;
    QHash<int, Card *> m_byJob;
    QTimer m_refresh;
};

} // namespace brivane::client
