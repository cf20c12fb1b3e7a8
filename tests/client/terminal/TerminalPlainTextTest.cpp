// Plain text written straight into the cells — printable ASCII, wide characters, the colour and attribute
// changes between them — must leave exactly what the parser leaves when it places every glyph itself: the
// same cells, styles, wrapped lines, scroll-back, cursor and answers, whatever modes, character sets,
// strings, combining marks and broken sequences come before or between the runs, and wherever the output
// is cut into chunks.
#include "model/TerminalScreen.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace brivane::client;

namespace {

struct Snapshot
{
    QStringList lines;
    std::vector<std::vector<uint64_t>> runStyles;
    std::vector<bool> wrapped;
    QPoint cursor;
    int scrollback = 0;
    QByteArray replies; // what the terminal answered, such as a report of the pen
};

Snapshot snapshot(const TerminalScreen &screen)
{
    Snapshot shot;
    for (int i = 0; i < screen.lineCount(); ++i) {
        TerminalLineText text;
        screen.lineText(i, text);
        shot.lines << text.text;
        std::vector<uint64_t> styles;
        for (const TerminalStyleRun &run : text.runs) {
            styles.push_back(run.length);
            styles.push_back(screen.style(run.style).key());
        }
        shot.runStyles.push_back(std::move(styles));
        shot.wrapped.push_back(text.wrapped);
    }
    shot.cursor = screen.cursor();
    shot.scrollback = screen.scrollbackLines();
    return shot;
}

// Text with wide characters, colour and attribute changes between the glyphs, and now and then what does
// not belong in a plain run: a character that joins the one before it, one of another width, an unusual
// colour sequence.
// Each glyph or sequence is a fragment of its own, so that a failure shrinks to the few that matter.
void addStyledText(QRandomGenerator &random, int columns, QList<QByteArray> &fragments)
{
    static const char *const kWide[] = {
        "\xe4\xb8\xad", "\xe6\x96\x87", "\xe3\x81\x82", "\xed\x95\x9c", "\xea\xb0\x80", "\xef\xbc\xa1",
        "\xe3\x80\x80", "\xf0\x9f\x98\x80", "\xf0\x9f\x9a\x80", "\xe2\x9c\x85", "\xf0\x9f\x8f\xbd",
        "\xf0\xa0\x80\x80", "\xe2\x8c\x9a",
    };
    static const char *const kOther[] = {
        "\xcc\x81", "\xef\xb8\x8f", "\xe2\x80\x8d", "\xe3\x82\x99", "\xc3\xa9", "\xe2\x94\x82",
        "\xef\xbd\xb1", "\xe2\x9a\xa0", "\xe3\x80\xaa", "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9",
    };
    static const char *const kSgr[] = {
        "\x1b[m", "\x1b[0m", "\x1b[1;31m", "\x1b[22m", "\x1b[3m", "\x1b[23m", "\x1b[4m", "\x1b[24m", "\x1b[7m",
        "\x1b[27m", "\x1b[39;49m", "\x1b[38;5;196m", "\x1b[48;5;21m", "\x1b[38;2;1;2;3m", "\x1b[48;2;200;100;0m",
        "\x1b[95;105m", "\x1b[01;34m", "\x1b[0;1;4;7;32;44m", "\x1b[38;5;3;48;2;9;8;7;1m", "\x1b[30;40;97;107m",
        // Left to the parser: empty, unusual or malformed parameters, and attributes it keeps to itself.
        "\x1b[;1m", "\x1b[1;m", "\x1b[38;5m", "\x1b[38;5;300m", "\x1b[38:5:100m", "\x1b[38;2;1;2m", "\x1b[5m",
        "\x1b[9m", "\x1b[21m", "\x1b[4:3m", "\x1b[12m", "\x1b[53m", "\x1b[25;29;10m", "\x1b[?1m", "\x1b[1 m",
        "\x1b[1;2;3;4;5;6;7;8;9;1;2;3;4;5;6;7;8m", "\x1b[38;2;0;0;0;1m", "\x1b[9999999m",
    };
    const int length = int(random.bounded(1, columns * 2 + 10));
    for (int i = 0; i < length; ++i) {
        const int pick = int(random.bounded(100));
        if (pick < 45)
            fragments << QByteArray(1, char(random.bounded(0x20, 0x7f)));
        else if (pick < 70)
            fragments << kWide[random.bounded(int(std::size(kWide)))];
        else if (pick < 95)
            fragments << kSgr[random.bounded(int(std::size(kSgr)))];
        else
            fragments << kOther[random.bounded(int(std::size(kOther)))];
    }
}

// Fragments a program may write, chosen for what can make a plain run land elsewhere or differently.
// Broken UTF-8 is left to the targeted cases below: where libvterm shows it depends on where its input is
// cut, so two screens fed the same bytes in different pieces need not agree about it.
void addFragment(QRandomGenerator &random, int columns, QList<QByteArray> &fragments)
{
    static const char *const kSequences[] = {
        "\r\n", "\r", "\n", "\t", "\b", "\x1b[4h", "\x1b[4l", "\x1b[?69h", "\x1b[5;30s", "\x1b[?69l",
        "\x1b(0", "\x1b(B", "\x1b)0", "\x0e", "\x0f", "\x1b(A", "\x1bN", "\x1bO", "\x1bn", "\x1bo",
        "\x1b" "7", "\x1b" "8", "\x1b[s", "\x1b[u", "\x1b[?1049h", "\x1b[?1049l", "\x1b[?1048h",
        "\x1b[?1048l", "\x1b#6", "\x1b#3", "\x1b#5", "\x1b" "c", "\x1b[!p", "\x1b]0;title\x07",
        "\x1b]2;title with [text\x1b\\", "\x1bPq#0;2;0;0;0abc\x1b\\", "\x1b]0;broken\x1b[31m",
        "\x1b_app\x07", "\x1b[31m", "\x1b[1;4;38;2;10;20;30m", "\x1b[0m", "\x1b[7m", "\x1b[2J",
        "\x1b[K", "\x1b[1K", "\x1b[3;5H", "\x1b[H", "\x1b[10C", "\x1b[5D", "\x1b[2@", "\x1b[3P",
        "\x1b[2;4r", "\x1b[r", "\x1b[?7l", "\x1b[?7h", "\x1b[?6h", "\x1b[?6l", "\x1b[L", "\x1b[M",
        "\x1b[S", "\x1b[T", "\x18", "\x1a", "\x7f", "\x1b[12;", "\x1b[?", "\x1b(", "\x1b",
        "\xe4\xb8\xad", "\xcc\x81", "e\xcc\x81", "\xf0\x9f\x98\x80", "\xe2\x9c\x85\xef\xb8\x8f", "\x1b[3 q", "\x1b[>c", "\x1b[6n", "\x1b[?2004h",
        "\x1b[20h", "\x1b[20l", "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;4h",
        "\x1b([4h", "\x1b#]0;t\x07", "\x1b(Pq\x1b\\", "\x1b_", "\x1b^", "\x1bX", "\x1b[5b", "\x1b[?;?4h",
        "\x1bP$qm\x1b\\", "\x1b[X", "\x1b[4X", "\x1b[J", "\x1b[2K",
    };
    const int pick = int(random.bounded(100));
    if (pick < 15) {
        addStyledText(random, columns, fragments);
        return;
    }
    if (pick < 45) {
        // Plain text of any length, from a few characters to more than a row.
        const int length = int(random.bounded(1, columns * 2 + 10));
        QByteArray text;
        for (int i = 0; i < length; ++i)
            text += char(random.bounded(0x20, 0x7f));
        fragments << text;
        return;
    }
    fragments << kSequences[random.bounded(int(std::size(kSequences)))];
}

bool operator==(const Snapshot &a, const Snapshot &b)
{
    return a.lines == b.lines && a.runStyles == b.runStyles && a.wrapped == b.wrapped && a.cursor == b.cursor &&
        a.scrollback == b.scrollback && a.replies == b.replies;
}

// Feeds the stream, cut where `cuts` says, to a screen with the shortcut and one without.
bool sameResult(const QList<QByteArray> &fragments, int rows, int columns, const QList<int> &cuts = {})
{
    TerminalScreen shortcut(rows, columns, 200);
    TerminalScreen parser(rows, columns, 200);
    parser.setPlainTextShortcut(false);
    QByteArray shortcutReplies;
    QByteArray parserReplies;
    shortcut.setOutputHandler([&](QByteArrayView bytes) { shortcutReplies += bytes; });
    parser.setOutputHandler([&](QByteArrayView bytes) { parserReplies += bytes; });
    const QByteArray stream = fragments.join();
    qsizetype at = 0;
    for (int i = 0; at < stream.size(); ++i) {
        const qsizetype chunk = cuts.isEmpty() ? stream.size() : std::min<qsizetype>(cuts[i % cuts.size()], stream.size() - at);
        shortcut.feed(QByteArrayView(stream).sliced(at, chunk));
        parser.feed(QByteArrayView(stream).sliced(at, chunk));
        at += chunk;
    }
    Snapshot shortcutShot = snapshot(shortcut);
    Snapshot parserShot = snapshot(parser);
    shortcutShot.replies = shortcutReplies;
    parserShot.replies = parserReplies;
    return shortcutShot == parserShot;
}

// The fewest fragments that still show a difference, for the failure message.
QString smallestDifference(QList<QByteArray> fragments, int rows, int columns, const QList<int> &cuts)
{
    const QList<int> noCuts = sameResult(fragments, rows, columns) ? cuts : QList<int>();
    for (bool shrunk = true; shrunk;) {
        shrunk = false;
        for (qsizetype i = fragments.size() - 1; i >= 0; --i) {
            QList<QByteArray> fewer = fragments;
            fewer.removeAt(i);
            if (!sameResult(fewer, rows, columns, noCuts)) {
                fragments = fewer;
                shrunk = true;
            }
        }
    }
    return QString::fromLatin1(fragments.join().toPercentEncoding()) +
        QStringLiteral(" (%1x%2, %3)").arg(columns).arg(rows).arg(noCuts.isEmpty() ? "whole" : "cut");
}

} // namespace

TEST(TerminalPlainText, RandomOutputInRandomChunksMatchesTheParsersOwnPlacement)
{
    for (quint32 seed = 1; seed <= 300; ++seed) {
        QRandomGenerator random(seed);
        const int columns = int(random.bounded(10, 90));
        const int rows = int(random.bounded(3, 12));
        QList<QByteArray> fragments;
        for (int i = 0; i < 400; ++i)
            addFragment(random, columns, fragments);
        QList<int> cuts;
        for (int i = 0; i < 50; ++i)
            cuts << int(random.bounded(1, 300));
        if (!sameResult(fragments, rows, columns, cuts))
            ADD_FAILURE() << "seed " << seed << ": " << smallestDifference(fragments, rows, columns, cuts).toStdString();
    }
}

TEST(TerminalPlainText, ModesThatMovePlainTextAreHonoured)
{
    // Each case: what the program set, then a long run of plain text, which must land as the parser
    // places it.
    const QByteArray text = "the quick brown fox jumps over the lazy dog";
    const QList<QByteArray> setups = {
        "\x1b[4h" "0123456789\x1b[1G",          // insert mode pushes the old text right
        "\x1b(0",                               // line drawing in G0
        "\x1b)0\x0e",                           // line drawing shifted in from G1
        "\x1b(0\x1b" "7\x1b(B\x1b" "8",         // a restore over changed character sets
        "\x1b#6",                               // a double-width line
        "\x1b[?69h\x1b[5;20s",                  // left and right margins
        "\x1bN",                                // a single shift
        "\xe4\xb8",                             // half a character
        "\x1b]0;a title that never ends ",      // an unterminated string
        "0123456789\xcc\x81",                   // a combining mark after plain text
        "\x1b[4h\x1b[!p",                       // a soft reset, which may or may not end insert mode
        "\x1b(0\x1b" "c",                       // a full reset back to ASCII
    };
    for (const QByteArray &setup : setups) {
        EXPECT_TRUE(sameResult({setup, text, "\xcc\x81", text}, 6, 30))
            << setup.toPercentEncoding().constData();
    }
}

TEST(TerminalPlainText, PenChangesTakenByTheScreenReachTheParser)
{
    // Each case: runs with colour and attribute changes in them, which the screen takes itself, then what
    // makes the parser use its own pen.
    const QByteArray run = "\x1b[1;31mplain \x1b[38;5;200;48;2;1;2;3mcoloured \x1b[4;7mtext\x1b[24m and more";
    const QList<QByteArray> tails = {
        "\x1b" "7\x1b[0mreset\x1b" "8restored",        // a saved cursor keeps the pen
        "\x1b[s\x1b[m\x1b[u again",
        "\x1bP$qm\x1b\\",                              // a report of the pen
        "\x1b[?1049hon the other screen\x1b[?1049l",
        "\x1b[K\x1b[2L\x1b[3@\x1b[S\x1b[2J",           // blanks in the background colour
        "\xcc\x81",                                    // a mark joining the run's last glyph
    };
    // Blink, strike, double underline and a font come only through the parser; a reset takes them away.
    const QByteArray parserOnly = "\x1b[5;9;21;11m";
    for (const QByteArray &tail : tails) {
        EXPECT_TRUE(sameResult({parserOnly, run, tail, "\x1b[0m", run, parserOnly, tail}, 6, 30))
            << tail.toPercentEncoding().constData();
    }
}

TEST(TerminalPlainText, NarrowScreensWrapEveryFewGlyphs)
{
    for (int columns = 1; columns <= 6; ++columns) {
        QRandomGenerator random {quint32(columns)};
        QList<QByteArray> fragments;
        for (int i = 0; i < 20; ++i)
            addStyledText(random, 40, fragments);
        EXPECT_TRUE(sameResult(fragments, 4, columns)) << smallestDifference(fragments, 4, columns, {}).toStdString();
    }
}
