/*
 * Maps a raw failure text and an optional service error code to a localized message through one
 * ordered rule table. A known error code picks its rule's message key directly. Only when no code
 * is given is the lowercased text matched against each rule's words in table order, and the first
 * hit wins. The optional action hint is then appended on a new line.
 */
#include "agentapi/AgentErrors.h"

#include "i18n/LanguageStore.h"

#include <QStringList>

namespace brivane::client {

namespace {

// One row of the table: the service code it answers to, the lowercase substrings that identify it
// in free text, and the translation key shown for it.
struct ErrorRule
{
    QString errorCode;
    QStringList words; // in lower case
    QString messageKey;
};

const QList<ErrorRule> &errorRules()
{
    // Order matters for word matching: a text containing both "401" and "timeout" gets the auth
    // message because that rule comes first. The last rule has no words, so only its code can
    // reach it.
    static const QList<ErrorRule> rules = {
        {QStringLiteral("provider_auth_failed"),
         {QStringLiteral("authentication failed"), QStringLiteral("401"), QStringLiteral("unauthorized"),
          QStringLiteral("invalid api key")},
         QStringLiteral("providerAuthFailed")},
        {QStringLiteral("provider_not_found"),
         {QStringLiteral("404"), QStringLiteral("not found")},
         QStringLiteral("providerNotFound")},
        {QStringLiteral("provider_rate_limited"),
         {QStringLiteral("429"), QStringLiteral("rate limit")},
         QStringLiteral("providerRateLimited")},
        {QStringLiteral("provider_rejected"),
         {QStringLiteral("cyber_policy"), QStringLiteral("high-risk"), QStringLiteral("content_filter")},
         QStringLiteral("providerRejected")},
        {QStringLiteral("provider_timeout"),
         {QStringLiteral("timeout"), QStringLiteral("timed out")},
         QStringLiteral("providerTimeout")},
        {QStringLiteral("provider_bad_request"), {}, QStringLiteral("providerBadRequest")},
    };
    return rules;
}

QString classifiedMessage(const QString &text, const QString &errorCode)
{
    if (!errorCode.isEmpty()) {
        // A code the client does not know says nothing about the text's words either.
        for (const ErrorRule &rule : errorRules())
            if (rule.errorCode == errorCode)
                return t(rule.messageKey);
        // An unknown code returns the text unchanged without looking at its words.
        return text;
    }
    const QString lower = text.toLower();
    for (const ErrorRule &rule : errorRules())
        for (const QString &word : rule.words)
            if (lower.contains(word))
                return t(rule.messageKey);
    return text;
}

} // namespace

QString classifyAgentError(const QString &text, const QString &errorCode, const QString &action)
{
    const QString message = classifiedMessage(text, errorCode);
    // Example: the text "HTTP 429: Too Many" with the action "Retry later" gives the rate-limit
    // message, a line feed, then "Retry later".
    return action.isEmpty() ? message : message + QLatin1Char('\n') + action;
}

} // namespace brivane::client
