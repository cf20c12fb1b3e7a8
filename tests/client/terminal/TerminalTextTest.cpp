// Reading the terminal as text: selecting by cells, words and lines, and searching the scroll-back.
#include "model/TerminalScreen.h"
#include "model/TerminalSearch.h"
#include "model/TerminalSelection.h"

#include <gtest/gtest.h>

using namespace brivane::client;

namespace {

// Fixture: a screen 20 columns wide and 6 rows high, with a selection and a search that both read
// from it.
struct Text : ::testing::Test
{
    TerminalScreen screen {6, 20, 1000};
    TerminalSelection selection {screen};
    TerminalSearch search {screen};
    int row(int r) const { return screen.scrollbackLines() + r; }
};

} // namespace

TEST_F(Text, DoubleClickSelectsAWordWithPathCharacters)
{
    // On 20 columns, "ls -l " takes columns 0–5 and the path columns 6–19. The ';' wraps to row 1
    // column 0, so 中 sits on columns 7–8 and 文 on 9–10 there.
    screen.feed("ls -l /usr/bin/env-x; echo 中文 ok");
    struct Case
    {
        int column;
        QString word;
    };
    // Column 20 is one past the last column (0–19) of a 20-column line, so no word lies under it.
    const QList<Case> cases = {
        {8, "/usr/bin/env-x"}, // inside the path
        {6, "/usr/bin/env-x"}, // its first cell
        {0, "ls"},
        {20, ""}, // past the text: nothing
        {20, ""},
    };
    for (const Case &c : cases) {
        // Each start drops the previous selection, so every case is checked on its own.
        selection.start(row(0), c.column, TerminalSelectionMode::Words);
        EXPECT_EQ(selection.text(), c.word) << c.column;
    }
    // The line is 20 columns wide: "; echo 中文 ok" wrapped onto the next line.
    selection.start(row(1), 8, TerminalSelectionMode::Words);
    EXPECT_EQ(selection.text(), "中文") << "the right half of a wide character belongs to it";
    // Column 19 is the path's last cell. Extending to the ';' on the wrapped row adds it as a
    // whole word. The two rows join with no line break because the second continues the first.
    selection.start(row(0), 20 - 1, TerminalSelectionMode::Words);
    selection.extend(row(1), 0);
    EXPECT_EQ(selection.text(), "/usr/bin/env-x;") << "dragging on grows by whole words";
}

TEST_F(Text, TripleClickSelectsTheWholeLineAcrossItsWraps)
{
    screen.feed("first\r\n");
    screen.feed("a long command line that wraps twice over the edge\r\n");
    screen.feed("last");
    // The 51-character line fills rows 1–3 as 20 + 20 + 11 cells. Starting on its middle row still
    // takes all three.
    selection.start(row(2), 3, TerminalSelectionMode::Lines);
    EXPECT_EQ(selection.text(), "a long command line that wraps twice over the edge");
    // Row 4 holds "last", a separate line, so a newline separates the two lines but not the
    // wrapped pieces.
    selection.extend(row(4), 0);
    EXPECT_EQ(selection.text(), "a long command line that wraps twice over the edge\nlast");
}

TEST_F(Text, DragSelectionJoinsLinesAndCutsTrailingBlanks)
{
    screen.feed("alpha   \r\nbeta\r\ngamma");
    selection.start(row(0), 2, TerminalSelectionMode::Cells);
    // The end cell is not included: "gam" covers columns 0–2 of the last line, and contains() is
    // false for column 3.
    selection.extend(row(2), 3);
    EXPECT_EQ(selection.text(), "pha\nbeta\ngam");
    // The middle row counts as selected past its text, yet the copied text drops the trailing
    // blanks, as it does the spaces after "alpha".
    EXPECT_TRUE(selection.contains(row(1), 10));
    EXPECT_FALSE(selection.contains(row(2), 3));

    // Dragging upwards selects the same cells.
    selection.start(row(2), 3, TerminalSelectionMode::Cells);
    // Here the first cell clicked is the later one; the text matches the downward drag.
    selection.extend(row(0), 2);
    EXPECT_EQ(selection.text(), "pha\nbeta\ngam");

    // The selection stays on its text while output scrolls it into the scroll-back.
    for (int i = 0; i < 10; ++i)
        screen.feed("\r\nmore");
    // The ten new lines add to the three already there, 13 lines on 6 rows, so the selected lines
    // have moved into the scroll-back.
    EXPECT_EQ(selection.text(), "pha\nbeta\ngam");

    selection.clear();
    EXPECT_TRUE(selection.isEmpty());
    EXPECT_EQ(selection.text(), QString());
}

TEST_F(Text, SearchFindsMatchesInScrollbackAndScreenAndWalksThem)
{
    for (int i = 0; i < 300; ++i)
        screen.feed(i % 50 == 7 ? "error: disk 中full\r\n"
                                : QByteArray("ok ") + QByteArray::number(i) + "\r\n");
    screen.feed("ERROR at the prompt");
    ASSERT_GT(screen.scrollbackLines(), 250);

    // Without a case argument the match ignores case, so the uppercase last line counts: 6 + 1 = 7
    // matches.
    search.setQuery("error");
    ASSERT_EQ(search.matches().size(), 7u);
    // Matches run from oldest to newest, so index 6 is the last line.
    EXPECT_EQ(search.currentIndex(), 6) << "the newest match comes first";
    const TerminalMatch newest = *search.current();
    EXPECT_EQ(search.lineOf(newest), row(5));
    EXPECT_EQ(newest.startColumn, 0);
    EXPECT_EQ(newest.endColumn, 5);

    search.previous();
    EXPECT_EQ(search.lineOf(*search.current()), 257);
    search.next();
    search.next();
    EXPECT_EQ(search.currentIndex(), 0) << "walking past the newest wraps to the oldest";
    EXPECT_EQ(search.lineOf(*search.current()), 7);

    search.setQuery("full", Qt::CaseSensitive);
    ASSERT_EQ(search.matches().size(), 6u);
    // "error: disk " is 12 cells and 中 takes 12–13, so "full" starts at 14 and ends before 18.
    EXPECT_EQ(search.matches()[0].startColumn, 14) << "the wide character before it takes two cells";
    EXPECT_EQ(search.matches()[0].endColumn, 18);
    EXPECT_EQ(search.matchesOnLine(7), (std::pair<size_t, size_t>(0, 1)));

    // Case-sensitive, the uppercase "ERROR" line drops out, leaving the 6 lowercase lines.
    search.setQuery("error", Qt::CaseSensitive);
    EXPECT_EQ(search.matches().size(), 6u);
    search.setQuery("nothing like this");
    EXPECT_TRUE(search.matches().empty());
    // With no matches, next() reports -1 instead of an index.
    EXPECT_EQ(search.next(), -1);
}
