#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace brivane::client::json {

// How loosely typed fields of service records and import files are read.

// false, 0, "", null and absent are false; everything else is true.
bool isTruthy(const QJsonValue &value);

// A text field; numbers are written out, anything else is empty.
QString textOf(const QJsonValue &value);

// A whole number given as a number or as numeric text; nothing for anything else.
std::optional<int> integerOf(const QJsonValue &value);

} // namespace brivane::client::json
