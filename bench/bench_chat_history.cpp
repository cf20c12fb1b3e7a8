// The assistant's conversation list with a long history. Prints one JSON line:
//   open_ms          setting 300 messages (half of them answers with code blocks, tables and run steps) on a
//                    fresh view, until the end of the conversation is laid out and painted (median of runs)
//   scroll_step_ms   one scroll step of 120 px from the end to the top, laid out and painted (mean, p99,
//   max);
//                    between steps the event loop runs for the rest of a 16 ms frame, as between wheel events
//   row_build_ms     building and measuring one answer's row (what the list does one at a time when idle)
//   repaint_ms       painting the whole visible list
//   stream_frame_ms  one frame of a streaming answer that grows by 8 tokens per frame: the list update, the
//                    re-render of that message and the paint (mean, p99, max), with how often it rendered
//
//   bench_chat_history [--messages N] [--runs N] [--tokens N]
//
// Run under the offscreen platform: QT_QPA_PLATFORM=offscreen (set by default).
#include "i18n/LanguageStore.h"
#include "profile/BuildSettings.h"
#include "profile/RuntimeProfile.h"
#include "storage/MemoryKeyValueStorage.h"
#include "theme/AppSettingsStore.h"
#include "theme/AppearanceController.h"
#include "theme/ThemeStore.h"
#include "views/ConversationView.h"
#include "views/MarkdownCache.h"
#include "views/MessageView.h"
#include "widgets/WorkbenchLook.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace brivane::client;

namespace {

struct Options
{
    int messages = 300;
    int runs = 5;
    int tokens = 800;
};

struct Figures
{
    double median = 0;
    double mean = 0;
    double p99 = 0;
    double max = 0;
};

Figures figuresOf(std::vector<double> samples)
{
    Figures figures;
    if (samples.empty())
        return figures;
    std::sort(samples.begin(), samples.end());
    for (double sample : samples)
        figures.mean += sample;
    figures.mean /= double(samples.size());
    figures.median = samples[samples.size() / 2];
    figures.p99 = samples[std::min(samples.size() - 1, size_t(double(samples.size()) * 0.99))];
    figures.max = samples.back();
    return figures;
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

QString answer(int i)
{
    return QStringLiteral("## Finding %1\n\nThe partition `/var` is at **9%1%** because the log of "
                          "*service-%1* grew without "
                          "rotation. See [the runbook](https://docs.example.com/disk/%1).\n\n"
                          "```bash\ndu -xh /var --max-depth=2 | sort -h | tail -20\njournalctl --disk-usage\n"
                          "ls -la /var/log/service-%1/\n```\n\n| Path | Size |\n|---|---|\n| "
                          "/var/log/service-%1 | 3%1 GB |\n"
                          "| /var/cache | 1.2 GB |\n\n1. Rotate the log\n2. Vacuum the journal\n\n"
                          "```\nlogrotate -f /etc/logrotate.d/service-%1\n```\n")
        .arg(i);
}

QList<ChatMessage> history(int count)
{
    QList<ChatMessage> messages;
    for (int i = 0; i < count; ++i) {
        ChatMessage message;
        message.id = QStringLiteral("history_%1").arg(i);
        message.timestamp = 1760000000000 + qint64(i) * 60000;
        if (i % 2 == 0) {
            message.role = QStringLiteral("user");
            message.content = QStringLiteral("Why is the disk of host %1 full? Check /var first.").arg(i);
        } else {
            message.role = QStringLiteral("assistant");
            message.content = answer(i);
            if (i % 4 == 1) {
                RunStep tool;
                tool.stepType = QStringLiteral("tool_call");
                tool.stepIndex = 1;
                tool.toolName = QStringLiteral("executeCommand");
                tool.status = QStringLiteral("success");
                tool.toolResult = QStringLiteral("38G\t/var/log\n1.2G\t/var/cache");
                RunStep result;
                result.stepType = QStringLiteral("result");
                result.stepIndex = 2;
                result.status = QStringLiteral("success");
                result.content = message.content;
                message.steps = {tool, result};
            }
        }
        messages.append(message);
    }
    return messages;
}

Options parse(int argc, char **argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--messages"))
            options.messages = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--runs"))
            options.runs = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--tokens"))
            options.tokens = std::atoi(argv[i + 1]);
    }
    return options;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Options options = parse(argc, argv);

    MemoryKeyValueStorage storage;
    LanguageStore language(storage, true);
    ThemeStore themes(storage);
    AppSettingsStore settings(storage);
    AppearanceController appearance(app, themes, settings);
    WorkbenchLook look(language, themes, settings);
    BuildSettings build;
    build.serverUrl = QStringLiteral("http://127.0.0.1:9");
    build.webUrl = QStringLiteral("http://127.0.0.1:9");
    RuntimeProfile profile(build, storage, nullptr, [](const QUrl &) { return true; });
    const ActionHandler handler = [](const RunStep &, const ActionRequest &, const QString &) {};
    const QList<ChatMessage> messages = history(options.messages);

    // Opening: a fresh view (and a cold Markdown cache) each run.
    std::vector<double> opens;
    for (int run = 0; run < options.runs; ++run) {
        ConversationView view(look, profile, handler);
        view.resize(760, 900);
        view.show();
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        view.setMessages(messages);
        view.viewport()->repaint();
        opens.push_back(msSince(timer));
    }
    std::sort(opens.begin(), opens.end());

    ConversationView view(look, profile, handler);
    view.resize(760, 900);
    view.show();
    view.setMessages(messages);
    QCoreApplication::processEvents();

    // Scrolling from the end to the top.
    std::vector<double> steps;
    QScrollBar *bar = view.verticalScrollBar();
    for (int guard = 0; bar->value() > 0 && guard < 100000; ++guard) {
        QElapsedTimer timer;
        timer.start();
        bar->setValue(bar->value() - 120);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest); // the frame's paint
        steps.push_back(msSince(timer));
        // Wheel events come at most once a frame; the list uses the rest of the frame to build rows ahead.
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 16)
            QCoreApplication::processEvents(QEventLoop::AllEvents, int(16 - idle.elapsed()));
    }
    const int rowsBuilt = view.builtViewCount();

    // Streaming: a new answer at the end grows by 8 tokens per frame.
    view.scrollToEnd();
    QList<ChatMessage> streaming = messages;
    ChatMessage live;
    live.id = QStringLiteral("msg_live");
    live.role = QStringLiteral("assistant");
    live.timestamp = 1770000000000;
    streaming.append(live);
    view.setMessages(streaming);
    QCoreApplication::processEvents();
    const QString full = answer(9999).repeated(4);
    const QStringList tokens = full.split(QLatin1Char(' '));
    const int parsesBefore = view.markdownCache().parseCount();
    std::vector<double> frames;
    int updates = 0;
    for (qsizetype at = 0; at < tokens.size() && updates < options.tokens;) {
        QElapsedTimer timer;
        timer.start();
        for (int k = 0; k < 8 && at < tokens.size(); ++k, ++at, ++updates) {
            streaming.last().content += tokens.at(at) + QLatin1Char(' ');
            view.setMessages(streaming);
        }
        view.flushPendingChanges(); // the frame
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        frames.push_back(msSince(timer));
    }
    const int renders = view.markdownCache().parseCount() - parsesBefore;

    // What one scroll step is made of: building and measuring a row that comes into view, and a repaint.
    MarkdownCache warmCache;
    AssistantViewContext context {look, profile, warmCache, handler};
    std::vector<double> builds;
    for (int i = 1; i < 41; i += 2) {
        warmCache.rendered(messages.at(i).content);
        QElapsedTimer timer;
        timer.start();
        MessageView row(context, messages.at(i), view.viewport());
        row.setRowWidth(728);
        row.ensurePolished();
        row.heightForWidth(728);
        builds.push_back(msSince(timer));
    }
    std::vector<double> paints;
    for (int i = 0; i < 40; ++i) {
        QElapsedTimer timer;
        timer.start();
        view.viewport()->repaint();
        paints.push_back(msSince(timer));
    }
    const Figures rowBuild = figuresOf(builds);
    const Figures paint = figuresOf(paints);

    const Figures scroll = figuresOf(steps);
    const Figures stream = figuresOf(frames);
    std::printf("{\"messages\": %d, \"open_ms\": {\"median\": %.2f, \"max\": %.2f}, "
                "\"scroll_step_ms\": {\"steps\": %zu, \"median\": %.3f, \"mean\": %.3f, \"p99\": %.3f, "
                "\"max\": %.3f}, "
                "\"rows_with_widgets_after_scroll\": %d, "
                "\"stream_frame_ms\": {\"frames\": %zu, \"updates\": %d, \"renders\": %d, \"mean\": %.3f, "
                "\"p99\": %.3f, \"max\": %.3f}, \"row_build_ms\": {\"mean\": %.3f, \"max\": %.3f}, "
                "\"repaint_ms\": {\"mean\": %.3f, \"max\": %.3f}}\n",
                options.messages, opens[opens.size() / 2], opens.back(), steps.size(), scroll.median,
                scroll.mean, scroll.p99, scroll.max, rowsBuilt, frames.size(), updates, renders, stream.mean,
                stream.p99, stream.max, rowBuild.mean, rowBuild.max, paint.mean, paint.max);
    return 0;
}
