#pragma once

#include "Result.h"

#include <QByteArray>
#include <QMap>
#include <QString>

namespace brivane::host {

// connection id -> the client's credential text, opaque to the host.
using CredentialMap = QMap<QString, QString>;

// Strict UTF-8: any invalid, overlong or surrogate sequence is an error naming its byte offset.
Result<QString> decodeUtf8(const QByteArray &bytes);

// The aggregate vault text: one JSON object of string members, optionally followed by white space.
// Errors name the line and column of the fault.
Result<CredentialMap> parseAggregateVault(const QByteArray &utf8);

// Compact JSON without spaces.
QByteArray serializeAggregateVault(const CredentialMap &map);

} // namespace brivane::host
