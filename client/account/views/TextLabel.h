#pragma once

class QLabel;
class QWidget;

namespace brivane::client {

// A wrapping plain-text label; `role` and `size` pick its colour and size from the style sheet
// ("secondary", "small", …), or keep the defaults when null.
QLabel *textLabel(QWidget *parent, const char *role = nullptr, const char *size = nullptr);

} // namespace brivane::client
