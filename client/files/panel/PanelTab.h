#pragma once

#include <QString>

namespace brivane::client {

// What the remote file panel shows, as chosen in the activity bar.
enum class PanelTab { Servers, Files, Sftp, Extensions };

} // namespace brivane::client
