/*
 * Shows one code block: a header row with the language, an EXEC tag and a copy button, over a
 * read-only, unwrapped monospace text. Copying goes through the CopyFeedback member, whose changed
 * signal relabels the button as copy, copied or failed. The text never scrolls vertically.
 * fitCodeHeight fixes its height to fit all the code's lines, runs again on every resize, and adds
 * room for the horizontal scroll bar only when the widest line does not fit.
 */
#include "views/CodeBlock.h"

#include "theme/FontFamilies.h"
#include "theme/ThemePalettes.h"
#include "widgets/WorkbenchLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace brivane::client {

namespace {

// kCodePadding is both the document margin around the code and the header's left margin, so the
// language label lines up with the code. kLanguageWidth is the pixel width past which the language
// name is elided.
constexpr int kCodePadding = 10;
constexpr int kLanguageWidth = 180;

} // namespace

CodeBlock::CodeBlock(const WorkbenchLook &look, const QString &code, const QString &language,
                     ClipboardWriter clipboard, QWidget *parent)
    : QFrame(parent), m_look(look), m_code(code), m_language(language), m_clipboard(std::move(clipboard))
{
    setObjectName(QStringLiteral("codeBlock"));
    setAccessibleName(language);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("codeBlockHeader"));
    m_label = new QLabel(header);
    m_label->setObjectName(QStringLiteral("codeBlockLanguage"));
    // A long language name is cut with an ellipsis at kLanguageWidth, and the tooltip keeps the
    // full name.
    m_label->setText(m_label->fontMetrics().elidedText(language, Qt::ElideRight, kLanguageWidth));
    m_label->setToolTip(language);
    auto *tag = new QLabel(QStringLiteral("EXEC"), header);
    tag->setObjectName(QStringLiteral("codeBlockTag"));
    m_copy = new QPushButton(header);
    m_copy->setObjectName(QStringLiteral("codeBlockCopy"));
    m_copy->setCursor(Qt::PointingHandCursor);
    m_copy->setFlat(true);

    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(kCodePadding, 4, 6, 4);
    row->setSpacing(8);
    row->addWidget(m_label);
    row->addWidget(tag);
    row->addStretch(1);
    row->addWidget(m_copy);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("codeBlockText"));
    m_text->setAccessibleName(language);
    m_text->setReadOnly(true);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_text->setFont(monospaceFont({}, look.fontSize(-1)));
    m_text->document()->setDocumentMargin(kCodePadding);
    m_text->setPlainText(code);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(m_text);

    // The button copies the stored m_code through the clipboard writer the block was given.
    connect(m_copy, &QPushButton::clicked, this, [this] { m_feedback.copy(m_clipboard, m_code); });
    connect(&m_feedback, &CopyFeedback::changed, this, &CodeBlock::renderCopyLabel);
    // Called once here so the button has a label before the first changed signal.
    renderCopyLabel();
    fitCodeHeight();
}

void CodeBlock::renderCopyLabel()
{
    // Any state other than Copied or Failed shows the copyCommand label.
    const char *key = "copyCommand";
    if (m_feedback.state() == CopyFeedback::State::Copied)
        key = "copied";
    else if (m_feedback.state() == CopyFeedback::State::Failed)
        key = "copyFailed";
    const QString text = m_look.t(QString::fromLatin1(key));
    m_copy->setText(text);
    m_copy->setAccessibleName(text);
}

// Every line shows; only a line wider than the block scrolls, so the height leaves room for that bar.
void CodeBlock::fitCodeHeight()
{
    // The style sheet decides the font; measure with the polished one.
    m_text->ensurePolished();
    const QFontMetrics metrics(m_text->font());
    // The widest-line width is cached per font. A different polished font clears it, so the lines
    // are measured again with the new font.
    if (m_widestFont != m_text->font()) {
        m_widestFont = m_text->font();
        m_widestLine = -1;
    }
    // The line count is one more than the number of newlines, so a trailing newline adds an empty
    // line. Example: "a\nb" gives 2 lines, and at a line spacing of 17 the height is 34 + 20 + 2 =
    // 56.
    const int lines = qMax(1, int(m_code.count(QLatin1Char('\n'))) + 1);
    int height = lines * metrics.lineSpacing() + 2 * kCodePadding + 2;
    if (m_widestLine < 0) {
        m_widestLine = 0;
        // Line widths are measured only once per font, because fitCodeHeight runs on every resize.
        for (const QStringView line : QStringView(m_code).split(QLatin1Char('\n')))
            m_widestLine = qMax(m_widestLine, metrics.horizontalAdvance(line.toString()));
    }
    // Before the block has a width, no room for a scroll bar is added; the next resize measures
    // again.
    if (width() > 0 && m_widestLine + 2 * kCodePadding > width() - 2) // the block less its border
        height += m_text->horizontalScrollBar()->sizeHint().height();
    // A fixed height keeps the layout from giving the text more or less room than its lines need.
    m_text->setFixedHeight(height);
}

void CodeBlock::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    fitCodeHeight();
}

} // namespace brivane::client
