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

constexpr int kCodePadding = 10;
constexpr int kLanguageWidth = 180;

} // namespace

CodeBlock::CodeBlock(const WorkbenchLook &look, const QString &code, const QString &language,
                     ClipboardWriter clipboard, QWidget *parent)
    : QFrame(parent), m_look(look), m_code(code), m_language(language), m_clipboard(std::move(clipboard))
{
    setObjectName(QStringLiteral("codeBlock"));
    setAccessibleName(language);
    const ThemeColors &colors = look.colors();

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("codeBlockHeader"));
    m_label = new QLabel(header);
    m_label->setObjectName(QStringLiteral("codeBlockLanguage"));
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

    const QString monospace = cssFontFamily({});
    setStyleSheet(
        QStringLiteral("#codeBlock { background: %1; border: 1px solid %2; border-radius: 8px; }"
                       "#codeBlockHeader { background: %3; border-bottom: 1px solid %2;"
                       " border-top-left-radius: 8px; border-top-right-radius: 8px; }"
                       "#codeBlockLanguage { color: %4; font-family: %5; font-size: %6px; }"
                       "#codeBlockTag { color: %7; background: %8; border-radius: 4px; padding: 1px 6px;"
                       " font-size: %9px; font-weight: 650; }"
                       "#codeBlockCopy { color: %4; font-size: %6px; padding: 2px 8px; min-height: 0px; }"
                       "#codeBlockText { background: transparent; color: %10; font-family: %5; font-size: %11px;"
                       " border: none; padding: 0px; }")
            .arg(colors.bgPrimary.color.name(), colors.border.color.name(), colors.bgTertiary.color.name(),
                 colors.textSecondary.color.name(), monospace)
            .arg(look.fontSize(-2))
            .arg(colors.accent.color.name(), colors.accentSoft.qss())
            .arg(qMax(10, look.fontSize(-3)))
            .arg(colors.text.color.name())
            .arg(look.fontSize(-1)));

    connect(m_copy, &QPushButton::clicked, this, [this] { m_feedback.copy(m_clipboard, m_code); });
    connect(&m_feedback, &CopyFeedback::changed, this, &CodeBlock::renderCopyLabel);
    renderCopyLabel();
    fitCodeHeight();
}

void CodeBlock::renderCopyLabel()
{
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
    if (m_widestFont != m_text->font()) {
        m_widestFont = m_text->font();
        m_widestLine = -1;
    }
    const int lines = qMax(1, int(m_code.count(QLatin1Char('\n'))) + 1);
    int height = lines * metrics.lineSpacing() + 2 * kCodePadding + 2;
    if (m_widestLine < 0) {
        m_widestLine = 0;
        for (const QStringView line : QStringView(m_code).split(QLatin1Char('\n')))
            m_widestLine = qMax(m_widestLine, metrics.horizontalAdvance(line.toString()));
    }
    if (m_widestLine + 2 * kCodePadding > m_text->viewport()->width() && m_text->width() > 0)
        height += m_text->horizontalScrollBar()->sizeHint().height();
    m_text->setFixedHeight(height);
}

void CodeBlock::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    fitCodeHeight();
}

} // namespace brivane::client
