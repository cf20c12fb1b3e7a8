#pragma once

#include "SiteText.h"
#include "http/HttpMessage.h"

#include <string>
#include <string_view>

namespace brivane::server {

std::string escapeHtml(std::string_view text);

// "<p>…</p>" for each paragraph of a text whose paragraphs are separated by a blank line.
std::string paragraphs(std::string_view text);

// A whole page: head, style sheet, the given card content and the footer links. `otherLanguageUrl` is the
// same page in the other language.
std::string htmlPage(const SiteText &text, std::string_view title, std::string_view cardHtml,
                     std::string_view otherLanguageUrl);

// An HTML answer that cannot be framed, cached, or run script.
HttpResponse htmlResponse(int status, std::string html);

} // namespace brivane::server
