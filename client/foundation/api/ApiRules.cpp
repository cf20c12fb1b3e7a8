/*
 * Turns query maps into URL query text, and turns a finished HTTP exchange into an ApiEnvelope
 * plus a flag saying whether the sign-in should end. interpretReply checks in a fixed order: the
 * HTTP status first, then whether the body parses as JSON, then whether the answer refuses the
 * sign-in, and only then copies code, info and data. envelopeCode and isUnauthorizedEnvelope read
 * the "code" field through the same text conversion, so a numeric 401 and the text "401" compare
 * alike.
 */
#include "api/ApiRules.h"

#include "i18n/LanguageStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace brivane::client {
namespace {

// Whole-number doubles print without a fraction, so 3.0 becomes "3" and 2.5 stays "2.5". Arrays
// and objects go out as compact JSON text. envelopeCode also uses this for numeric and boolean
// codes.
QString queryValue(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double number = value.toDouble();
        return number == qint64(number) ? QString::number(qint64(number)) : QString::number(number, 'g', 17);
    }
    case QJsonValue::String:
        return value.toString();
    default:
        return QString::fromUtf8(QJsonDocument::fromVariant(value.toVariant()).toJson(QJsonDocument::Compact));
    }
}

// The characters encodeURIComponent leaves alone.
const QByteArray kUnreserved = "-_.!~*'()";

QString encodeComponent(const QString &text)
{
    // toPercentEncoding already keeps letters, digits and "-._~". Adding kUnreserved also keeps
    // "!*'()". A space becomes "%20", never "+".
    return QString::fromLatin1(QUrl::toPercentEncoding(text, kUnreserved));
}

// A zero code carries no meaning: the number 0, or a text of zeros ("0", "0000").
bool isZeroCode(const QJsonValue &code)
{
    if (code.isDouble())
        return code.toDouble() == 0;
    const QString text = code.toString();
    // An empty text, which is also what a missing code reads as, is not a zero code.
    return !text.isEmpty() && text.count(QLatin1Char('0')) == text.size();
}

} // namespace

QString buildQuery(const QueryMap &query)
{
    QStringList pairs;
    for (const auto &[name, value] : query) {
        if (value.isNull() || value.isUndefined() || (value.isString() && value.toString().isEmpty()))
            continue;
        pairs.append(encodeComponent(name) + QLatin1Char('=') + encodeComponent(queryValue(value)));
    }
    // An empty query gives an empty string rather than a lone "?", so callers can append the
    // result to a path without checking it.
    return pairs.isEmpty() ? QString() : QLatin1Char('?') + pairs.join(QLatin1Char('&'));
}

QString envelopeCode(const QJsonValue &body)
{
    // A body that is not an object reads as an empty object. So does a code that is null, an
    // object or an array. Each of these gives "".
    const QJsonValue code = body.toObject().value(QStringLiteral("code"));
    if (code.isString())
        return code.toString();
    if (code.isDouble())
        return queryValue(code);
    if (code.isBool())
        return queryValue(code);
    return {};
}

bool isUnauthorizedEnvelope(const QJsonValue &body)
{
    static const QStringList codes{QStringLiteral("401"), QStringLiteral("unauthorized"),
                                   QStringLiteral("invalid_token"), QStringLiteral("token_expired")};
    static const QStringList phrases{QStringLiteral("token expired"), QStringLiteral("invalid token"),
                                     QStringLiteral("unauthorized")};
    // The code is compared in lowercase, so "Invalid_Token" matches. The info is matched as a
    // substring, so "Your token expired." matches "token expired".
    if (codes.contains(envelopeCode(body).toLower()))
        return true;
    const QString info = body.toObject().value(QStringLiteral("info")).toString().toLower();
    for (const QString &phrase : phrases) {
        if (info.contains(phrase))
            return true;
    }
    return false;
}

ReplyOutcome interpretReply(int status, const QString &reasonPhrase, const QByteArray &body,
                            const QString &transportError)
{
    // A 401 status ends the sign-in whatever the body holds. Any other status outside 200–299
    // reports the status number and reason phrase, and the sign-in is kept.
    if (status == 401)
        return {{QStringLiteral("401"), t(QStringLiteral("loginExpired"))}, true};
    if (status != 0 && (status < 200 || status > 299))
        return {{QString::number(status), reasonPhrase}};
    // No HTTP status arrived. The transport's own error text is preferred over the generic
    // message.
    if (status == 0) {
        const QString info = transportError.isEmpty() ? t(QStringLiteral("networkError")) : transportError;
        return {{ApiEnvelope::NETWORK_ERROR, info}};
    }

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // A 2xx answer whose body does not parse as JSON is reported as a network error, never as
    // success.
    if (parseError.error != QJsonParseError::NoError)
        return {{ApiEnvelope::NETWORK_ERROR, t(QStringLiteral("networkError"))}};
    // A top-level array is kept as the answer. Read as an object it is empty, so its code is ""
    // and ok() is false.
    const QJsonValue answer = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());

    if (isUnauthorizedEnvelope(answer)) {
        const QJsonObject object = answer.toObject();
        const QJsonValue rawCode = object.value(QStringLiteral("code"));
        QString code = envelopeCode(answer);
        // A refusal may carry a zero code, for example {"code":"0000","info":"Token expired"}.
        // That would otherwise read as SUCCESS, so it is reported as "401".
        if (code.isEmpty() || isZeroCode(rawCode))
            code = QStringLiteral("401");
        QString info = object.value(QStringLiteral("info")).toString();
        if (info.isEmpty())
            info = t(QStringLiteral("loginExpired"));
        return {{code, info}, true};
    }

    const QJsonObject object = answer.toObject();
    ApiEnvelope envelope;
    envelope.code = envelopeCode(answer);
    envelope.info = object.value(QStringLiteral("info")).toString();
    // A missing "data" stays null, so hasData() is false. The whole parsed answer is kept in body.
    envelope.data = object.contains(QStringLiteral("data")) ? object.value(QStringLiteral("data")) : QJsonValue::Null;
    envelope.body = answer;
    return {envelope};
}

} // namespace brivane::client
