/*
 * Validates and converts the vault's stored bytes. A byte-by-byte UTF-8 check rejects text before
 * JSON parsing. The parser turns one JSON object of string members into a key-ordered map, or
 * fails with a message that names a line and column. The serializer writes such a map back as
 * compact JSON. Parse and serialize share one format: an object whose values are all strings.
 */
#include "vault/AggregateVaultCodec.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace brivane::host {
namespace {

// Length of the valid UTF-8 sequence starting at i, or 0 when it is invalid.
int validSequenceLength(const unsigned char *s, qsizetype i, qsizetype n)
{
    // Each branch narrows the allowed range of the second byte. For example, E0 80 80 is rejected
    // because 0x80 is below the 0xA0 floor for a lead byte of E0, so overlong encodings fail.
    const unsigned char c = s[i];
    if (c < 0x80)
        return 1;
    // Lead bytes 0x80–0xC1 and 0xF5–0xFF reach the final else and give 0. This rejects stray
    // continuation bytes, overlong two-byte forms and values above U+10FFFF.
    int length;
    unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0)
            lo = 0xA0; // overlong
        // A lead byte of ED followed by A0–BF would encode U+D800–U+DFFF, so the second byte is
        // capped at 0x9F.
        if (c == 0xED)
            hi = 0x9F; // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0)
            lo = 0x90;
        // A lead byte of F4 followed by 0x90 or more would exceed U+10FFFF.
        if (c == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the input is invalid. For "a\xC3", i=1 needs two bytes
    // but n=2, so the result is 0.
    if (i + length > n)
        return 0;
    if (s[i + 1] < lo || s[i + 1] > hi)
        return 0;
    // The second byte was checked against lo/hi above. The remaining bytes only need the 10xxxxxx
    // continuation form.
    for (int k = 2; k < length; ++k) {
        if ((s[i + k] & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

QString lineAndColumn(const QByteArray &text, qsizetype offset)
{
    // The offset is clamped so that a parser offset past the end cannot read out of bounds.
    offset = std::clamp<qsizetype>(offset, 0, text.size());
    int line = 1;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    const int column = int(QString::fromUtf8(text.constData() + lineStart, offset - lineStart).size()) + 1;
    return QStringLiteral("at line %1 column %2").arg(line).arg(column);
}

} // namespace

Result<QString> decodeUtf8(const QByteArray &bytes)
{
    const auto *s = reinterpret_cast<const unsigned char *>(bytes.constData());
    // The loop stops at the first bad sequence and reports its starting byte. Empty input yields
    // an empty string with no error.
    for (qsizetype i = 0; i < bytes.size();) {
        const int length = validSequenceLength(s, i, bytes.size());
        if (length == 0)
            return fail(QStringLiteral("invalid utf-8 sequence at byte %1").arg(i));
        i += length;
    }
    return QString::fromUtf8(bytes);
}

Result<CredentialMap> parseAggregateVault(const QByteArray &utf8)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(QStringLiteral("%1 %2").arg(parseError.errorString(), lineAndColumn(utf8, parseError.offset)));
    if (!document.isObject())
        return fail(QStringLiteral("invalid type: expected a JSON object of credential texts %1")
                        .arg(lineAndColumn(utf8, 0)));
    CredentialMap map;
    const QJsonObject object = document.object();
    // A single non-string member fails the whole parse, so no partial map is returned.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return fail(QStringLiteral("invalid type: member \"%1\" is not a string").arg(it.key()));
        map.insert(it.key(), it.value().toString());
    }
    return map;
}

QByteArray serializeAggregateVault(const CredentialMap &map)
{
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(it.key(), it.value());
    // The map is iterated in key order, and an empty map serializes as {}.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace brivane::host
