/*
 * Builds the host monitor side panel: a header with a title, a connection subtitle and refresh and
 * close buttons, and a scrolling body with a notice, an error, the snapshot time, a host block,
 * three gauges and a process table. The panel owns the MonitorSource and the MonitorStore built on
 * it. The store's changed signal drives render, which decides what is visible and passes any
 * snapshot to renderSnapshot. A change of the WorkbenchLook re-runs retranslate, restyleAll and
 * render in that order. Showing the panel starts the store and hiding it stops it.
 */
#include "panel/MonitorPanel.h"

#include "i18n/LanguageStore.h"
#include "panel/MonitorGauge.h"
#include "panel/RefreshButton.h"
#include "snapshot/MonitorFormat.h"
#include "store/MonitorSource.h"
#include "theme/ThemePalettes.h"
#include "widgets/IconButton.h"
#include "widgets/WorkbenchLook.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

namespace brivane::client {

namespace {

// Picks the subtitle's name for a connection: the trimmed name, else the trimmed username, else
// "SSH". A record with name "  " and username "root" gives "root".
QString displayName(const ConnectionRecord &record)
{
    if (const QString name = record.name.trimmed(); !name.isEmpty())
        return name;
    if (const QString user = record.username.trimmed(); !user.isEmpty())
        return user;
    return QStringLiteral("SSH");
}

// Word-wrapped, mouse-selectable label for the notice and the error, whose text can run longer
// than the fixed panel width.
QLabel *wrappingLabel(const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Column order of the process table. ColumnCount is the number of columns and must stay last, and
// renderSnapshot and retranslate build each row's cells and headers in this order.
enum ProcessColumn { Pid, Command, Cpu, Memory, ColumnCount };

} // namespace

// Members are initialised in declaration order, and m_source is declared before m_store, so the
// store is built from a source that has already been moved in. Reordering those declarations would
// hand the store an empty pointer.
MonitorPanel::MonitorPanel(MonitorPanelContext context, std::unique_ptr<MonitorSource> source,
                           std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), m_source(std::move(source)),
      m_store(new MonitorStore(*m_source, context.connections, context.language, context.options, this)),
      m_look(new WorkbenchLook(context.language, context.themes, context.settings, this)),
      m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("monitorPanel"));
    setAccessibleName(QStringLiteral("monitorPanel"));
    setAttribute(Qt::WA_StyledBackground);
    // The fixed WIDTH of 320 px means labels below must wrap, elide or be cut rather than widen
    // the panel.
    setFixedWidth(WIDTH);

    // Header
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("monitorHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    m_title = new QLabel(header);
    m_title->setObjectName(QStringLiteral("monitorTitle"));
    m_subtitle = new QLabel(header);
    m_subtitle->setObjectName(QStringLiteral("monitorSubtitle"));
    // An ignored width lets a long subtitle be cut rather than push the buttons out; render copies
    // the full text into its tooltip.
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_refresh = new RefreshButton(*m_look, header);
    m_refresh->setObjectName(QStringLiteral("monitorRefresh"));
    m_close = new IconButton(*m_look, Glyph::Close, header);
    m_close->setObjectName(QStringLiteral("monitorClose"));
    m_close->setBoxSize(28, 14);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 10, 8, 10);
    headerRow->setSpacing(4);
    headerRow->addLayout(titles, 1);
    headerRow->addWidget(m_refresh, 0, Qt::AlignTop);
    headerRow->addWidget(m_close, 0, Qt::AlignTop);

    // Body
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("monitorScroll"));
    // widgetResizable makes the body follow the viewport width, and with the horizontal bar off,
    // wide content has to fit that width.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The body starts without a parent; setWidget at the end hands it to the scroll area.
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("monitorBody"));
    m_notice = wrappingLabel(QStringLiteral("monitorNotice"), body);
    m_error = wrappingLabel(QStringLiteral("monitorError"), body);
    m_error->setAccessibleName(QStringLiteral("monitorError"));
    m_takenAt = new QLabel(body);
    m_takenAt->setObjectName(QStringLiteral("monitorTakenAt"));

    m_figures = new QWidget(body);
    m_hostBlock = new QWidget(m_figures);
    m_hostBlock->setObjectName(QStringLiteral("monitorHostBlock"));
    m_hostBlock->setAttribute(Qt::WA_StyledBackground);
    m_hostname = new QLabel(m_hostBlock);
    m_hostname->setObjectName(QStringLiteral("monitorHostname"));
    m_hostname->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_os = new QLabel(m_hostBlock);
    m_os->setObjectName(QStringLiteral("monitorOs"));
    // An ignored width keeps a long OS string from widening the host block; the full text is kept
    // in the tooltip by renderSnapshot.
    m_os->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_uptime = new QLabel(m_hostBlock);
    m_uptime->setObjectName(QStringLiteral("monitorUptime"));
    m_load = new QLabel(m_hostBlock);
    m_load->setObjectName(QStringLiteral("monitorLoad"));
    auto *hostColumn = new QVBoxLayout(m_hostBlock);
    hostColumn->setContentsMargins(12, 10, 12, 10);
    hostColumn->setSpacing(3);
    for (QLabel *label : {m_hostname, m_os, m_uptime, m_load})
        hostColumn->addWidget(label);

    m_cpu = new MonitorGauge(*m_look, QStringLiteral("monitorCpu"), m_figures);
    m_memory = new MonitorGauge(*m_look, QStringLiteral("monitorMemory"), m_figures);
    m_disk = new MonitorGauge(*m_look, QStringLiteral("monitorDisk"), m_figures);

    m_processesTitle = new QLabel(m_figures);
    m_processesTitle->setObjectName(QStringLiteral("monitorProcessesTitle"));
    // The table starts with no rows; renderSnapshot sets the row count from each snapshot.
    m_processes = new QTableWidget(0, ColumnCount, m_figures);
    m_processes->setObjectName(QStringLiteral("monitorProcesses"));
    m_processes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_processes->setSelectionMode(QAbstractItemView::NoSelection);
    // Rows cannot be edited or selected, but tab focus still lets keyboard users reach the table.
    m_processes->setFocusPolicy(Qt::TabFocus);
    m_processes->setShowGrid(false);
    m_processes->setWordWrap(false);
    m_processes->setTextElideMode(Qt::ElideRight);
    m_processes->verticalHeader()->hide();
    // Both scroll bars are off because renderSnapshot fixes the table's height to fit every row,
    // so only the outer scroll area scrolls.
    m_processes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_processes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The command column takes the remaining width and is elided; the PID, CPU and memory columns
    // size to their contents.
    m_processes->horizontalHeader()->setSectionResizeMode(Command, QHeaderView::Stretch);
    for (int column : {Pid, Cpu, Memory})
        m_processes->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    m_processes->horizontalHeader()->setHighlightSections(false);
    m_noProcesses = new QLabel(m_figures);
    m_noProcesses->setObjectName(QStringLiteral("monitorNoProcesses"));

    auto *figures = new QVBoxLayout(m_figures);
    figures->setContentsMargins(0, 0, 0, 0);
    figures->setSpacing(10);
    figures->addWidget(m_hostBlock);
    figures->addWidget(m_cpu);
    figures->addWidget(m_memory);
    figures->addWidget(m_disk);
    figures->addSpacing(4);
    figures->addWidget(m_processesTitle);
    figures->addWidget(m_processes);
    figures->addWidget(m_noProcesses);

    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(12, 12, 12, 12);
    bodyColumn->setSpacing(10);
    bodyColumn->addWidget(m_notice);
    bodyColumn->addWidget(m_error);
    bodyColumn->addWidget(m_takenAt);
    bodyColumn->addWidget(m_figures);
    // The stretch keeps the content at the top when it is shorter than the viewport.
    bodyColumn->addStretch(1);
    m_scroll->setWidget(body);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(m_scroll, 1);

    // Refresh goes straight to the store; render disables the button while a load runs or when
    // there is no connection.
    connect(m_refresh, &QAbstractButton::clicked, m_store, &MonitorStore::refresh);
    // onClose may be an empty function, hence the check before calling it.
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    connect(m_store, &MonitorStore::changed, this, &MonitorPanel::render);
    // Texts are renewed before render, because render and renderSnapshot fill labels through the
    // look's translations and read its colours for the gauges.
    connect(m_look, &WorkbenchLook::changed, this, [this] {
        retranslate();
        restyleAll();
        render();
    });
    // The same sequence runs once here, so the panel is complete before it is first shown.
    retranslate();
    restyleAll();
    render();
}

// Members such as m_source are destroyed right after this body, while Qt children are deleted
// later by the QWidget base. Deleting the store explicitly here ends it while the source it was
// built from still exists.
MonitorPanel::~MonitorPanel()
{
    // The store answers to the source; it goes first.
    delete m_store;
}

// The base handler runs first, then the store starts; hideEvent stops it, so start and stop
// alternate as the panel is shown and hidden.
void MonitorPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_store->start();
}

void MonitorPanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_store->stop();
}

void MonitorPanel::retranslate()
{
    // Keys are Latin-1 literals turned into QString for the look's translator.
    const auto t = [this](const char *key) { return m_look->t(QString::fromLatin1(key)); };
    m_title->setText(t("serviceMonitor"));
    m_refresh->setToolTip(t("serviceMonitorRefresh"));
    // The button shows only a glyph, so its accessible name reuses the translated tooltip.
    m_refresh->setAccessibleName(m_refresh->toolTip());
    m_close->setToolTipText(t("serviceMonitorClose"));
    m_processesTitle->setText(t("serviceMonitorTopProcesses"));
    // "PID" and "CPU" stay untranslated; the four headers must follow the ProcessColumn order.
    m_processes->setHorizontalHeaderLabels({QStringLiteral("PID"), t("serviceMonitorCommand"),
                                            QStringLiteral("CPU"), t("serviceMonitorMemory")});
    m_processes->setAccessibleName(m_processesTitle->text());
    m_noProcesses->setText(t("serviceMonitorNoProcesses"));
}

void MonitorPanel::render()
{
    const auto t = [this](const char *key, const MessageParams &params = {}) {
        return m_look->t(QString::fromLatin1(key), params);
    };
    const MonitorStore::State &state = m_store->state();
    const std::optional<ConnectionRecord> &connection = state.connection;

    // With a connection named "web", user "deploy" and port 22, the subtitle reads "web · deploy ·
    // SSH 22"; without one it shows the translated no-host text.
    m_subtitle->setText(connection ? QStringLiteral("%1 · %2 · SSH %3")
                                         .arg(displayName(*connection), connection->username)
                                         .arg(connection->port)
                                   : t("serviceMonitorNoHost"));
    m_subtitle->setToolTip(m_subtitle->text());
    // Refresh is offered only with a connection and while no load is running; the arrow spins for
    // the length of a load.
    m_refresh->setEnabled(connection && !state.loading);
    m_refresh->setSpinning(state.loading);

    // A missing connection takes precedence over a disconnected one. With both a connection and a
    // live link the text is left as it was, but the next statement hides it.
    if (!connection)
        m_notice->setText(t("serviceMonitorSelectHost"));
    else if (!m_store->connected())
        m_notice->setText(t("serviceMonitorDisconnected"));
    m_notice->setVisible(!connection || !m_store->connected());
    m_error->setText(state.error);
    // An empty error string hides the error box.
    m_error->setVisible(!state.error.isEmpty());

    // Figures and time are shown only when there is both a snapshot and a connection; otherwise
    // they are hidden, and their widgets keep the last values they were given.
    const bool shown = state.snapshot && connection;
    m_figures->setVisible(shown);
    m_takenAt->setVisible(shown);
    if (shown)
        renderSnapshot(*state.snapshot, *connection);
}

// Fills every figure widget from one snapshot; render calls it only when both the snapshot and the
// connection are present. Missing fields fall back to "-", to the connection's host or to
// translated text. Labels whose figure is missing get the "not provided" tooltip.
void MonitorPanel::renderSnapshot(const MonitorSnapshot &snapshot, const ConnectionRecord &connection)
{
    namespace format = monitorFormat;
    const auto t = [this](const char *key, const MessageParams &params = {}) {
        return m_look->t(QString::fromLatin1(key), params);
    };
    const QString notProvided = t("serviceMonitorNotProvided");
    const auto orMissing = [](const std::optional<QString> &text) { return text.value_or(format::MISSING); };
    // The tooltip is also cleared when the figure is present, so a tooltip from an earlier
    // snapshot does not linger.
    const auto markMissing = [&](QLabel *label, bool missing) {
        label->setToolTip(missing ? notProvided : QString());
    };

    // The time is written as 24-hour HH:mm:ss and passed as the "time" parameter of the translated
    // text.
    m_takenAt->setText(
        t("serviceMonitorTakenAt",
          {{QStringLiteral("time"),
            QLocale::system().toString(snapshot.takenAt.time(), QStringLiteral("HH:mm:ss"))}}));
    // Without a hostname from the host, the connection's own host address is shown.
    m_hostname->setText(snapshot.hostname.value_or(connection.host));
    m_os->setText(snapshot.os.value_or(t("serviceMonitorUnknownLinux")));
    // The label falls back to a translated "unknown Linux" text while the tooltip falls back to
    // "not provided", so the tooltip tells whether the OS was really reported.
    m_os->setToolTip(snapshot.os.value_or(notProvided));
    m_uptime->setText(orMissing(snapshot.uptime));
    markMissing(m_uptime, !snapshot.uptime);
    const QString load = t("serviceMonitorLoad") + QStringLiteral(": ") + orMissing(snapshot.loadAverage);
    m_load->setText(load);
    markMissing(m_load, !snapshot.loadAverage);

    const ThemeColors &colors = m_look->colors();
    // Four cores gives "4 " followed by the translated core word; with no core count the value is
    // "-".
    const QString cores = snapshot.cpuCores
        ? QString::number(*snapshot.cpuCores) + QLatin1Char(' ') + t("serviceMonitorCore")
        : format::MISSING;
    // The CPU card has no percentage: a fill of 0 and gaugeColor(std::nullopt) give an empty, dim
    // bar, and the load average goes in the detail.
    m_cpu->setContent({QStringLiteral("CPU"), cores,
                       t("serviceMonitorLoad") + QLatin1Char(' ') + orMissing(snapshot.loadAverage), 0,
                       format::gaugeColor(std::nullopt, colors)});

    // A gauge the host gave no figure for says so instead of showing an empty bar as 0 %.
    const auto detailOr = [&](std::optional<double> percent, const QString &detail) {
        return percent ? detail : notProvided;
    };
    // Used 1536, total 4096 and available 2560 MB read "1.5 GB / 4.0 GB · " followed by the
    // available word and "2.5 GB".
    const QString memoryDetail = format::memory(snapshot.memoryUsedMb) + QStringLiteral(" / ") +
        format::memory(snapshot.memoryTotalMb) + QStringLiteral(" · ") + t("serviceMonitorAvailable") +
        QLatin1Char(' ') + format::memory(snapshot.memoryAvailableMb);
    // A used percentage of 37.5 gives the value "38%", a fill of 37.5 and the accent colour.
    m_memory->setContent({t("serviceMonitorMemory"), format::percent(snapshot.memoryUsedPercent),
                          detailOr(snapshot.memoryUsedPercent, memoryDetail),
                          format::gaugeFill(snapshot.memoryUsedPercent),
                          format::gaugeColor(snapshot.memoryUsedPercent, colors)});
    const QString diskDetail = format::disk(snapshot.diskUsedGb) + QStringLiteral(" / ") +
        format::disk(snapshot.diskTotalGb) + QStringLiteral(" · ") + t("serviceMonitorFree") +
        QLatin1Char(' ') + format::disk(snapshot.diskAvailableGb);
    // Without a mount point from the host, the disk label names "/".
    m_disk->setContent(
        {t("serviceMonitorDisk") + QLatin1Char(' ') + snapshot.diskMount.value_or(QStringLiteral("/")),
         format::percent(snapshot.diskUsedPercent), detailOr(snapshot.diskUsedPercent, diskDetail),
         format::gaugeFill(snapshot.diskUsedPercent), format::gaugeColor(snapshot.diskUsedPercent, colors)});

    // setRowCount drops rows left from a longer earlier snapshot, and every remaining cell then
    // gets a new item.
    m_processes->setRowCount(int(snapshot.topProcesses.size()));
    for (int row = 0; row < snapshot.topProcesses.size(); ++row) {
        const MonitorProcess &process = snapshot.topProcesses[row];
        const QStringList cells {QString::number(process.pid), process.command,
                                 format::processPercent(process.cpuPercent),
                                 format::processPercent(process.memoryPercent)};
        for (int column = 0; column < ColumnCount; ++column) {
            auto *item = new QTableWidgetItem(cells[column]);
            // Numbers are right-aligned; the command is elided in its stretched column, so its
            // full text goes in a tooltip.
            if (column != Command)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            else
                item->setToolTip(process.command);
            m_processes->setItem(row, column, item);
        }
    }
    // An empty process list swaps the table for the "no processes" label.
    const bool anyProcess = !snapshot.topProcesses.isEmpty();
    m_processes->setVisible(anyProcess);
    m_noProcesses->setVisible(!anyProcess);
    if (anyProcess) {
        m_processes->resizeRowsToContents();
        // The height is the header's hint plus 2 px for the 1 px border above and below set in
        // restyleAll, plus every row's height after fitting rows to their text. A 24 px header and
        // five 20 px rows give 126 px, so all rows show without the table scrolling.
        int height = m_processes->horizontalHeader()->sizeHint().height() + 2;
        for (int row = 0; row < m_processes->rowCount(); ++row)
            height += m_processes->rowHeight(row);
        m_processes->setFixedHeight(height);
    }
}

// Rebuilds every style sheet of the panel from the look's current colours and font sizes; it runs
// at construction and after each look change.
void MonitorPanel::restyleAll()
{
    const ThemeColors &c = m_look->colors();
    restyle(this,
            QStringLiteral("#monitorPanel { background: %1; border-left: 1px solid %2; }")
                .arg(c.bgSecondary.qss(), c.border.qss()));
    restyle(m_scroll,
            QStringLiteral("QScrollArea, #monitorBody { background: %1; }").arg(c.bgSecondary.qss()));
    // The header is looked up by object name because no member keeps a pointer to it.
    restyle(findChild<QWidget *>(QStringLiteral("monitorHeader")),
            QStringLiteral("#monitorHeader { background: %1; border-bottom: 1px solid %2; }")
                .arg(c.bgSecondary.qss(), c.border.qss()));
    restyle(m_title,
            QStringLiteral("color: %1; font-weight: 600; font-size: %2px;")
                .arg(c.text.qss())
                .arg(m_look->fontSize(0)));
    // One dim style is shared by the subtitle, the snapshot time and the "no processes" label.
    const QString dim =
        QStringLiteral("color: %1; font-size: %2px;").arg(c.textDim.qss()).arg(m_look->fontSize(-2));
    restyle(m_subtitle, dim);
    restyle(m_takenAt, dim);
    restyle(m_notice,
            QStringLiteral("color: %1; font-size: %2px; background: %3; border-radius: 6px; padding: 8px;")
                .arg(c.textSecondary.qss())
                .arg(m_look->fontSize(-1))
                .arg(c.bgTertiary.qss()));
    // %1 fills both the text and the border red. The background is the red from withOpacity(0x18),
    // written as #AARRGGBB so the alpha survives in the sheet.
    restyle(m_error,
            QStringLiteral("color: %1; background: %2; border: 1px solid %1; border-radius: 6px; "
                           "padding: 8px; font-size: %3px;")
                .arg(c.red.qss())
                .arg(QColor(c.red.withOpacity(0x18)).name(QColor::HexArgb))
                .arg(m_look->fontSize(-1)));
    restyle(m_hostBlock,
            QStringLiteral("#monitorHostBlock { background: %1; border: 1px solid %2; border-radius: 8px; }")
                .arg(c.bgTertiary.qss(), c.border.qss()));
    restyle(m_hostname,
            QStringLiteral("color: %1; font-weight: 600; font-size: %2px;")
                .arg(c.text.qss())
                .arg(m_look->fontSize(0)));
    const QString secondary =
        QStringLiteral("color: %1; font-size: %2px;").arg(c.textSecondary.qss()).arg(m_look->fontSize(-1));
    for (QLabel *label : {m_os, m_uptime, m_load})
        restyle(label, secondary);
    restyle(m_processesTitle,
            QStringLiteral("color: %1; font-weight: 600; font-size: %2px;")
                .arg(c.textSecondary.qss())
                .arg(m_look->fontSize(-1)));
    // The three-argument arg fills %1–%3, then each single arg fills the lowest remaining
    // placeholder: %4, %5 and %6 in turn.
    restyle(m_processes,
            QStringLiteral("QTableWidget { background: %1; color: %2; border: 1px solid %3; "
                           "border-radius: 8px; font-size: %4px; font-family: monospace; }"
                           "QHeaderView::section { background: %1; color: %5; border: none; "
                           "border-bottom: 1px solid %3; padding: 4px 6px; font-size: %6px; }"
                           "QTableWidget::item { padding: 0 4px; }")
                .arg(c.bgTertiary.qss(), c.text.qss(), c.border.qss())
                .arg(m_look->fontSize(-2))
                .arg(c.textDim.qss())
                .arg(m_look->fontSize(-3)));
    restyle(m_noProcesses, dim);
}

} // namespace brivane::client
