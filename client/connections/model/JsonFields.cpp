/*
 * Reads loosely typed JSON values for service records and import files, giving truthiness, text
 * and whole numbers, with numbers and numeric text both accepted.
 */
#include "model/JsonFields.h"

#include <cmath>

namespace brivane::client::json {

bool isTruthy(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return value.toDouble() != 0 && !std::isnan(value.toDouble());
    case QJsonValue::String:
        return !value.toString().isEmpty();
    case QJsonValue::Array:
    case QJsonValue::Object:
        return true;
    default:
        return false;
    }
}

QString textOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Whole numbers print without a fraction, 22.0 as "22"; others use up to 17 significant
        // digits, so 2.5 stays "2.5".
        return number == std::trunc(number) ? QString::number(qint64(number)) : QString::number(number, 'g', 17);
    }
    return {};
}

std::optional<int> integerOf(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Values like 2.5 and 3e9 are refused before the cast to int.
        if (number != std::trunc(number) || std::abs(number) > 2147483647.0)
            return std::nullopt;
        return int(number);
    }
    if (value.isString()) {
        bool ok = false;
        // Surrounding spaces are ignored: " 22 " gives 22.
        const int number = value.toString().trimmed().toInt(&ok);
        if (ok)
            return number;
    }
    return std::nullopt;
}

} // namespace brivane::client::json
