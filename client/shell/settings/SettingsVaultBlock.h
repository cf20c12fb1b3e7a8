#pragma once

#include <functional>

class QWidget;

namespace brivane::client {

// The cloud vault controls of the security section, built by the vault sync feature. `make` builds the
// block once per dialog; `onSecurityEntered` runs every time the security section is entered, so the block
// can re-read its state. Without `make` the section shows a quiet placeholder.
struct SettingsVaultBlock
{
    std::function<QWidget *(QWidget *parent)> make;
    std::function<void()> onSecurityEntered;
};

} // namespace brivane::client
