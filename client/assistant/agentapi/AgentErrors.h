#pragma once

#include <QString>

namespace brivane::client {

// A failure of the model provider or of the run's transport as the user reads it. The service's
// `errorCode` decides when there is one; only without it do the words of the text. A text that fits no
// rule stays as it is; an `action` hint follows on its own line.
QString classifyAgentError(const QString &text, const QString &errorCode = {}, const QString &action = {});

} // namespace brivane::client
