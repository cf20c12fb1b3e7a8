#pragma once

#include <QString>

#include <optional>

namespace brivane::client {

// The name a file from a drag source may be written under in a local folder: its last path component
// (after "/" or "\"), so that a crafted name such as "../../.bashrc" cannot step out of the folder.
// Nothing when no usable name is left ("", ".", "..").
std::optional<QString> localFileName(const QString &draggedName);

} // namespace brivane::client
