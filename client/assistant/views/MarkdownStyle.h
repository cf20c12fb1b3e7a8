#pragma once

#include <QString>

namespace brivane::client {

struct ThemeColors;

// The rich-text style sheet that themes the HTML of renderMarkdown: the user's text or the assistant's, at
// the interface font size in pixels with monospace text in `monospaceFamily`.
QString markdownStyleSheet(const ThemeColors &colors, bool userText, int fontSize,
                           const QString &monospaceFamily = {});

} // namespace brivane::client
