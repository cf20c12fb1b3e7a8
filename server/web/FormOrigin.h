#pragma once

#include "http/HttpMessage.h"

#include <string>
#include <string_view>

namespace brivane::server {

// "scheme://host[:port]" of a URL in the form browsers send in `Origin`: lower case, the scheme's default
// port left out, no path. Empty when the text is not an http or https URL.
std::string originOf(std::string_view url);

// Whether a form post comes from one of the site's own pages. A page of another site (one that rebinds its
// name to this address included) carries its own `Origin`, or "null"; without `Origin` the `Referer` tells.
// A post with neither header passes here and is left to the CSRF check.
bool isOwnFormPost(const HttpRequest &request, std::string_view siteOrigin);

} // namespace brivane::server
