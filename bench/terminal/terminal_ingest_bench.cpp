// Feeds files through the terminal model exactly as the terminal widget's model sees output — parser,
// state callbacks, screen rows, scroll-back, damage — without painting, and prints one JSON line per file.
//
//   terminal_ingest_bench [--cols N] [--rows N] [--chunk BYTES] FILE...
#include "model/TerminalScreen.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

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

        // Keys in the documented order; the file name goes through the JSON writer for its escaping.
        const QByteArray name =
            QJsonDocument(QJsonArray {path}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        std::printf("{\"file\":%s,\"bytes\":%lld,\"seconds\":%.6f,\"mb_per_s\":%.3f,\"scrollback_lines\":%d,"
                    "\"model_bytes\":%zu}\n",
                    name.constData(), static_cast<long long>(bytes.size()), seconds,
                    seconds > 0 ? double(bytes.size()) / 1e6 / seconds : 0.0, screen.scrollbackLines(),
                    screen.modelBytes());
        std::fflush(stdout);
    }
    return 0;
}
