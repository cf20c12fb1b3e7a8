// Feeds files through the terminal model exactly as the terminal widget's model sees output — parser,
// state callbacks, screen rows, scroll-back, damage — without painting, and prints one JSON line per file.
//
//   terminal_ingest_bench [--cols N] [--rows N] [--chunk BYTES] FILE...
#include "model/TerminalScreen.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using brivane::client::TerminalScreen;

namespace {

int usage()
{
    std::fprintf(stderr, "usage: terminal_ingest_bench [--cols N] [--rows N] [--chunk BYTES] FILE...\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    int columns = 120;
    int rows = 40;
    // Output reaches the model in pieces as the stream delivers them.
    qsizetype chunk = 64 * 1024;
    std::vector<QString> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--cols" || arg == "--rows" || arg == "--chunk") && i + 1 < argc) {
            const int value = std::atoi(argv[++i]);
            if (value <= 0)
                return usage();
            if (arg == "--cols")
                columns = value;
            else if (arg == "--rows")
                rows = value;
            else
                chunk = value;
        } else if (arg.starts_with("--")) {
            return usage();
        } else {
            files.push_back(QString::fromLocal8Bit(argv[i]));
        }
    }
    if (files.empty())
        return usage();

    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            return 1;
        }
        const QByteArray bytes = file.readAll();

        TerminalScreen screen(rows, columns);
        qsizetype answered = 0;
        screen.setOutputHandler([&](QByteArrayView reply) { answered += reply.size(); });
        std::vector<uint8_t> damage;

        QElapsedTimer timer;
        timer.start();
        for (qsizetype at = 0; at < bytes.size(); at += chunk) {
            screen.feed(QByteArrayView(bytes).sliced(at, std::min(chunk, bytes.size() - at)));
            screen.takeDamage(damage);
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;

        QJsonObject line {
            {"file", path},
            {"bytes", double(bytes.size())},
            {"seconds", seconds},
            {"mb_per_s", seconds > 0 ? double(bytes.size()) / 1e6 / seconds : 0.0},
            {"scrollback_lines", screen.scrollbackLines()},
            {"model_bytes", double(screen.modelBytes())},
        };
        std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
    }
    return 0;
}
