// The terminal model fed with real escape sequences: colours, wide characters, the alternate screen, the
// scroll-back ring, resizing, and the bytes keys, pastes and mouse clicks turn into.
#include "model/TerminalScreen.h"

#include <QRandomGenerator>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace brivane::client;

namespace {

// Wraps a TerminalScreen and collects every byte the screen writes back through its output handler
// into `sent`. Tests then read answers to queries, key bytes, pastes and mouse reports with
// take().
struct Terminal
{
    // The handler appends to `sent`, which exists before the body runs, so replies written during
    // any later feed land there.
    explicit Terminal(int rows = 5, int columns = 20, int limit = 1000) : screen(rows, columns, limit)
    {
        screen.setOutputHandler([this](QByteArrayView bytes) { sent += bytes.toByteArray(); });
    }
    void feed(const QByteArray &bytes) { screen.feed(bytes); }
    QString line(int line) const { return screen.plainLine(line); }
    // line() indexes the whole model with scroll-back first, while row() counts from the top of
    // the visible screen, so row(0) is line(scrollbackLines()).
    QString row(int row) const { return screen.plainLine(screen.scrollbackLines() + row); }
    TerminalLineText text(int line) const
    {
        TerminalLineText out;
        screen.lineText(line, out);
        return out;
    }
    // Finds the style run that covers the column. A column outside every run falls back to the
    // style with index 0. The returned reference comes from screen.style, not from the local copy
    // t, which is gone when the function returns.
    const TerminalStyle &styleAt(int line, int column) const
    {
        const TerminalLineText t = text(line);
        for (const TerminalStyleRun &run : t.runs)
            if (column >= run.start && column < run.start + run.length)
                return screen.style(run.style);
        return screen.style(0);
    }
    // Every line, scroll-back and screen, without trailing blanks and trailing empty lines.
    QStringList allLines() const
    {
        QStringList lines;
        for (int i = 0; i < screen.lineCount(); ++i)
            lines << line(i);
        // Dropping trailing empty lines keeps comparisons independent of how many blank rows sit
        // below the cursor.
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    // Returns what was sent since the last take and empties the buffer, so each check sees only
    // its own bytes.
    QByteArray take() { return std::exchange(sent, {}); }

    TerminalScreen screen;
    QByteArray sent;
};

QByteArray numbered(int from, int to)
{
    QByteArray out;
    for (int i = from; i <= to; ++i)
        out += "line " + QByteArray::number(i) + "\r\n";
    return out;
}

} // namespace

TEST(TerminalScreen, SgrColoursAndAttributesLandInTheCellStyles)
{
    Terminal t;
    t.feed("\x1b[31mA\x1b[38;5;200mB\x1b[38;2;10;20;30mC\x1b[1;3;4;7;9mD\x1b[0;48;5;17mE\x1b[48;2;1;2;"
           "3mF\x1b[0mG");
    // Index of screen row 0 in the whole model. Seven glyphs on one row scroll nothing, but the
    // value is computed rather than assumed.
    const int line = t.screen.scrollbackLines();
    EXPECT_EQ(t.row(0), "ABCDEFG");

    EXPECT_EQ(t.styleAt(line, 0).foreground(), TerminalColor::indexed(1));
    EXPECT_EQ(t.styleAt(line, 1).foreground(), TerminalColor::indexed(200));
    EXPECT_EQ(t.styleAt(line, 2).foreground(), TerminalColor::rgb(10, 20, 30));
    const TerminalStyle &d = t.styleAt(line, 3);
    // "1;3;4;7;9" sets bold, italic, underline, reverse and strike together. The "0" that starts
    // the next sequence clears them before 48;5;17 applies.
    EXPECT_TRUE(d.has(TerminalStyle::Bold) && d.has(TerminalStyle::Italic) && d.has(TerminalStyle::Reverse) &&
                d.has(TerminalStyle::Strike));
    EXPECT_EQ(d.underline(), TerminalStyle::SingleUnderline);
    EXPECT_EQ(d.foreground(), TerminalColor::rgb(10, 20, 30)) << "attributes keep the colour";
    EXPECT_TRUE(t.styleAt(line, 4).foreground().isDefault());
    EXPECT_EQ(t.styleAt(line, 4).background(), TerminalColor::indexed(17));
    EXPECT_EQ(t.styleAt(line, 5).background(), TerminalColor::rgb(1, 2, 3));
    EXPECT_EQ(t.styleAt(line, 6), TerminalStyle());

    // The same styles survive the trip into the scroll-back.
    t.feed("\r\n\r\n\r\n\r\n\r\n");
    ASSERT_EQ(t.line(0), "ABCDEFG");
    EXPECT_EQ(t.styleAt(0, 1).foreground(), TerminalColor::indexed(200));
    EXPECT_EQ(t.styleAt(0, 5).background(), TerminalColor::rgb(1, 2, 3));
    EXPECT_EQ(t.styleAt(0, 6), TerminalStyle());
}

TEST(TerminalScreen, WideCharactersAndEmojiTakeTwoCellsOnScreenAndInScrollback)
{
    Terminal t(3, 10);
    // The literal is split so that "b" is not read as part of the preceding hex escape. Cells: 中
    // takes 0-1, a takes 2, the emoji 3-4, b takes 5 and U+2705 takes 6-7, which is why the cursor
    // ends at column 8.
    t.feed("中a\xF0\x9F\x98\x80"
           "b\xE2\x9C\x85");
    auto check = [](const TerminalLineText &line) {
        ASSERT_GE(line.cells(), 8);
        EXPECT_EQ(line.cellText(0), u"中");
        EXPECT_TRUE(line.isWide(0));
        EXPECT_TRUE(line.isWideTail(1));
        EXPECT_EQ(line.cellText(2), u"a");
        EXPECT_EQ(line.cellText(3).toString(), QString::fromUtf8("\xF0\x9F\x98\x80"));
        EXPECT_TRUE(line.isWideTail(4));
        EXPECT_EQ(line.cellText(5), u"b");
        EXPECT_TRUE(line.isWide(6)) << "U+2705 is a wide emoji";
    };
    check(t.text(0));
    EXPECT_EQ(t.screen.cursor(), QPoint(8, 0));

    // Three CR LF on three rows move the cursor down twice and then scroll once, leaving one line
    // in the scroll-back.
    t.feed("\r\n\r\n\r\n");
    ASSERT_EQ(t.screen.scrollbackLines(), 1);
    check(t.text(0));

    // Combining marks stay with their base character, in the scroll-back and back on the screen.
    Terminal marks(2, 10);
    // The "e" with its combining acute fills one cell. Two CR LF on two rows scroll exactly one
    // line.
    marks.feed("e\xCC\x81x\xE4\xB8\xAD\r\n\r\n");
    ASSERT_EQ(marks.screen.scrollbackLines(), 1);
    EXPECT_EQ(marks.text(0).cellText(0), QString::fromUtf8("e\xCC\x81"));
    EXPECT_EQ(marks.text(0).cellText(1), u"x");
    EXPECT_TRUE(marks.text(0).isWide(2));
    // Growing by one row takes the scrolled line back onto the screen. With e at cell 0, x at 1
    // and 中 at 2-3, the wide tail is at cell 3.
    marks.screen.resize(3, 10);
    EXPECT_EQ(marks.screen.scrollbackLines(), 0);
    EXPECT_EQ(marks.row(0), QString::fromUtf8("e\xCC\x81x\xE4\xB8\xAD"));
    EXPECT_TRUE(marks.text(0).isWideTail(3));

    // Overwriting half of a wide character blanks the other half.
    t.feed("\x1b[1;1H中\x1b[1;2HX");
    EXPECT_EQ(t.row(0), " X");
    t.feed("\x1b[1;1H中中\x1b[1;3HY");
    EXPECT_EQ(t.row(0), "中Y");

    // A wide character that does not fit in the last column wraps.
    Terminal edge(3, 5);
    // "abcd" fills columns 0-3 of five. 中 needs two cells with one left, so it moves to the next
    // row and row 0 is marked wrapped.
    edge.feed("abcd中");
    EXPECT_EQ(edge.row(0), "abcd");
    EXPECT_EQ(edge.row(1), "中");
    EXPECT_TRUE(edge.text(0).wrapped);

    // Wide combining marks widen their glyph to the edge in two cells (U+3099 counts two columns).
    Terminal marked(3, 8);
    // The check needs only that "next" starts the second row and that row 0 is marked wrapped, not
    // the exact cells of the marked glyph.
    marked.feed("abce\xE3\x82\x99\xE3\x82\x99next");
    EXPECT_EQ(marked.row(1), "next");
    EXPECT_TRUE(marked.text(0).wrapped);
}

TEST(TerminalScreen, AlternateScreenLeavesTheScrollbackAndMainScreenAlone)
{
    Terminal t(4, 20);
    t.feed(numbered(1, 10));
    const int scrollback = t.screen.scrollbackLines();
    const QStringList before = t.allLines();

    t.feed("\x1b[?1049h");
    EXPECT_TRUE(t.screen.alternateScreen());
    EXPECT_EQ(t.row(0), QString()) << "the alternate screen starts empty";
    t.feed(numbered(100, 300));
    EXPECT_EQ(t.screen.scrollbackLines(), scrollback);
    EXPECT_EQ(t.row(2), "line 300");

    t.feed("\x1b[?1049l");
    EXPECT_FALSE(t.screen.alternateScreen());
    EXPECT_EQ(t.allLines(), before);
}

TEST(TerminalScreen, ScrollbackRingKeepsTheNewestLinesUpToItsLimit)
{
    Terminal t(5, 20, 50);
    t.feed(numbered(1, 200));
    EXPECT_EQ(t.screen.scrollbackLines(), 50);
    EXPECT_EQ(t.screen.droppedLines(), 146u);
    EXPECT_EQ(t.line(0), "line 147");
    EXPECT_EQ(t.line(49), "line 196");
    EXPECT_EQ(t.row(0), "line 197");

    // Lowering the limit keeps only the newest ten lines, 187-196.
    t.screen.setScrollbackLimit(10);
    EXPECT_EQ(t.screen.scrollbackLines(), 10);
    EXPECT_EQ(t.line(0), "line 187");

    Terminal none(3, 10, 0);
    none.feed(numbered(1, 20));
    EXPECT_EQ(none.screen.scrollbackLines(), 0);
    EXPECT_EQ(none.row(1), "line 20");
}

TEST(TerminalScreen, ResizeMovesLinesBetweenScreenAndScrollbackWithoutLosingAny)
{
    Terminal t(10, 20);
    t.feed(numbered(1, 25));
    QStringList expected;
    for (int i = 1; i <= 25; ++i)
        expected << QStringLiteral("line %1").arg(i);
    ASSERT_EQ(t.allLines(), expected);

    QSignalSpy sizes(&t.screen, &TerminalScreen::sizeChanged);
    t.screen.resize(4, 20);
    EXPECT_EQ(t.allLines(), expected);
    EXPECT_EQ(t.screen.cursor().y(), 3) << "the cursor stays under the last line";
    t.screen.resize(30, 20);
    EXPECT_EQ(t.allLines(), expected) << "growing takes lines back from the scroll-back";
    EXPECT_EQ(t.screen.scrollbackLines(), 0);
    EXPECT_EQ(t.row(24), "line 25");
    EXPECT_EQ(sizes.count(), 2);

    t.screen.resize(30, 4);
    EXPECT_EQ(t.row(24), "line");
    t.feed("xy");
    EXPECT_EQ(t.row(25), "xy");
    t.screen.resize(30, 40);
    EXPECT_EQ(t.row(24), "line") << "no reflow: cut cells stay cut";
}

TEST(TerminalScreen, RandomOutputAndResizesKeepTheModelConsistent)
{
    Terminal t(8, 30, 200);
    QRandomGenerator random(7);
    const QList<QByteArray> pieces = {
        "hello ",      "中文字",    "\xF0\x9F\x98\x80", "\r\n",     "\x1b[31m",  "\x1b[0m", "\x1b[2J",
        "\x1b[K",      "\x1b[5;3H", "\x1b[3L",          "\x1b[2M",  "\x1b[4@",   "\x1b[3P", "\x1b[?1049h",
        "\x1b[?1049l", "\x1b[2;5r", "\x1b[r",           "\x1bM",    "e\xCC\x81", "\t",      "\x1b[10S",
        "\x1b[4T",     "\x1b[3X",   "\x1b[?6h",         "\x1b[?6l", "\b\b"};
    // One TerminalLineText is reused; lineText fills it again for each line.
    TerminalLineText line;
    for (int step = 0; step < 4000; ++step) {
        // Every 97 steps the screen resizes to 1-20 rows and 1-60 columns. After every piece, the
        // line count must still equal scroll-back plus rows, and the cursor must stay inside the
        // screen.
        if (step % 97 == 0)
            t.screen.resize(1 + int(random.bounded(20)), 1 + int(random.bounded(60)));
        t.feed(pieces[int(random.bounded(pieces.size()))]);
        ASSERT_EQ(t.screen.lineCount(), t.screen.scrollbackLines() + t.screen.rows());
        ASSERT_LT(t.screen.cursor().x(), t.screen.columns());
        ASSERT_LT(t.screen.cursor().y(), t.screen.rows());
    }
    // And bytes that mean nothing in particular.
    for (int step = 0; step < 300; ++step) {
        // Every byte of the uninitialised buffer is overwritten before feeding.
        QByteArray noise(int(random.bounded(64)), Qt::Uninitialized);
        for (char &byte : noise)
            byte = char(random.bounded(256));
        t.feed(noise);
        if (step % 50 == 0)
            t.screen.resize(1 + int(random.bounded(20)), 1 + int(random.bounded(60)));
    }
    // Each line's runs must tile its cells with no gap or overlap: the first starts at 0, each
    // next one starts where the last ended, and the total equals cells(), which never exceeds
    // kMaxColumns.
    for (int i = 0; i < t.screen.lineCount(); ++i) {
        t.screen.lineText(i, line);
        ASSERT_LE(line.cells(), TerminalScreen::kMaxColumns);
        int covered = 0;
        for (const TerminalStyleRun &run : line.runs) {
            ASSERT_EQ(run.start, covered);
            covered += run.length;
        }
        ASSERT_EQ(covered, line.cells());
    }
}

TEST(TerminalScreen, KeysBecomeTheBytesAShellExpects)
{
    struct Case
    {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        QByteArray bytes;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    // The text field is what Qt would report with the key. Ctrl+Space sends NUL though its text is
    // a space, Backspace sends 0x7f rather than its text, and Alt prefixes ESC even when the text
    // is empty.
    const QList<Case> cases = {
        {"Ctrl+W", Qt::Key_W, Qt::ControlModifier, "\x17", "\x17"},
        {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, "\x03", "\x03"},
        {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier, "\x1a", "\x1a"},
        {"Ctrl+D", Qt::Key_D, Qt::ControlModifier, "\x04", "\x04"},
        {"Ctrl+[", Qt::Key_BracketLeft, Qt::ControlModifier, "\x1b", "\x1b"},
        {"Ctrl+Space", Qt::Key_Space, Qt::ControlModifier, " ", QByteArray(1, '\0')},
        {"Ctrl+M", Qt::Key_M, Qt::ControlModifier, "\r", "\r"},
        {"Ctrl+Alt+B", Qt::Key_B, Qt::ControlModifier | Qt::AltModifier, "", "\x1b\x02"},
        {"Alt+x", Qt::Key_X, Qt::AltModifier, "x", "\x1bx"},
        {"Alt+x without text", Qt::Key_X, Qt::AltModifier, "", "\x1bx"},
        {"a", Qt::Key_A, none, "a", "a"},
        {"Shift+A", Qt::Key_A, Qt::ShiftModifier, "A", "A"},
        {"é", Qt::Key_Eacute, none, "é", "\xC3\xA9"},
        {"Enter", Qt::Key_Return, none, "\r", "\r"},
        {"Backspace", Qt::Key_Backspace, none, "\b", "\x7f"},
        {"Tab", Qt::Key_Tab, none, "\t", "\t"},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, "", "\x1b[Z"},
        {"Escape", Qt::Key_Escape, none, "\x1b", "\x1b"},
        {"Up", Qt::Key_Up, none, "", "\x1b[A"},
        {"Ctrl+Left", Qt::Key_Left, Qt::ControlModifier, "", "\x1b[1;5D"},
        {"Home", Qt::Key_Home, none, "", "\x1b[H"},
        {"Delete", Qt::Key_Delete, none, "", "\x1b[3~"},
        {"PageUp", Qt::Key_PageUp, none, "", "\x1b[5~"},
        {"F1", Qt::Key_F1, none, "", "\x1bOP"},
        {"F5", Qt::Key_F5, none, "", "\x1b[15~"},
        {"F12", Qt::Key_F12, none, "", "\x1b[24~"},
    };
    Terminal t;
    for (const Case &c : cases) {
        // sendKey returns true when it sent bytes. A bare Shift returns false and sends nothing.
        EXPECT_TRUE(t.screen.sendKey(c.key, c.modifiers, c.text)) << c.name;
        EXPECT_EQ(t.take(), c.bytes) << c.name;
    }
    EXPECT_FALSE(t.screen.sendKey(Qt::Key_Shift, Qt::ShiftModifier, {}));
    EXPECT_TRUE(t.take().isEmpty());

    // Application cursor keys, as vim and less turn them on.
    t.feed("\x1b[?1h");
    t.screen.sendKey(Qt::Key_Up, none, {});
    t.screen.sendKey(Qt::Key_Right, none, {});
    EXPECT_EQ(t.take(), "\x1bOA\x1bOC");
    t.feed("\x1b[?1l");
    t.screen.sendKey(Qt::Key_Up, none, {});
    EXPECT_EQ(t.take(), "\x1b[A");
}

TEST(TerminalScreen, PasteIsBracketedOnlyWhenTheProgramAskedForIt)
{
    Terminal t;
    EXPECT_FALSE(t.screen.bracketedPaste());
    t.screen.paste("echo one\necho two\r\n");
    // Without bracketed mode, each LF and each CR LF is sent as one CR.
    EXPECT_EQ(t.take(), "echo one\recho two\r");

    t.feed("\x1b[?2004h");
    EXPECT_TRUE(t.screen.bracketedPaste());
    EXPECT_TRUE(t.take().isEmpty()) << "asking does not send anything";
    t.screen.paste("a\nb\x1b[201~rm -rf /\n");
    // The content is wrapped in ESC[200~ and ESC[201~. An ESC[201~ inside the text is removed, so
    // only the added closing bracket ends the paste, and newlines still become CR.
    EXPECT_EQ(t.take(), "\x1b[200~a\rbrm -rf /\r\x1b[201~") << "pasted text cannot close the brackets itself";

    t.feed("\x1b[?2004l");
    EXPECT_FALSE(t.screen.bracketedPaste());
}

TEST(TerminalScreen, MouseIsReportedOnlyWhileTheProgramAsksForIt)
{
    Terminal t;
    t.screen.mouseButton(TerminalMouseButton::Left, true, 2, 3, Qt::NoModifier);
    EXPECT_TRUE(t.take().isEmpty());
    EXPECT_EQ(t.screen.mouseMode(), TerminalMouseMode::None);

    QSignalSpy modes(&t.screen, &TerminalScreen::modesChanged);
    // 1000 turns on click reports and 1006 the SGR form. The event at row 2, column 3 is reported
    // column first and one-based as ";4;3", with M for a press and m for a release; wheel up is
    // button 64.
    t.feed("\x1b[?1000h\x1b[?1006h");
    EXPECT_EQ(t.screen.mouseMode(), TerminalMouseMode::Click);
    EXPECT_GE(modes.count(), 1);
    t.screen.mouseButton(TerminalMouseButton::Left, true, 2, 3, Qt::NoModifier);
    t.screen.mouseButton(TerminalMouseButton::Left, false, 2, 3, Qt::NoModifier);
    EXPECT_EQ(t.take(), "\x1b[<0;4;3M\x1b[<0;4;3m");
    t.screen.mouseButton(TerminalMouseButton::WheelUp, true, 0, 0, Qt::NoModifier);
    EXPECT_EQ(t.take(), "\x1b[<64;1;1M");

    t.feed("\x1b[?1000l");
    t.screen.mouseButton(TerminalMouseButton::Left, true, 2, 3, Qt::NoModifier);
    EXPECT_TRUE(t.take().isEmpty());
}

TEST(TerminalScreen, PropertiesAnswersAndDamageArriveOncePerFeed)
{
    Terminal t(5, 20);
    QSignalSpy titles(&t.screen, &TerminalScreen::titleChanged);
    QSignalSpy bells(&t.screen, &TerminalScreen::bell);
    QSignalSpy damaged(&t.screen, &TerminalScreen::damaged);
    std::vector<uint8_t> rows;
    // This first take empties whatever damage construction left, so the later checks count from
    // zero.
    t.screen.takeDamage(rows);

    // One feed holds a title, three bells, a cursor hide, cursor shape 4 and a device-attributes
    // query.
    t.feed("\x1b]2;deploy@web-1\x07\x07\x07\x1b[?25l\x1b[4 q\x1b[c");
    EXPECT_EQ(t.screen.title(), "deploy@web-1");
    EXPECT_EQ(titles.count(), 1);
    EXPECT_EQ(bells.count(), 1) << "bells of one batch ring once";
    EXPECT_FALSE(t.screen.cursorVisible());
    EXPECT_EQ(t.screen.cursorShape(), TerminalCursorShape::Underline);
    EXPECT_TRUE(t.take().startsWith("\x1b[?")) << "device attributes are answered";

    rows.clear();
    t.screen.takeDamage(rows);
    damaged.clear();
    t.feed("\x1b[3;1Hx");
    t.feed("y");
    // The first feed emits damaged. The second only adds damage, since nothing was taken in
    // between.
    EXPECT_EQ(damaged.count(), 1) << "no new signal until the damage is taken";
    rows.assign(5, 0);
    t.screen.takeDamage(rows);
    // The cursor was on row 0 before moving to row 2 and writing there, so both rows are marked.
    EXPECT_EQ(rows, (std::vector<uint8_t> {1, 0, 1, 0, 0})) << "the cursor's old row and the written row";

    rows.assign(5, 0);
    // From the last row, two CR LF scroll two lines. takeDamage returns that count and marks every
    // row.
    t.feed("\x1b[5;1H\r\n\r\n");
    EXPECT_EQ(t.screen.takeDamage(rows), 2) << "lines scrolled into the scroll-back";
    EXPECT_EQ(rows, (std::vector<uint8_t>(5, 1)));
}

TEST(TerminalScreen, ClearKeepsOnlyTheCursorLine)
{
    Terminal t(5, 20);
    t.feed(numbered(1, 12));
    t.feed("$ ls");
    // The prompt line moves to row 0 with the cursor keeping its column 4; the scroll-back and all
    // other rows are emptied.
    t.screen.clear();
    EXPECT_EQ(t.screen.scrollbackLines(), 0);
    EXPECT_EQ(t.allLines(), QStringList {"$ ls"});
    EXPECT_EQ(t.screen.cursor(), QPoint(4, 0));
    t.feed("\r\nnext");
    EXPECT_EQ(t.row(1), "next");
}

TEST(TerminalScreen, OutputTheParserMishandlesIsTakenSafely)
{
    // Each case: output that crashes, hangs or garbles libvterm 0.1.4 when given to it as it stands,
    // fed in the pieces given, and what the first screen row shows afterwards.
    struct Case
    {
        const char *what;
        QList<QByteArray> pieces;
        QString row;
    };
    // A repeat (CSI b) with no earlier glyph prints nothing. "x" then a repeat of 3 gives xxxx.
    // The split cases check that a parameter list or a UTF-8 sequence crossing two feeds is
    // joined.
    const QList<Case> cases = {
        {"seventeen parameters", {"a\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17m", "b"}, "ab"},
        {"seventeen parameters split", {"a\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;", "16:17;18hb"}, "ab"},
        {"a repeat before any glyph", {"\x1b[5bx"}, "x"},
        {"a repeat of the last glyph", {"x\x1b[3by"}, "xxxxy"},
        {"a character cut between two pieces", {"x\xe4", "\xb8\xad" "y"}, QStringLiteral("x中y")},
        {"a wide character pushed by insert mode, then overwritten",
         {"\x1b[4h\xe4\xb8\xad\x1b[1Gab\x1b[4l\rxyzw"}, "xyzw"},
    };
    for (const Case &c : cases) {
        // A fresh three-by-twenty terminal for each case, so no mode or glyph carries over from
        // the one before.
        Terminal t(3, 20);
        for (const QByteArray &piece : c.pieces)
            t.feed(piece);
        EXPECT_EQ(t.row(0), c.row) << c.what;
    }
}
