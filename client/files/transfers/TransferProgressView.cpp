/*
 * Shows one card for each job in the transfer queue, with a title, percent, bar, status, rate and
 * a row for every file that is running or failed. A change in the queue only starts a single-shot
 * timer, so a burst of progress reports is drawn once. render then creates cards for new jobs,
 * updates every card and deletes the cards whose job has left the queue. A card rebuilds its file
 * rows only when the set of running and failed files or their states changes; otherwise it only
 * rewrites their percentages. The view hides itself when no card is left.
 */
#include "transfers/TransferProgressView.h"

#include "theme/ThemePalettes.h"
#include "transfers/TransferQueue.h"
#include "transfers/TransferTexts.h"
#include "widgets/WorkbenchLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace brivane::client {

// Card objects are owned through m_byJob and their widgets by the frame, so removing a card means
// deleting both.
struct TransferProgressView::Card
{
    int jobId = 0;
    QFrame *frame = nullptr;
    QLabel *title = nullptr;
    QLabel *percent = nullptr;
    QPushButton *cancel = nullptr;
    QPushButton *close = nullptr;
    QProgressBar *bar = nullptr;
    QLabel *status = nullptr;
    QLabel *rate = nullptr;
    QWidget *rows = nullptr;
    QString rowsKey; // which files have a row, and in what state
    // Percent labels of the running rows, keyed by item id, updated in place while rowsKey stays
    // the same.
    QHash<int, QLabel *> rowProgress;
};

namespace {

QPushButton *smallButton(const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    // Buttons take Tab focus as well as clicks, so they can be reached from the keyboard.
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

QString percentOf(const TransferItem &item)
{
    // No text when the total is unknown or zero, which also avoids dividing by zero.
    if (item.bytesTotal <= 0)
        return QString();
    // A clamped integer percent: 512 of 2048 bytes gives 25%, and more bytes done than the total
    // gives 100%.
    return QString::number(qBound(qint64(0), item.bytesDone * 100 / item.bytesTotal, qint64(100))) +
        QLatin1Char('%');
}

} // namespace

TransferProgressView::TransferProgressView(const WorkbenchLook &look, TransferQueue &queue, QWidget *parent)
    : QFrame(parent), m_look(look), m_queue(queue)
{
    setObjectName(QStringLiteral("transferProgress"));
    setAccessibleName(look.t(QStringLiteral("transferList")));
    m_cards = new QVBoxLayout(this);
    m_cards->setContentsMargins(10, 8, 10, 8);
    m_cards->setSpacing(8);
    // Started only when it is not already running, so a burst of changes calls render once,
    // REFRESH_MS after the first change.
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(REFRESH_MS);
    connect(&m_refresh, &QTimer::timeout, this, &TransferProgressView::render);
    connect(&queue, &TransferQueue::changed, this, [this] {
        if (!m_refresh.isActive())
            m_refresh.start();
    });
    // Clearing every rowsKey makes the next render rebuild all rows, so their translated texts and
    // styles follow the new look.
    connect(&look, &WorkbenchLook::changed, this, [this] {
        restyle();
        for (Card *card : std::as_const(m_byJob))
            card->rowsKey.clear();
        render();
    });
    restyle();
    render();
}

void TransferProgressView::restyle()
{
    const ThemeColors &colors = m_look.colors();
    // Qualified so that it calls the free restyle helper with this widget rather than this member
    // function.
    brivane::client::restyle(
        this,
        QStringLiteral("QFrame#transferProgress { background: %1; border-top: 1px solid %2; }"
                       "QFrame#transferCard { background: transparent; }"
                       "QLabel { color: %3; font-size: %4px; }"
                       "QLabel[role=\"dim\"] { color: %5; font-size: %6px; }"
                       "QLabel[role=\"failure\"] { color: %7; font-size: %6px; }"
                       "QPushButton { color: %3; background: %8; border: 1px solid %2; border-radius: 4px;"
                       " padding: 2px 8px; font-size: %6px; }"
                       "QPushButton:hover { background: %9; }"
                       "QPushButton:focus { border-color: %10; }"
                       "QProgressBar { background: %8; border: none; border-radius: 3px; }"
                       "QProgressBar::chunk { background: %10; border-radius: 3px; }")
            .arg(colors.bgSecondary.color.name(), colors.border.color.name(), colors.text.color.name())
            .arg(m_look.fontSize(-1))
            .arg(colors.textSecondary.color.name())
            .arg(m_look.fontSize(-2))
            .arg(colors.red.color.name(), colors.bgTertiary.color.name(), colors.bgHover.color.name(),
                 colors.accent.color.name()));
}

TransferProgressView::Card *TransferProgressView::cardFor(int jobId)
{
    // Returns the existing card for the job, or builds one, adds it to the layout and registers it
    // under jobId.
    if (Card *existing = m_byJob.value(jobId))
        return existing;
    auto *card = new Card;
    card->jobId = jobId;
    card->frame = new QFrame(this);
    card->frame->setObjectName(QStringLiteral("transferCard"));
    auto *column = new QVBoxLayout(card->frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    card->title = new QLabel(card->frame);
    card->title->setObjectName(QStringLiteral("transferTitle"));
    card->percent = new QLabel(card->frame);
    card->percent->setObjectName(QStringLiteral("transferPercent"));
    card->cancel = smallButton(QStringLiteral("transferCancel"), card->frame);
    card->close = smallButton(QStringLiteral("transferClose"), card->frame);
    head->addWidget(card->title, 1);
    head->addWidget(card->percent);
    head->addWidget(card->cancel);
    head->addWidget(card->close);
    card->bar = new QProgressBar(card->frame);
    card->bar->setObjectName(QStringLiteral("transferBar"));
    card->bar->setTextVisible(false);
    card->bar->setFixedHeight(6);
    card->bar->setRange(0, 100);
    card->status = new QLabel(card->frame);
    card->status->setObjectName(QStringLiteral("transferStatus"));
    card->status->setWordWrap(true);
    card->status->setTextFormat(Qt::PlainText);
    card->rate = new QLabel(card->frame);
    card->rate->setObjectName(QStringLiteral("transferRate"));
    card->rate->setProperty("role", QStringLiteral("dim"));
    card->rows = new QWidget(card->frame);
    auto *rows = new QVBoxLayout(card->rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    column->addLayout(head);
    column->addWidget(card->bar);
    column->addWidget(card->status);
    column->addWidget(card->rate);
    column->addWidget(card->rows);
    // The buttons capture the job id, not the card, so a click never reaches a deleted Card.
    connect(card->cancel, &QPushButton::clicked, this, [this, jobId] { m_queue.cancelJob(jobId); });
    connect(card->close, &QPushButton::clicked, this, [this, jobId] { m_queue.dismiss(jobId); });
    m_cards->addWidget(card->frame);
    m_byJob.insert(jobId, card);
    return card;
}

void TransferProgressView::render()
{
    // Stopping the timer means a direct call is not followed by a second, redundant draw when the
    // timer fires.
    m_refresh.stop();
    QSet<int> live;
    for (const TransferJob &job : m_queue.jobs()) {
        live.insert(job.id);
        renderCard(*cardFor(job.id));
    }
    for (auto it = m_byJob.begin(); it != m_byJob.end();) {
        if (live.contains(it.key())) {
            ++it;
            continue;
        }
        // Deleting the frame removes its widgets and their connections; the Card itself is deleted
        // separately.
        delete it.value()->frame;
        delete it.value();
        it = m_byJob.erase(it);
    }
    // The view hides itself when no job is left to show.
    setVisible(!m_byJob.isEmpty());
}

void TransferProgressView::renderCard(Card &card)
{
    // The job is used without a null check; render calls this only for ids it has just read from
    // jobs().
    const TransferJob *job = m_queue.job(card.jobId);
    const TransferSummary summary = m_queue.summary(card.jobId);
    const TransferTexts texts = transferTexts(*job, summary, m_look);
    card.title->setText(texts.title);
    card.percent->setText(QString::number(texts.percent) + QLatin1Char('%'));
    card.bar->setValue(texts.percent);
    card.bar->setAccessibleName(texts.title);
    card.status->setText(texts.status);
    // The failure role is set only once the job has finished with at least one failed file. polish
    // applies the style sheet again, because changing a property alone does not restyle the label.
    card.status->setProperty("role",
                             summary.failed > 0 && summary.finished ? QStringLiteral("failure") : QString());
    card.status->style()->polish(card.status);
    card.rate->setText(texts.rate);
    card.rate->setVisible(!texts.rate.isEmpty());
    card.cancel->setText(m_look.t(QStringLiteral("cancel")));
    card.cancel->setAccessibleName(m_look.t(QStringLiteral("transferCancelJob")));
    // Cancel shows while the job runs, and close replaces it once the job has finished.
    card.cancel->setVisible(!summary.finished);
    card.close->setText(m_look.t(QStringLiteral("transferClose")));
    card.close->setAccessibleName(m_look.t(QStringLiteral("transferClose")));
    card.close->setVisible(summary.finished);
    rebuildRows(card);
}

void TransferProgressView::rebuildRows(Card &card)
{
    const TransferJob *job = m_queue.job(card.jobId);
    QString key;
    // Example: item 7 running and item 9 failed give "7:a;9:b;", where a and b are their status
    // numbers.
    for (int id : job->items) {
        const TransferItem *item = m_queue.item(id);
        if (item && (item->status == TransferStatus::Running || item->status == TransferStatus::Failed))
            key += QStringLiteral("%1:%2;").arg(id).arg(int(item->status));
    }
    // Same files in the same states: only the percent texts change, so the row widgets and any
    // focus on them are kept.
    if (key == card.rowsKey) {
        for (auto it = card.rowProgress.cbegin(); it != card.rowProgress.cend(); ++it)
            if (const TransferItem *item = m_queue.item(it.key()))
                it.value()->setText(percentOf(*item));
        return;
    }
    card.rowsKey = key;
    card.rowProgress.clear();
    auto *layout = static_cast<QVBoxLayout *>(card.rows->layout());
    // Every old row is taken out of the layout and deleted together with its layout item.
    while (QLayoutItem *old = layout->takeAt(0)) {
        // Buttons act on the queue, which answers through the refresh timer: no row is deleted while its
        // own click is being handled.
        delete old->widget();
        delete old;
    }
    for (int id : job->items) {
        const TransferItem *item = m_queue.item(id);
        // Rows are built only for running and failed files, matching the key above.
        if (!item || (item->status != TransferStatus::Running && item->status != TransferStatus::Failed))
            continue;
        auto *row = new QWidget(card.rows);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(8, 0, 0, 0);
        line->setSpacing(6);
        const MessageParams file {{QStringLiteral("file"), item->name}};
        if (item->status == TransferStatus::Running) {
            auto *name = new QLabel(item->name, row);
            name->setProperty("role", QStringLiteral("dim"));
            name->setTextFormat(Qt::PlainText);
            auto *progress = new QLabel(percentOf(*item), row);
            progress->setProperty("role", QStringLiteral("dim"));
            card.rowProgress.insert(id, progress);
            QPushButton *cancel = smallButton(QStringLiteral("transferCancelFile"), row);
            cancel->setText(QStringLiteral("×"));
            cancel->setAccessibleName(m_look.t(QStringLiteral("transferCancelFile"), file));
            cancel->setToolTip(cancel->accessibleName());
            // A running row cancels just its own file through the queue.
            connect(cancel, &QPushButton::clicked, this, [this, id] { m_queue.cancel(id); });
            line->addWidget(name, 1);
            line->addWidget(progress);
            line->addWidget(cancel);
        } else {
            auto *reason = new QLabel(
                m_look.t(QStringLiteral("transferFailure"),
                         {{QStringLiteral("file"), item->name}, {QStringLiteral("error"), item->error}}),
                row);
            reason->setObjectName(QStringLiteral("transferFailure"));
            reason->setProperty("role", QStringLiteral("failure"));
            reason->setTextFormat(Qt::PlainText);
            reason->setWordWrap(true);
            QPushButton *retry = smallButton(QStringLiteral("transferRetryFile"), row);
            retry->setText(m_look.t(QStringLiteral("transferRetry")));
            retry->setAccessibleName(m_look.t(QStringLiteral("transferRetryFile"), file));
            connect(retry, &QPushButton::clicked, this, [this, id] { m_queue.retry(id); });
            line->addWidget(reason, 1);
            // Aligned to the top, so the button stays level with the first line when the failure
            // text wraps.
            line->addWidget(retry, 0, Qt::AlignTop);
        }
        layout->addWidget(row);
    }
    // The rows area is hidden when no file is running or failed.
    card.rows->setVisible(!card.rowsKey.isEmpty());
}

} // namespace brivane::client
