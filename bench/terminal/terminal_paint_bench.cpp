// Painting while output streams in: a visible TerminalWidget takes MEGABYTES of mixed output (plain
// lines, coloured lines, full-screen redraws) in network-sized chunks, as fast as the event loop lets it.
// Prints one JSON line: frames per second, the worst and the 99th-percentile frame time (the time a
// paint takes), and the longest the event loop was held by one step (a chunk fed, or a frame painted).
//
//   terminal_paint_bench [--mb N] [--cols N] [--rows N] [--chunk BYTES] [--seed N]
//
// Run under the offscreen platform: QT_QPA_PLATFORM=offscreen (set by default).
#include "model/TerminalScreen.h"
#include "view/TerminalWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace brivane::client;

namespace {

struct Options
{
    double megabytes = 100;
    int cols = 120;
    int rows = 40;
    int chunk = 16 * 1024;
    unsigned seed = 7;
};

// A block of the three kinds of output, about `target` bytes.
std::string mixedOutput(std::mt19937 &random, std::size_t target, int cols, int rows)
{
    static const char *words[] = {"drwxr-xr-x", "root", "4096", "Dec", "15", "10:21", "lib", "usr", "share",
                                  "error:", "warning", "ok", "GET /api/v1/items", "200", "13ms", "终端", "日志", "✓"};
    std::string out;
    std::uniform_int_distribution<int> kind(0, 99);
    std::uniform_int_distribution<int> word(0, int(std::size(words)) - 1);
    std::uniform_int_distribution<int> colour(0, 255);
    while (out.size() < target) {
        const int k = kind(random);
        if (k < 55) { // plain
            int width = 0;
            while (width < cols - 20) {
                const std::string w = words[word(random)];
                out += w;
                out += ' ';
                width += int(w.size()) + 1;
            }
            out += "\r\n";
        } else if (k < 97) { // coloured, 256 colours and true colour
            for (int i = 0; i < 8; ++i) {
                out += "\x1b[38;5;" + std::to_string(colour(random)) + "m" + words[word(random)] + " ";
                out += "\x1b[1;48;2;" + std::to_string(colour(random)) + ";" + std::to_string(colour(random)) + ";40m"
                    + words[word(random)] + "\x1b[0m ";
            }
            out += "\r\n";
        } else { // a full-screen redraw, as top or vim do
            out += "\x1b[H\x1b[2J";
            for (int r = 1; r <= rows; ++r) {
                out += "\x1b[" + std::to_string(r) + ";1H\x1b[7m";
                for (int c = 0; c < cols; ++c)
                    out += char('a' + (r + c) % 26);
                out += "\x1b[0m";
            }
        }
    }
    return out;
}

Options parse(int argc, char **argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char *value = argv[i + 1];
        if (name == "--mb")
            options.megabytes = std::atof(value);
        else if (name == "--cols")
            options.cols = std::atoi(value);
        else if (name == "--rows")
            options.rows = std::atoi(value);
        else if (name == "--chunk")
            options.chunk = std::atoi(value);
        else if (name == "--seed")
            options.seed = unsigned(std::atoi(value));
    }
    return options;
}

// Measures how long each paint of the widget takes.
class PaintClock : public QObject
{
public:
    std::vector<double> paintMs;
    QElapsedTimer clock;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            clock.start();
            static_cast<QWidget *>(watched)->removeEventFilter(this);
            QCoreApplication::sendEvent(watched, event);
            static_cast<QWidget *>(watched)->installEventFilter(this);
            paintMs.push_back(double(clock.nsecsElapsed()) / 1e6);
            return true;
        }
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const Options options = parse(argc, argv);

    TerminalScreen screen(options.rows, options.cols);
    TerminalWidget widget(screen);
    widget.setTerminalFont(QStringLiteral("DejaVu Sans Mono"), 13);
    const QSizeF cell = widget.cellSize();
    widget.resize(int(cell.width() * (options.cols + 3)) + 24, int(cell.height() * options.rows) + 12);
    widget.show();
    widget.fit();
    PaintClock paints;
    widget.installEventFilter(&paints);

    std::mt19937 random(options.seed);
    const std::string block = mixedOutput(random, 4 * 1024 * 1024, screen.columns(), screen.rows());
    const std::size_t total = std::size_t(options.megabytes * 1e6);
    std::size_t fed = 0;
    std::size_t offset = 0;
    double worstStepMs = 0;
    QElapsedTimer step;
    QElapsedTimer wall;
    wall.start();

    QTimer feeder;
    feeder.setInterval(0);
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        step.start();
        std::size_t n = std::min<std::size_t>(std::size_t(options.chunk), total - fed);
        n = std::min(n, block.size() - offset);
        screen.feed(QByteArrayView(block.data() + offset, qsizetype(n)));
        fed += n;
        offset = (offset + n) % block.size();
        worstStepMs = std::max(worstStepMs, double(step.nsecsElapsed()) / 1e6);
        if (fed >= total) {
            feeder.stop();
            QTimer::singleShot(50, &app, &QCoreApplication::quit);
        }
    });
    feeder.start();
    app.exec();
    const double seconds = double(wall.nsecsElapsed()) / 1e9;

    std::vector<double> sorted = paints.paintMs;
    std::sort(sorted.begin(), sorted.end());
    const double worstPaint = sorted.empty() ? 0 : sorted.back();
    const double p99 = sorted.empty() ? 0 : sorted[std::size_t(double(sorted.size() - 1) * 0.99)];
    std::printf("{\"bytes\": %zu, \"seconds\": %.3f, \"mb_per_s\": %.1f, \"frames\": %zu, \"fps\": %.1f, "
                "\"worst_frame_ms\": %.2f, \"p99_frame_ms\": %.2f, \"worst_feed_step_ms\": %.2f, "
                "\"worst_loop_block_ms\": %.2f, \"cols\": %d, \"rows\": %d}\n",
                fed, seconds, double(fed) / 1e6 / seconds, sorted.size(), double(sorted.size()) / seconds,
                worstPaint, p99, worstStepMs, std::max(worstPaint, worstStepMs), screen.columns(), screen.rows());
    return 0;
}
